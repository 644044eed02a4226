#include <new>
#include <functional>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/Graphics/SpriteFrame/SpriteDataAccess.h"
#include "Runtime/Graphics/SpriteFrame/Tests/SpriteTestSupport.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/Tests/FakeEngineAssemblies.h"

// The managed side of the manager in the test assembly: what a listener does is set per test.
namespace atlastests
{
using namespace vexrt;
using Object = vexrt::Object;

struct Listener
{
    std::vector<std::string> requested;
    int posts = 0;
    bool raiseOnRequest = false, raiseOnPost = false;
    std::function<bool(const std::string&)> answer;
};
inline Listener* gListener = nullptr;

inline std::string Narrow(String* s)
{
    std::string out;
    for (int32_t i = 0; s != nullptr && i < s->Length(); ++i)
        out += char(s->Chars()[i]);
    return out;
}

#define VX_MEMBERS_FakeSpriteAtlasManager(F, S, M, X) \
    M("RequestAtlas", &FakeSpriteAtlasManager::RequestAtlas, MethodAttr::Private | MethodAttr::Static) \
    M("PostRegisteredAtlas", &FakeSpriteAtlasManager::PostRegisteredAtlas, MethodAttr::Private | MethodAttr::Static)
class FakeSpriteAtlasManager : public Object
{
    VX_CLASS(FakeSpriteAtlasManager, Object, "VexalEngine.U2D", "SpriteAtlasManager", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static bool RequestAtlas(String* tag)
    {
        const std::string text = Narrow(tag);
        gListener->requested.push_back(text);
        if (gListener->raiseOnRequest)
            Raise<InvalidOperationException>("listener failed");
        return gListener->answer ? gListener->answer(text) : false;
    }
    static void PostRegisteredAtlas(Object*)
    {
        gListener->posts++;
        if (gListener->raiseOnPost)
            Raise<InvalidOperationException>("notification failed");
    }
};
} // namespace atlastests

namespace
{
MonoManager& LoadCoreModule()
{
    static MonoManager* manager = nullptr;
    if (manager == nullptr)
    {
        manager = static_cast<MonoManager*>(ProduceObjectOfClass<MonoManager>(kMemBaseObject, CreationMode::Default));
        RegisterNewObject(manager);
        manager->GetAssemblyNames().push_back(core::string("VexalEngine.CoreModule.dll"));
        manager->GetAssemblyTypes().push_back(2);
        manager->InitAfterLoad(0);
    }
    return *manager;
}

class SpriteAtlasManagerTest : public SpriteTest
{
protected:
    atlastests::Listener listener;
    SpriteAtlasManager& manager = GetSpriteAtlasManager();

    void SetUp() override
    {
        SpriteTest::SetUp();
        LoadCoreModule();
        atlastests::gListener = &listener;
        // The manager lives for the process and keeps the tags and waiting lists of sprites
        // earlier cases made and destroyed: every case starts from it as start-up makes it.
        manager.~SpriteAtlasManager();
        new (&manager) SpriteAtlasManager(kMemSpriteAtlas);
    }
    void TearDown() override
    {
        atlastests::gListener = nullptr;
        SpriteTest::TearDown();
    }

    SpriteAtlas* MakeAtlas(const char* tag)
    {
        SpriteAtlas* atlas = Make<SpriteAtlas>();
        atlas->SetTag(core::string(tag));
        return atlas;
    }
    // A sprite with tags loaded as from a file (its load binds it).
    Sprite* LoadTagged(std::initializer_list<const char*> tags, uint32_t keyWord = 1)
    {
        Sprite* sprite = Make<Sprite>();
        for (const char* tag : tags)
            sprite->GetAtlasTags().push_back(core::string(tag));
        SpriteRenderDataKey key;
        key.first.data[0] = keyWord;
        sprite->SetRenderDataKey(key);
        sprite->InitAfterLoad(0);
        return sprite;
    }
    static SpriteAtlasData DataAt(float x)
    {
        SpriteAtlasData data;
        data.textureRect = Rectf{x, 0, 8, 8};
        return data;
    }
};
} // namespace

TEST_F(SpriteAtlasManagerTest, TheFrameStepIsInstalledInEarlyUpdate)
{
    EXPECT_NE(GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::EarlyUpdate_SpriteAtlasManagerUpdate), nullptr);
}

TEST_F(SpriteAtlasManagerTest, AWaitingSpriteIsRequestedOnceAndBoundByTheRegistration)
{
    Sprite* first = LoadTagged({"hero"});
    Sprite* second = LoadTagged({"hero"}, 2);
    first->GetRenderData().textureRect = Rectf{1, 1, 1, 1};
    EXPECT_TRUE(first->GetSpriteAtlas().IsNull());
    EXPECT_EQ(first->GetRenderData().textureRect, (Rectf{1, 1, 1, 1}));
    EXPECT_EQ(manager.GetPendingCount(core::string("hero")), 2u);
    EXPECT_TRUE(listener.requested.empty()); // only the frame step asks

    SpriteAtlas* atlas = MakeAtlas("hero");
    atlas->AddPackedSprite(*first, DataAt(40));
    atlas->AddPackedSprite(*second, DataAt(50));
    listener.answer = [&](const std::string&) {
        manager.Register(atlas->GetInstanceID());
        return true;
    };
    manager.Update();
    EXPECT_EQ(listener.requested, (std::vector<std::string>{"hero"}));
    EXPECT_EQ(first->GetSpriteAtlas(), PPtr<SpriteAtlas>(atlas));
    EXPECT_EQ(first->GetRenderData().textureRect.x, 40.0f);
    EXPECT_EQ(second->GetRenderData().textureRect.x, 50.0f);
    EXPECT_EQ(listener.posts, 1);
    EXPECT_EQ(manager.GetPendingCount(core::string("hero")), 0u);
    EXPECT_TRUE(manager.GetRequestedTags().empty());
    EXPECT_FALSE(manager.AreRequestsPending());

    // Later sprites of the tag bind at once.
    Sprite* later = LoadTagged({"hero"});
    EXPECT_EQ(later->GetSpriteAtlas(), PPtr<SpriteAtlas>(atlas));
}

TEST_F(SpriteAtlasManagerTest, RegisteringTwiceListsOnceAndPostsTwice)
{
    SpriteAtlas* atlas = MakeAtlas("twice");
    manager.Register(atlas->GetInstanceID());
    manager.Register(atlas->GetInstanceID());
    ASSERT_NE(manager.FindAtlases(core::string("twice")), nullptr);
    EXPECT_EQ(manager.FindAtlases(core::string("twice"))->size(), 1u);
    EXPECT_EQ(listener.posts, 2);
    // An atlas that does not resolve is ignored.
    manager.Register(0);
    EXPECT_EQ(listener.posts, 2);
}

TEST_F(SpriteAtlasManagerTest, ATagRegisteredBeforeTheUpdateIsStillRequested)
{
    LoadTagged({"early"});
    manager.Register(MakeAtlas("early")->GetInstanceID());
    EXPECT_EQ(manager.GetPendingCount(core::string("early")), 0u);
    listener.answer = [](const std::string&) { return true; };
    manager.Update();
    EXPECT_EQ(listener.requested, (std::vector<std::string>{"early"}));
}

TEST_F(SpriteAtlasManagerTest, SharedTagsGoToTheSmallestIDWithAWarning)
{
    SpriteAtlas* a = MakeAtlas("shared");
    SpriteAtlas* b = MakeAtlas("shared");
    manager.Register(b->GetInstanceID());
    manager.Register(a->GetInstanceID());
    const std::vector<int32_t> ids(manager.FindAtlases(core::string("shared"))->begin(), manager.FindAtlases(core::string("shared"))->end());
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_LT(ids[0], ids[1]);
    MeshLog log;
    Sprite* sprite = Make<Sprite>();
    sprite->SetName("knight");
    sprite->GetAtlasTags().push_back(core::string("shared"));
    sprite->InitAfterLoad(0);
    EXPECT_EQ(sprite->GetSpriteAtlas().GetInstanceID(), std::min(a->GetInstanceID(), b->GetInstanceID()));
    EXPECT_EQ(log.Count("Sprite knight matches more than one atlases (shared,shared,). Default to first atlas."), 1);
}

TEST_F(SpriteAtlasManagerTest, UnansweredTagsWaitForANewOne)
{
    MeshLog log;
    LoadTagged({"lonely"});
    manager.Update();
    EXPECT_EQ(log.Count("SpriteAtlasManager.atlasRequested wasn't listened to while lonely requested."), 1);
    EXPECT_FALSE(manager.AreRequestsPending());
    manager.Update();
    EXPECT_EQ(listener.requested.size(), 1u);

    // A new tag raises both, in byte order.
    LoadTagged({"alone"});
    listener.answer = [](const std::string&) { return true; };
    manager.Update();
    EXPECT_EQ(listener.requested, (std::vector<std::string>{"lonely", "alone", "lonely"}));
    EXPECT_TRUE(manager.GetRequestedTags().empty());
}

TEST_F(SpriteAtlasManagerTest, ATagThatWaitsAgainBeforeTheUpdateIsRequestedOnce)
{
    LoadTagged({"b"});
    LoadTagged({"a"}); // the list stays [b, a] until the requests are raised
    SpriteAtlas* atlas = MakeAtlas("b");
    manager.Register(atlas->GetInstanceID()); // takes b's waiting sprite, leaves the list alone
    Destroy(atlas);
    LoadTagged({"b"}); // past the dead atlas b waits again; the unsorted list's search misses it
    ASSERT_EQ(manager.GetRequestedTags().size(), 3u);
    listener.answer = [](const std::string&) { return true; };
    manager.Update();
    EXPECT_EQ(listener.requested, (std::vector<std::string>{"a", "b"}));
}

TEST_F(SpriteAtlasManagerTest, ListenerExceptionsAreLoggedAndKeepTheTags)
{
    MeshLog log;
    LoadTagged({"boom"});
    listener.raiseOnRequest = true;
    manager.Update();
    EXPECT_EQ(log.Count("Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback."), 1);
    EXPECT_EQ(manager.GetRequestedTags().size(), 1u);
    EXPECT_FALSE(manager.AreRequestsPending());

    listener.raiseOnPost = true;
    manager.Register(MakeAtlas("boom")->GetInstanceID());
    EXPECT_EQ(log.Count("Sprite Atlas : Exception triggering SpriteAtlasManager.onAtlasRegistered callback."), 1);
}

TEST_F(SpriteAtlasManagerTest, ADestroyedAtlasIsSkippedThenPruned)
{
    SpriteAtlas* atlas = MakeAtlas("gone");
    manager.Register(atlas->GetInstanceID());
    Destroy(atlas);
    Sprite* sprite = LoadTagged({"gone"});
    EXPECT_TRUE(sprite->GetSpriteAtlas().IsNull());
    EXPECT_EQ(manager.GetPendingCount(core::string("gone")), 1u);
    EXPECT_TRUE(manager.IsPruneNeeded());
    listener.answer = [](const std::string&) { return true; };
    manager.Update();
    EXPECT_FALSE(manager.IsPruneNeeded());
    EXPECT_EQ(manager.FindAtlases(core::string("gone")), nullptr);
}

TEST_F(SpriteAtlasManagerTest, TagsAddedWhileRequestingAreKept)
{
    LoadTagged({"outer"});
    listener.answer = [&](const std::string& tag) {
        if (tag == "outer")
            LoadTagged({"inner"});
        return true;
    };
    manager.Update();
    EXPECT_EQ(listener.requested, (std::vector<std::string>{"outer"}));
    ASSERT_EQ(manager.GetRequestedTags().size(), 1u);
    EXPECT_EQ(manager.GetRequestedTags()[0], core::string("inner"));
    EXPECT_TRUE(manager.AreRequestsPending());
    manager.Update();
    EXPECT_EQ(listener.requested, (std::vector<std::string>{"outer", "inner"}));
}

namespace
{
// Loads another sprite of the tag when its sprite changes, as a renderer's rebuild might.
struct LoadingUser : SpriteUser
{
    std::function<void()> onChanged;
    void OnSpriteGoingAway() override {}
    void OnSpriteChanged() override
    {
        if (onChanged)
            onChanged();
    }
};
} // namespace

TEST_F(SpriteAtlasManagerTest, SpritesLoadedWhileBindingBindToTheNewAtlas)
{
    Sprite* first = LoadTagged({"chain"});
    SpriteAtlas* atlas = MakeAtlas("chain");
    Sprite* loaded = nullptr;
    LoadingUser user;
    user.onChanged = [&] {
        if (loaded == nullptr)
            loaded = LoadTagged({"chain"});
    };
    user.LinkToSprite(first);
    manager.Register(atlas->GetInstanceID());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(first->GetSpriteAtlas(), PPtr<SpriteAtlas>(atlas));
    EXPECT_EQ(loaded->GetSpriteAtlas(), PPtr<SpriteAtlas>(atlas));
    EXPECT_EQ(manager.GetPendingCount(core::string("chain")), 0u);
    user.LinkToSprite(nullptr);
}

TEST_F(SpriteAtlasManagerTest, ManagedCopiesOfTheMeshTakeAndGiveBackAReference)
{
    Sprite* sprite = Make<Sprite>();
    SpriteRenderData& rd = sprite->GetRenderData();
    LayMesh(rd, {{-0.5f, -0.25f}, {0.5f, 0.25f}, {0.5f, -0.25f}}, {0, 1, 2});
    rd.texture = MakeTexture(100, 50);
    rd.uvTransform = Vector4f(100, 50, 100, 25);
    sprite->SetRect(Rectf{0, 0, 100, 50});
    sprite->SetPivot(Vector2f(0.5f, 0.5f));

    ScriptingArrayPtr vertices = SpriteAccessLegacy::GetSpriteVertices(*sprite);
    ASSERT_EQ(GetScriptingArraySize(vertices), 3);
    EXPECT_EQ(*ScriptingArrayElementPtrOf<Vector2f>(vertices, 1), Vector2f(0.5f, 0.25f));
    ScriptingArrayPtr indices = SpriteAccessLegacy::GetSpriteIndices(*sprite);
    ASSERT_EQ(GetScriptingArraySize(indices), 3);
    EXPECT_EQ(static_cast<const uint16_t*>(ScriptingArrayElementPtr(indices, 0, sizeof(uint16_t)))[2], 2);
    // The UVs are regenerated first: vertex 1 at (100, 50), the corner of the texture's 100 x 50
    // of data (its device copy is 128 x 64, resampled).
    ScriptingArrayPtr uvs = SpriteAccessLegacy::GetSpriteUVs(*sprite);
    ASSERT_EQ(GetScriptingArraySize(uvs), 3);
    ExpectNear(*ScriptingArrayElementPtrOf<Vector2f>(uvs, 1), Vector2f(1, 1), "uv");
    EXPECT_EQ(rd.GetMesh().refCount.load(), 1);
}
