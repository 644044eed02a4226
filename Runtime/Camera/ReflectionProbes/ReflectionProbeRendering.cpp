#include "Runtime/Camera/ReflectionProbes/ReflectionProbeRendering.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Transform/Transform.h"

Slot<IReflectionProbeCubemaps> gReflectionProbeCubemaps("ReflectionProbeCubemaps");

namespace
{
int32_t s_RenderDepth = 0;

constexpr uint32_t kClearSkybox = 1;
constexpr int32_t kRenderFlagsCard = 4;

struct RenderDepthScope
{
    RenderDepthScope() { ++s_RenderDepth; }
    ~RenderDepthScope() { --s_RenderDepth; }
};

// Puts the quality level's shadow distance back when the probe render ends.
struct ShadowDistanceScope
{
    explicit ShadowDistanceScope(float distance) : m_Quality(GetQualitySettingsPtr())
    {
        if (m_Quality == nullptr)
            return;
        m_Saved = m_Quality->GetShadowDistance();
        m_Quality->SetShadowDistance(distance);
    }
    ~ShadowDistanceScope()
    {
        if (m_Quality != nullptr)
            m_Quality->SetShadowDistance(m_Saved);
    }
    QualitySettings* m_Quality;
    float m_Saved = 0.0f;
};

Transform* TransformOf(const Vexal::Component& component)
{
    GameObject* go = component.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

// Eight bits per channel, as the camera's clear stores it; the probe is always opaque.
ColorRGBAf QuantizedBackground(const ColorRGBAf& c)
{
    auto q = [](float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f; };
    return ColorRGBAf(q(c.r), q(c.g), q(c.b), 1.0f);
}

void SetUpFromProbe(Camera& camera, const ReflectionProbe& probe)
{
    camera.SetNear(probe.m_NearClip);
    camera.SetFar(probe.m_FarClip);
    camera.SetClearFlags(probe.m_ClearFlags);
    camera.SetBackgroundColor(QuantizedBackground(probe.m_BackGroundColor));
    camera.SetCullingMask(probe.m_CullingMask);
}

void EmptyCullingMask(Camera& camera, int32_t, void*) { camera.SetCullingMask(0); }
} // namespace

int32_t GetReflectionProbeRenderDepth() { return s_RenderDepth; }

void RenderProbeFaces(ReflectionProbeRenderState& state, ReflectionProbe* probe, int32_t faceMask, bool occlusionCulling)
{
    if (state.texture1 == nullptr)
        return;
    if (probe == nullptr || probe->m_Type == kReflectionProbeTypeCube)
        RenderProbeCube(probe, *state.texture1, faceMask, occlusionCulling);
    else if (probe->m_Type == kReflectionProbeTypeCard)
        RenderProbeCard(*probe, *state.texture1, occlusionCulling);
}

void RenderProbeCube(ReflectionProbe* probe, RenderTexture& target, int32_t faceMask, bool occlusionCulling)
{
    ReflectionProbes* probes = GetReflectionProbesPtr();
    IReflectionProbeCubemaps* cubemaps = gReflectionProbeCubemaps.Get();
    Camera* camera = probes != nullptr ? probes->GetReflectionProbesCamera() : nullptr;
    if (camera == nullptr || cubemaps == nullptr)
        return;
    // Only a render of every face may drop the old contents: a time-sliced face keeps the others.
    if (faceMask == 63)
        DiscardContents(target, true, true);
    Transform* transform = TransformOf(*camera);
    if (transform != nullptr)
        transform->SetRotation(Quaternionf::identity());
    camera->SetOrthographic(false);
    camera->SetOcclusionCulling(occlusionCulling);
    camera->SetHDR(IsHalfOrFloatRenderTextureFormat(RenderTextureFormat(target.GetResolvedColorFormat())));
    RenderDepthScope depth;
    if (probe == nullptr)
    {
        if (transform != nullptr)
            transform->SetPosition(Vector3f(0, 0, 0));
        camera->SetClearFlags(kClearSkybox);
        camera->SetAspect(1.0f);
        cubemaps->RenderToCubemap(*camera, target, faceMask, &EmptyCullingMask, nullptr);
        return;
    }
    Transform* probeTransform = TransformOf(*probe);
    if (transform != nullptr && probeTransform != nullptr)
        transform->SetPosition(probeTransform->GetPosition());
    ShadowDistanceScope shadows(probe->m_ShadowDistance);
    SetUpFromProbe(*camera, *probe);
    camera->SetAspect(1.0f);
    cubemaps->RenderToCubemap(*camera, target, faceMask, nullptr, nullptr);
}

void RenderProbeCard(ReflectionProbe& probe, RenderTexture& target, bool occlusionCulling)
{
    ReflectionProbes* probes = GetReflectionProbesPtr();
    IReflectionProbeCubemaps* cubemaps = gReflectionProbeCubemaps.Get();
    Camera* camera = probes != nullptr ? probes->GetReflectionProbesCamera() : nullptr;
    Transform* probeTransform = TransformOf(probe);
    if (camera == nullptr || cubemaps == nullptr || probeTransform == nullptr)
        return;
    const Matrix4x4f m = probeTransform->GetLocalToWorldMatrix();
    const Vector3f t(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
    const Vector3f u(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1));
    const Vector3f f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2));
    const Matrix3x3f scale = probeTransform->GetWorldScaleMatrix();
    const float sx = std::max(std::fabs(scale.Get(0, 0)), 0.01f);
    const float sy = std::max(std::fabs(scale.Get(1, 1)), 0.01f);
    if (Transform* transform = TransformOf(*camera))
    {
        Quaternionf rotation = Quaternionf::identity();
        QuaternionFromLookDirection(-f, -u, rotation);
        transform->SetPositionAndRotation(t + f * probe.m_NearClip, rotation);
    }
    ShadowDistanceScope shadows(probe.m_ShadowDistance);
    SetUpFromProbe(*camera, probe);
    Rectf full;
    full.width = full.height = 1.0f;
    camera->SetNormalizedViewportRect(full);
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(sy);
    camera->SetAspect(sx / sy);
    camera->SetOcclusionCulling(occlusionCulling);
    camera->SetTargetTextureInternal(&target);
    cubemaps->RenderCamera(*camera, kRenderFlagsCard);
    camera->SetTargetTextureInternal(nullptr);
}

void FilterProbeMips(ReflectionProbeRenderState& state, int32_t mode, int32_t faceMask, int32_t firstMip, int32_t lastMip, bool finalPass)
{
    IReflectionProbeCubemaps* cubemaps = gReflectionProbeCubemaps.Get();
    if (cubemaps == nullptr || state.texture1 == nullptr || state.texture2 == nullptr || !state.texture1->HasMipMap())
        return;
    cubemaps->FilterCubemapMips(*state.texture1, *state.texture2, mode, faceMask, firstMip, lastMip, finalPass);
}
