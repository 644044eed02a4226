#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/DependentCallbacks.h"
#include "Runtime/Animation/UserList.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Tests/Fixtures/ObjectModelTestEnvironment.h"

namespace
{
// A user that records the messages it hears.
struct Listener
{
    std::vector<std::string> heard;
    UserList list{nullptr, &Hear};

    static void Hear(UserList& list, const EngineMessage& message)
    {
        Listener* self = reinterpret_cast<Listener*>(reinterpret_cast<char*>(&list) - offsetof(Listener, list));
        self->heard.push_back(message.name);
    }
};
} // namespace

TEST(UserList, LinksBothWaysAndUnlinksFromEitherSide)
{
    Listener a, b, c;
    UserList owner(nullptr);
    owner.AddUser(a.list);
    owner.AddUser(b.list);
    owner.AddUser(c.list);
    EXPECT_TRUE(b.list.IsLinkedTo(owner));
    // Dropping a middle partner moves the last one into its place on both sides.
    b.list.Clear();
    EXPECT_EQ(owner.Size(), 2u);
    EXPECT_FALSE(owner.IsLinkedTo(b.list));
    owner.SendMessage(kDidModifyMotion);
    EXPECT_EQ(a.heard, std::vector<std::string>{"OnDidModifyMotion"});
    EXPECT_TRUE(b.heard.empty());
    EXPECT_EQ(c.heard, std::vector<std::string>{"OnDidModifyMotion"});
    c.list.Clear();
    owner.SendMessage(kDidDeleteMotion);
    EXPECT_EQ(a.heard.size(), 2u);
    EXPECT_EQ(c.heard.size(), 1u);
    owner.Clear();
    EXPECT_EQ(a.list.Size(), 0u);
}

TEST(UserList, APartnerThatUnlinksAnotherWhileHearingStopsItHearing)
{
    static UserList* s_Victim = nullptr;
    struct Unlinker
    {
        static void Hear(UserList&, const EngineMessage&) { s_Victim->Clear(); }
    };
    Listener second;
    UserList first(nullptr, &Unlinker::Hear);
    UserList owner(nullptr);
    owner.AddUser(first);
    owner.AddUser(second.list);
    s_Victim = &second.list;
    owner.SendMessage(kDidModifyMotion);
    EXPECT_TRUE(second.heard.empty());
}

TEST(DependentCallbacks, CallbacksMayUnregisterWhileTheListIsNotified)
{
    DependentCallbackList list;
    std::vector<int> calls;
    struct Record
    {
        std::vector<int>* calls;
        int id;
        DependentCallback callback;
    };
    auto hear = [](void* data, int32_t reason) {
        Record& r = *static_cast<Record*>(data);
        r.calls->push_back(r.id * 10 + reason);
        r.callback.Reset(); // leaves from inside its own call
    };
    Record one{&calls, 1, {}}, two{&calls, 2, {}};
    one.callback.userData = &one;
    one.callback.function = hear;
    two.callback.userData = &two;
    two.callback.function = hear;
    list.Register(one.callback);
    list.Register(two.callback);
    list.NotifyDependents(3);
    EXPECT_EQ(calls, (std::vector<int>{13, 23}));
    EXPECT_EQ(list.Size(), 0u);

    list.NotifyAndClearDependents(); // empty: nothing happens
    list.Register(one.callback);
    list.NotifyAndClearDependents();
    EXPECT_EQ(calls.back(), 11);
    EXPECT_EQ(one.callback.list, nullptr);
}

TEST(AnimationAssetLinks, AClipChangeReachesTheControllersUsersAndADeletedClipUnlinks)
{
    GetMessageHandlerTable().Initialize(Object::GetTypeStatic());
    AnimatorController::InitializeClass();
    GetMessageHandlerTable().Build();
    AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
    AnimatorController* controller = CreateObjectFromCode<AnimatorController>();
    controller->GetAnimationClipsForEdit().push_back(PPtr<AnimationClip>(clip));
    controller->RelinkClipUsers();
    Listener animator;
    controller->GetUsers().AddUser(animator.list);

    clip->NotifyUsers(kDidModifyMotion);
    EXPECT_EQ(animator.heard, std::vector<std::string>{"OnDidModifyAnimatorController"});
    clip->SetName("Walk");
    clip->SetName("Walk"); // same name: no second message
    EXPECT_EQ(animator.heard.size(), 2u);

    clip->CleanupBeforeDestroy();
    EXPECT_EQ(animator.heard.size(), 3u) << "the deleted clip's message goes through the controller";
    EXPECT_EQ(controller->GetClipUsers().Size(), 0u);
    DeleteObjectInternal(clip);

    // A reference that resolves to nothing is skipped.
    controller->RelinkClipUsers();
    EXPECT_EQ(controller->GetClipUsers().Size(), 0u);
    DeleteObjectInternal(controller);
    EXPECT_EQ(animator.list.Size(), 0u);
}
