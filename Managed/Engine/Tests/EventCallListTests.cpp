#include <gtest/gtest.h>
#include <string>
#include "Managed/Engine/Events.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace managedtests;
using namespace VexalEngine::Events;

namespace
{
void Mark(vexrt::Object* tag) { Journal().push_back(Utf8(static_cast<vexrt::String*>(tag))); }

EventCall* Tagged(vexrt::String* tag)
{
    return NewCall<EventListenerCall<>>(VexalEventCallback<>::Create(tag, &Mark));
}

std::string RunAll(CallEntries* calls)
{
    for (int32_t i = 0; i < calls->get_Count(); ++i)
        static_cast<EventListenerCall<>*>(calls->get_Item(i))->Invoke();
    return TakeJournal();
}

TEST(EventCallListTest, MergesSerializedThenRuntimeAndReusesTheList)
{
    Journal().clear();
    auto* list = NewCall<EventCallList>();
    list->AddRuntime(Tagged(vexrt::NewStringUTF8("X")));
    list->AddSerialized(Tagged(vexrt::NewStringUTF8("A")));
    list->AddRuntime(Tagged(vexrt::NewStringUTF8("Y")));
    list->AddSerialized(Tagged(vexrt::NewStringUTF8("B")));
    CallEntries* first = list->PrepareInvoke();
    EXPECT_EQ(RunAll(first), "A; B; X; Y");
    EXPECT_EQ(list->PrepareInvoke(), first);

    list->ClearSerialized();
    CallEntries* second = list->PrepareInvoke();
    EXPECT_EQ(second, first); // rebuilt in place
    EXPECT_EQ(RunAll(second), "X; Y");
}

TEST(EventCallListTest, RemoveRuntimeDropsEveryMatchButNoSerializedEntry)
{
    Journal().clear();
    auto* list = NewCall<EventCallList>();
    vexrt::String* twice = vexrt::NewStringUTF8("T");
    list->AddSerialized(Tagged(twice));
    list->AddRuntime(Tagged(twice));
    list->AddRuntime(Tagged(vexrt::NewStringUTF8("K")));
    list->AddRuntime(Tagged(twice));
    EXPECT_EQ(RunAll(list->PrepareInvoke()), "T; T; K; T");

    list->RemoveRuntime(twice, reinterpret_cast<const void*>(&Mark));
    EXPECT_EQ(RunAll(list->PrepareInvoke()), "T; K");
    list->RemoveRuntime(vexrt::NewStringUTF8("K"), reinterpret_cast<const void*>(&Mark)); // another reference: no match
    EXPECT_EQ(RunAll(list->PrepareInvoke()), "T; K");
}
} // namespace
