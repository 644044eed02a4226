#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Export/CoreModuleProxies.h"
#include "Tests/Fixtures/BindingsTestAssembly.h"
#include "Tests/Fixtures/BindingsTestSupport.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
bool IsEmptyHandle(const ScriptingGCHandle& h) { return h.handle == -1 && h.weakness == 0 && h.object == nullptr; }

std::string LookupName(const ScriptingClassProxyInfo& info) { return std::string(info.namespaze) + "." + info.className; }

class ScriptingClassProxyTest : public testing::Test
{
protected:
    void SetUp() override { GetBindingsTestMonoManager(); }
};

TEST_F(ScriptingClassProxyTest, UnitDeclaresItsProxiesByTheNamingRuleWithTheirElementSizes)
{
    const CoreModuleProxyRow* rows = GetCoreModuleProxyRows();
    size_t count = GetCoreModuleProxyCount();
    ASSERT_EQ(count, 314u);
    EXPECT_STREQ(rows[0].info->proxyName, "::Scripting::Vexal::Collections::AllocatorProxy");
    EXPECT_STREQ(rows[count - 1].info->proxyName, "::Scripting::VexalEngine::RaycastHit2DProxy");

    const std::map<std::string, uint32_t> mirrored = {
        {"VexalEngine.LayerMask", 4}, {"VexalEngine.Vector2", 8}, {"VexalEngine.Vector3", 12}, {"VexalEngine.Color", 16}, {"VexalEngine.Rect", 16}, {"VexalEngine.Vector4", 16}, {"VexalEngine.Bounds", 24}, {"VexalEngine.Matrix4x4", 64}, {"VexalEngine.ContactFilter2D", 28}, {"VexalEngine.RaycastHit2D", 36}, {"VexalEngine.ContactPoint2D", 56}, {"VexalEngine.PhysicsJobOptions2D", 64}};
    std::map<std::string, size_t> perAssembly;
    size_t nested = 0, sizeOne = 0, sizeEight = 0, withAccessor = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const ScriptingClassProxyInfo& info = *rows[i].info;
        perAssembly[info.assembly]++;
        auto m = mirrored.find(LookupName(info));
        if (m != mirrored.end())
            EXPECT_EQ(info.elementSize, m->second) << info.proxyName;
        else if (info.elementSize == 1)
            sizeOne++;
        else if (info.elementSize == 8)
            sizeEight++;
        else
            ADD_FAILURE() << info.proxyName << " has element size " << info.elementSize;

        std::string expected = "::Scripting::";
        if (info.namespaze[0] == '\0')
            nested++;
        else
        {
            for (const char* c = info.namespaze; *c; ++c)
                expected += *c == '.' ? std::string("::") : std::string(1, *c);
            expected += "::";
            for (const char* c = info.className; *c; ++c)
                expected += *c == '`' ? '_' : *c;
            expected += "Proxy";
            EXPECT_EQ(expected, info.proxyName);
        }
        withAccessor += rows[i].accessorCount;
    }
    EXPECT_EQ(perAssembly["VexalEngine.CoreModule.dll"], 302u);
    EXPECT_EQ(perAssembly["VexalEngine.GameCenterModule.dll"], 5u);
    EXPECT_EQ(perAssembly["VexalEngine.Physics2DModule.dll"], 7u);
    EXPECT_EQ(nested, 118u);
    EXPECT_EQ(sizeOne, 182u);
    EXPECT_EQ(sizeEight, 120u); // the reference types
    EXPECT_EQ(withAccessor, 1u);
    EXPECT_STREQ(Scripting::VexalEngine::ObjectProxy.CachedPtr.name, "CachedPtr");
}

TEST_F(ScriptingClassProxyTest, ResolveReleaseResolveAgainOverTheLoadedModules)
{
    using namespace Scripting::VexalEngine;
    // The manager's load resolved every proxy; the nested type's bare name finds nothing.
    ASSERT_EQ(ObjectProxy.klass, reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<fakeengine::EngineObject>()));
    EXPECT_EQ(ObjectProxy.CachedPtr.offset, 16);
    EXPECT_EQ(Experimental::PlayerLoop::EarlyUpdateProxy.klass, reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<bindingtests::EarlyUpdate>()));
    EXPECT_EQ(Experimental::PlayerLoop::EarlyUpdate::ClearLinesProxy.klass, nullptr);
    EXPECT_TRUE(IsEmptyHandle(Experimental::PlayerLoop::EarlyUpdate::ClearLinesProxy.keepAlive));
    EXPECT_EQ(Collision2DProxy.klass, reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<bindingtests::Collision2D>()));
    EXPECT_EQ(SocialPlatforms::GameCenter::GameCenterPlatformProxy.klass, nullptr);

    // The keep-alive is a length-0 array of the class.
    ScriptingObjectPtr first = ScriptingGCHandleGetTarget(ObjectProxy.keepAlive.handle);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(first), ScriptingArrayClassGet(ObjectProxy.klass, 1));
    EXPECT_EQ(GetScriptingArraySize(static_cast<ScriptingArrayPtr>(first)), 0);
    int32_t firstHandle = ObjectProxy.keepAlive.handle;

    CapturedBindingLog log;
    ScriptingClassProxyRegistry::ReleaseAll();
    EXPECT_EQ(ObjectProxy.klass, nullptr);
    EXPECT_EQ(ObjectProxy.CachedPtr.offset, -1);
    EXPECT_EQ(ObjectProxy.CachedPtr.field, nullptr);
    EXPECT_TRUE(IsEmptyHandle(ObjectProxy.keepAlive));
    EXPECT_EQ(ScriptingGCHandleGetTarget(firstHandle), nullptr); // the release freed the handle
    for (size_t i = 0; i < GetCoreModuleProxyCount(); ++i)
        EXPECT_EQ(GetCoreModuleProxyRows()[i].proxy->klass, nullptr);

    ScriptingClassProxyRegistry::ResolveAll();
    EXPECT_EQ(ObjectProxy.CachedPtr.offset, 16);
    EXPECT_NE(ObjectProxy.keepAlive.handle, -1);
    EXPECT_NE(ScriptingGCHandleGetTarget(ObjectProxy.keepAlive.handle), first); // a new keep-alive array
    size_t resolved = 0;
    for (size_t i = 0; i < GetCoreModuleProxyCount(); ++i)
    {
        const CoreModuleProxyRow& row = GetCoreModuleProxyRows()[i];
        resolved += row.proxy->klass != nullptr;
        EXPECT_EQ(row.proxy->klass != nullptr, row.proxy->keepAlive.handle != -1) << row.info->proxyName;
    }
    // Object, Component, Application, SupportedRenderingFeatures, SendMouseEvents, Keyframe,
    // Vector3, Vector2, Gradient, StackTraceUtility, VexalSynchronizationContext,
    // AttributeHelperEngine, MonoBehaviour, ScriptableObject, GameObject, VexalException,
    // EarlyUpdate, Collision2D, ContactPoint2D, RaycastHit2D and Coroutine.
    EXPECT_EQ(resolved, 21u);
    EXPECT_TRUE(log.messages.empty()); // every proxy lookup is silent
}

TEST_F(ScriptingClassProxyTest, AbsentClassOrFieldLeavesTheDeclaredState)
{
    ScriptingClassProxy absent;
    ScriptingClassProxyInfo absentInfo{"::Scripting::VexalEngine::AbsentProxy", "VexalEngine.CoreModule.dll", "VexalEngine", "Absent", 8};
    ScriptingFieldAccessor accessor{-1, "Missing", nullptr};
    CapturedBindingLog log;
    ReleaseScriptingClassProxy(absent, &accessor, 1); // released before it ever resolved
    EXPECT_EQ(absent.klass, nullptr);
    EXPECT_TRUE(IsEmptyHandle(absent.keepAlive));
    ResolveScriptingClassProxy(absent, absentInfo, &accessor, 1);
    EXPECT_EQ(absent.klass, nullptr);
    EXPECT_TRUE(IsEmptyHandle(absent.keepAlive));
    EXPECT_EQ(accessor.offset, -1);

    // A class that exists without the field: the class and keep-alive are set, the accessor not.
    ScriptingClassProxy present;
    ScriptingClassProxyInfo presentInfo{"::Scripting::VexalEngine::ApplicationProxy", "VexalEngine.CoreModule.dll", "VexalEngine", "Application", 8};
    ResolveScriptingClassProxy(present, presentInfo, &accessor, 1);
    EXPECT_NE(present.klass, nullptr);
    EXPECT_NE(present.keepAlive.handle, -1);
    EXPECT_EQ(accessor.offset, -1);
    EXPECT_EQ(accessor.field, nullptr);
    ReleaseScriptingClassProxy(present, &accessor, 1);
    EXPECT_TRUE(log.messages.empty());
}

std::vector<int>* s_Order = nullptr;
template <int N>
void RecordResolve()
{
    if (s_Order)
        s_Order->push_back(N);
}

TEST_F(ScriptingClassProxyTest, EntriesFollowDeclarationOrderWhateverOrderUnitsStartIn)
{
    static const ScriptingClassProxyUnitEntry first[] = {{"A1", &RecordResolve<1>, nullptr}, {"A2", &RecordResolve<2>, nullptr}, {"A3", &RecordResolve<3>, nullptr}};
    static const ScriptingClassProxyUnitEntry second[] = {{"B1", &RecordResolve<4>, nullptr}, {"B2", nullptr, nullptr}, {"B3", &RecordResolve<6>, nullptr}};
    static RuntimeInitCleanupNode firstNodes[3], secondNodes[3];
    size_t before = ScriptingClassProxyRegistry::GetCount();
    {
        // The second unit's initialiser runs first; each unit's own entries still keep their order.
        ScriptingClassProxyUnit b(second, secondNodes, 3);
        ScriptingClassProxyUnit a(first, firstNodes, 3);
        ExecuteRuntimeInitializations();
    }
    ASSERT_EQ(ScriptingClassProxyRegistry::GetCount(), before + 6);
    std::vector<int> order;
    s_Order = &order;
    ScriptingClassProxyRegistry::ResolveAll();
    ScriptingClassProxyRegistry::ReleaseAll(); // null release functions are skipped
    s_Order = nullptr;
    std::vector<int> firstUnit, secondUnit;
    for (int n : order)
        (n <= 3 ? firstUnit : secondUnit).push_back(n);
    // Units registered by earlier runs of this test come first, each in its own order.
    ASSERT_FALSE(firstUnit.empty());
    for (size_t i = 0; i < firstUnit.size(); ++i)
        EXPECT_EQ(firstUnit[i], int(1 + i % 3));
    ASSERT_FALSE(secondUnit.empty());
    for (size_t i = 0; i < secondUnit.size(); ++i)
        EXPECT_EQ(secondUnit[i], i % 2 ? 6 : 4);
    ScriptingClassProxyRegistry::ResolveAll(); // back to the loaded state for later tests
}
} // namespace
