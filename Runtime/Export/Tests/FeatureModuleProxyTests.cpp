#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Export/FeatureModuleProxies.h"
#include "Tests/Fixtures/BindingsTestAssembly.h"
#include "Tests/Fixtures/BindingsTestSupport.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
bool IsEmptyHandle(const ScriptingGCHandle& h) { return h.handle == -1 && h.weakness == 0 && h.object == nullptr; }

class FeatureModuleProxyTest : public testing::Test
{
protected:
    void SetUp() override { GetBindingsTestMonoManager(); }
};

TEST_F(FeatureModuleProxyTest, SevenUnitsDeclareTheirProxiesByTheNamingRule)
{
    const FeatureModuleProxyRow* rows = GetFeatureModuleProxyRows();
    const size_t count = GetFeatureModuleProxyCount();
    ASSERT_EQ(count, 187u);
    EXPECT_EQ(ScriptingClassProxyRegistry::GetCount(), 187u + GetCoreModuleProxyCount()); // 501
    EXPECT_STREQ(rows[0].info->proxyName, "::Scripting::VexalEngine::DetailPrototypeProxy");
    EXPECT_STREQ(rows[count - 1].info->proxyName, "::Scripting::VexalEngine::XR::XRNodeStateProxy");

    std::map<int, size_t> perGroup;
    size_t valueTypes = 0, accessors = 0;
    int group = 1;
    for (size_t i = 0; i < count; ++i)
    {
        const ScriptingClassProxyInfo& info = *rows[i].info;
        EXPECT_GE(rows[i].group, group) << info.proxyName; // the groups follow each other
        group = rows[i].group;
        perGroup[group]++;
        EXPECT_TRUE(info.elementSize == 1 || info.elementSize == 8) << info.proxyName;
        valueTypes += info.elementSize == 1;
        accessors += rows[i].accessorCount;
        if (info.namespaze[0] == '\0')
            continue; // the nested Particle
        std::string expected = "::Scripting::";
        for (const char* c = info.namespaze; *c; ++c)
            expected += *c == '.' ? std::string("::") : std::string(1, *c);
        expected += "::";
        for (const char* c = info.className; *c; ++c)
            expected += *c == '`' ? '_' : *c;
        EXPECT_EQ(expected + "Proxy", info.proxyName);
    }
    EXPECT_EQ(perGroup, (std::map<int, size_t>{{1, 10}, {2, 27}, {3, 34}, {4, 11}, {5, 10}, {6, 20}, {7, 75}}));
    EXPECT_EQ(valueTypes, 76u); // the classes marked as value types
    EXPECT_EQ(accessors, 3u);
    EXPECT_STREQ(Scripting::VexalEngine::GUIContentProxy.Text.name, "Text");
    EXPECT_STREQ(Scripting::VexalEngine::GUIContentProxy.Image.name, "Image");
    EXPECT_STREQ(Scripting::VexalEngine::GUIContentProxy.Tooltip.name, "Tooltip");
}

TEST_F(FeatureModuleProxyTest, PresentAssembliesResolveAbsentOnesStaySilentlyEmpty)
{
    using namespace Scripting::VexalEngine;
    // The manager's load resolved them: the audio and IMGUI test modules hold a few classes.
    EXPECT_EQ(AudioSettingsProxy.klass, reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<bindingtests::AudioSettings>()));
    EXPECT_EQ(Audio::AudioClipPlayableProxy.klass, reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<bindingtests::AudioClipPlayable>()));
    // A value type keeps a length-0 array of its class alive, as a reference type does.
    ScriptingObjectPtr keepAlive = ScriptingGCHandleGetTarget(Audio::AudioClipPlayableProxy.keepAlive.handle);
    ASSERT_NE(keepAlive, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(keepAlive), ScriptingArrayClassGet(Audio::AudioClipPlayableProxy.klass, 1));
    EXPECT_EQ(GetScriptingArraySize(static_cast<ScriptingArrayPtr>(keepAlive)), 0);
    EXPECT_EQ(GUIUtilityProxy.klass, reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<bindingtests::GUIUtility>()));
    EXPECT_EQ(TerrainProxy.klass, nullptr);
    EXPECT_TRUE(IsEmptyHandle(TerrainProxy.keepAlive));
    EXPECT_EQ(ParticleSystem::ParticleProxy.klass, nullptr);
    EXPECT_EQ(GUIContentProxy.Text.offset, -1); // no GUIContent in the test module

    CapturedBindingLog log;
    ScriptingClassProxyRegistry::ReleaseAll();
    size_t resolved = 0;
    for (size_t i = 0; i < GetFeatureModuleProxyCount(); ++i)
        EXPECT_EQ(GetFeatureModuleProxyRows()[i].proxy->klass, nullptr);
    EXPECT_TRUE(IsEmptyHandle(AudioSettingsProxy.keepAlive));
    ScriptingClassProxyRegistry::ResolveAll();
    for (size_t i = 0; i < GetFeatureModuleProxyCount(); ++i)
    {
        const FeatureModuleProxyRow& row = GetFeatureModuleProxyRows()[i];
        resolved += row.proxy->klass != nullptr;
        EXPECT_EQ(row.proxy->klass != nullptr, row.proxy->keepAlive.handle != -1) << row.info->proxyName;
    }
    // AudioClipPlayable, AudioSettings, GUITargetAttribute and GUIUtility.
    EXPECT_EQ(resolved, 4u);
    EXPECT_TRUE(log.messages.empty()); // every lookup is silent
}
} // namespace

namespace
{
// The value types of the feature-module units, as the proxy list marks them, in list order.
const char* const kValueTypes[] = {
    "PatchExtents",
    "TreeInstance",
    "AudioClipPlayable",
    "AudioMixerPlayable",
    "AudioPlayableOutput",
    "WebCamDevice",
    "FaceInfo",
    "GlyphMetrics",
    "GlyphRect",
    "GlyphAdjustmentRecord",
    "GlyphLoadFlags",
    "GlyphMarshallingStruct",
    "GlyphPackingMode",
    "GlyphPairAdjustmentRecord",
    "GlyphRenderMode",
    "GlyphValueRecord",
    "TileAnimationData",
    "TileData",
    "ParticleCollisionEvent",
    "Particle",
    "ParticleSystemVertexStream",
    "ContactPoint",
    "RaycastHit",
    "CharacterInfo",
    "UICharInfo",
    "UILineInfo",
    "UIVertex",
    "NavMeshBuildSource",
    "NavMeshTriangulation",
    "BuildCompression",
    "ClothSkinningCoefficient",
    "ClothSphereColliderPair",
    "PoseData",
    "AnalyticsSessionState",
    "VideoClipPlayable",
    "Video3DLayout",
    "VideoAspectRatio",
    "VideoAudioOutputMode",
    "VideoRenderMode",
    "VideoSource",
    "VideoTimeReference",
    "VideoTimeSource",
    "VideoError",
    "VideoPixelFormat",
    "AnimationClipPlayable",
    "AnimationLayerMixerPlayable",
    "AnimationMixerPlayable",
    "AnimationMotionXToDeltaPlayable",
    "AnimationOffsetPlayable",
    "AnimationPlayableOutput",
    "AnimationPosePlayable",
    "AnimationRemoveScalePlayable",
    "AnimatorControllerPlayable",
    "ConstraintSource",
    "AnimatorClipInfo",
    "AnimatorStateInfo",
    "AnimatorTransitionInfo",
    "AnimationHumanStream",
    "AnimationScriptPlayable",
    "AnimationStream",
    "HumanBone",
    "SkeletonBone",
    "BoundedPlane",
    "MeshChangeState",
    "MeshGenerationResult",
    "MeshGenerationStatus",
    "MeshInfo",
    "MeshVertexAttributes",
    "PlaneAlignment",
    "ReferencePoint",
    "TrackableId",
    "TrackableType",
    "TrackingState",
    "XRRaycastHit",
    "InputDevice",
    "XRNodeState",
};

TEST_F(FeatureModuleProxyTest, EachMarkedValueTypeAndNoOtherClassHasElementSizeOne)
{
    std::vector<std::string> sized1;
    for (size_t i = 0; i < GetFeatureModuleProxyCount(); ++i)
        if (GetFeatureModuleProxyRows()[i].info->elementSize == 1)
            sized1.push_back(GetFeatureModuleProxyRows()[i].info->className);
    EXPECT_EQ(sized1, std::vector<std::string>(std::begin(kValueTypes), std::end(kValueTypes)));
}
} // namespace
