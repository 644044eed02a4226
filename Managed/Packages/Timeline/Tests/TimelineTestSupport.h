// Clip assets and tracks of the timeline tests, over the engine's own objects, playable graphs
// and log, with every native the executable links registered.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Managed/Packages/Timeline/RuntimeElements.h"
#include "Managed/Packages/Timeline/TimelineTrack.h"
#include "Runtime/Director/Core/PlayableBindings.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Tests/Fixtures/ManagedModuleTestEngine.h"

namespace timelinetests
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;
namespace P = VexalEngine::Playables;
namespace T = VexalEngine::Timeline;
inline constexpr const char* kTestImage = "TimelineTests.dll";

// A clip asset without clip features: its playable is a plain one with no inputs.
#define VX_MEMBERS_PlainAsset(F, S, M, X) F(double, length, FieldAttr::Public)
class PlainAsset : public P::PlayableAsset
{
    VX_CLASS(PlainAsset, P::PlayableAsset, "TimelineTests", "PlainAsset", "TimelineTests.dll", TypeAttr::Public)
    P::Playable CreatePlayable(P::PlayableGraph graph, VexalEngine::GameObject*) override { return P::Playable::Create(graph, 0); }
    double get_duration() override { return length; }
};

// A clip asset declaring the features it is given.
#define VX_MEMBERS_FeatureAsset(F, S, M, X) \
    F(int32_t, features, FieldAttr::Public) \
    X(vexrt::Implements<T::IClipFeatures>)
class FeatureAsset : public PlainAsset
{
    VX_CLASS(FeatureAsset, PlainAsset, "TimelineTests", "FeatureAsset", "TimelineTests.dll", TypeAttr::Public)
    int32_t get_clipFeatures() const { return features; }
};

// A clip asset whose playable the graph cannot make.
#define VX_MEMBERS_BrokenAsset(F, S, M, X)
class BrokenAsset : public PlainAsset
{
    VX_CLASS(BrokenAsset, PlainAsset, "TimelineTests", "BrokenAsset", "TimelineTests.dll", TypeAttr::Public)
    P::Playable CreatePlayable(P::PlayableGraph, VexalEngine::GameObject*) override { return P::Playable::get_Null(); }
};

// What the test tracks declare.
#define VX_MEMBERS_AcceptsFeatureAssets(F, S, M, X) M(".ctor", &AcceptsFeatureAssets::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class AcceptsFeatureAssets : public T::AcceptsClipTypeAttribute
{
    VX_CLASS(AcceptsFeatureAssets, T::AcceptsClipTypeAttribute, "TimelineTests", "AcceptsFeatureAssets", "TimelineTests.dll", TypeAttr::Public)
    void Ctor() { AcceptsClipTypeAttribute::Ctor(vexrt::TypeObjectOf(vexrt::ClassOf<FeatureAsset>())); }
};
#define VX_MEMBERS_AcceptsStrings(F, S, M, X) M(".ctor", &AcceptsStrings::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class AcceptsStrings : public T::AcceptsClipTypeAttribute
{
    VX_CLASS(AcceptsStrings, T::AcceptsClipTypeAttribute, "TimelineTests", "AcceptsStrings", "TimelineTests.dll", TypeAttr::Public)
    void Ctor() { AcceptsClipTypeAttribute::Ctor(vexrt::TypeObjectOf(vexrt::ClassOf<vexrt::String>()), false); }
};
#define VX_MEMBERS_BindsToGameObjects(F, S, M, X) M(".ctor", &BindsToGameObjects::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class BindsToGameObjects : public T::BindsToTypeAttribute
{
    VX_CLASS(BindsToGameObjects, T::BindsToTypeAttribute, "TimelineTests", "BindsToGameObjects", "TimelineTests.dll", TypeAttr::Public)
    void Ctor() { BindsToTypeAttribute::Ctor(vexrt::TypeObjectOf(vexrt::ClassOf<VexalEngine::GameObject>())); }
};

// Accepts only strings (never a clip asset) by its own attribute and feature assets by its base's.
#define VX_MEMBERS_FeatureTrack(F, S, M, X) \
    X(vexrt::WithAttribute<AcceptsFeatureAssets>) \
    X(vexrt::WithAttribute<BindsToGameObjects>)
class FeatureTrack : public T::TimelineTrack
{
    VX_CLASS(FeatureTrack, T::TimelineTrack, "TimelineTests", "FeatureTrack", "TimelineTests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_DerivedFeatureTrack(F, S, M, X) X(vexrt::WithAttribute<AcceptsStrings>)
class DerivedFeatureTrack : public FeatureTrack
{
    VX_CLASS(DerivedFeatureTrack, FeatureTrack, "TimelineTests", "DerivedFeatureTrack", "TimelineTests.dll", TypeAttr::Public)
};
// Declares nothing, so it accepts nothing.
#define VX_MEMBERS_BareTrack(F, S, M, X)
class BareTrack : public T::TimelineTrack
{
    VX_CLASS(BareTrack, T::TimelineTrack, "TimelineTests", "BareTrack", "TimelineTests.dll", TypeAttr::Public)
};
// Fails while told to, as a subclass's clip hook may.
#define VX_MEMBERS_FailingTrack(F, S, M, X) F(bool, fail, FieldAttr::Public)
class FailingTrack : public T::ScriptClipTrack
{
    VX_CLASS(FailingTrack, T::ScriptClipTrack, "TimelineTests", "FailingTrack", "TimelineTests.dll", TypeAttr::Public)
    void OnClipCreated(T::TrackClip* clip) override
    {
        if (fail)
            vexrt::Raise<vexrt::InvalidOperationException>("the hook failed");
        ScriptClipTrack::OnClipCreated(clip);
    }
};

// What the preview property gathering adds, in order.
inline std::vector<std::string> gCollected;

// Notes what a track hands it.
#define VX_MEMBERS_RecordingCollector(F, S, M, X) X(vexrt::Implements<T::IPreviewPropertyCollector>)
class RecordingCollector : public vexrt::Object
{
    VX_CLASS(RecordingCollector, vexrt::Object, "TimelineTests", "RecordingCollector", "TimelineTests.dll", TypeAttr::Public)
    void PushActiveGameObject(VexalEngine::GameObject*) { gCollected.push_back("push"); }
    void PopActiveGameObject() { gCollected.push_back("pop"); }
    void AddFromClip(VexalEngine::Object* clip) { gCollected.push_back("clip " + moduletests::Ascii(clip->get_name())); }
    void AddFromClipForAsset(VexalEngine::Object* asset, VexalEngine::Object* clip)
    {
        gCollected.push_back("clip " + moduletests::Ascii(clip->get_name()) + " for " + moduletests::Ascii(asset->get_name()));
    }
    void AddFromName(VexalEngine::Object* owner, vexrt::String* name) { gCollected.push_back(moduletests::Ascii(owner->get_name()) + "." + moduletests::Ascii(name)); }
    void AddFromComponent(VexalEngine::Object* component) { gCollected.push_back("component of " + moduletests::Ascii(component->get_name())); }
};

class TimelineOnEngineNatives : public testing::Test
{
protected:
    static void SetUpTestSuite() { moduletests::StartEngineForManagedModules({VX_MANAGED_MODULE_TEST_IMAGES, "VexalEngine.Timeline.dll", kTestImage}); }
    void SetUp() override
    {
        CreatePlayableManager();
        native = ::PlayableGraph::Create("timeline");
        HPlayableGraph h = native->GetHandle();
        graph = P::PlayableGraph{h.m_Handle, h.m_Version};
        logged.clear();
        AddLogWriter(&Writer);
    }
    void TearDown() override
    {
        RemoveLogWriter(&Writer);
        DestroyPlayableManager();
    }

    template <class C>
    static C* Make()
    {
        return static_cast<C*>(VexalEngine::ScriptableObject::CreateInstance(vexrt::TypeObjectOf(vexrt::ClassOf<C>())));
    }
    template <class A>
    static T::TrackClip* ClipWith(T::TimelineTrack* track, double start, double duration, A* asset)
    {
        T::TrackClip* clip = track->CreateClipContainer();
        clip->set_asset(asset);
        clip->set_start(start);
        clip->set_duration(duration);
        return clip;
    }
    static FeatureAsset* Featuring(int32_t features)
    {
        auto* asset = Make<FeatureAsset>();
        asset->features = features;
        return asset;
    }
    // The engine's output behind a managed handle, to read what scripts cannot.
    static ::PlayableOutput* NativeOutput(P::PlayableOutputHandle h)
    {
        ScriptingExceptionPtr exception = nullptr;
        return ValidateOutputHandle(*reinterpret_cast<const HPlayableOutput*>(h.Native()), &exception);
    }
    static std::string Logged()
    {
        std::string all;
        for (const std::string& line : logged)
            all += (all.empty() ? "" : " | ") + line;
        logged.clear();
        return all;
    }

    ::PlayableGraph* native = nullptr;
    P::PlayableGraph graph{};
    static inline std::vector<std::string> logged;

private:
    static void Writer(LogType type, const char* format, va_list args)
    {
        if (type != LogType_Error && type != LogType_Warning)
            return;
        char buffer[2048];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        std::string text(buffer);
        text.erase(text.find_last_not_of('\n') + 1);
        logged.push_back(text);
    }
};
} // namespace timelinetests
