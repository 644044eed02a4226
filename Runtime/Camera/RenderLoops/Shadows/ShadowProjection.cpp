// The shadow projection job: caster passes and bounds, the split layout, the light's view and
// projection per cascade, cube face or spot view, the receivers' world-to-shadow matrices and
// split spheres, and per-split caster visibility.
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapJob.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Geometry/FrustumGeometry.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Rows of each cube face's view rotation: right, up, back.
const Vector3f kCubeFaceRows[6][3] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
    {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
    {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
};
// Columns x rows of the splits of one map by cascade count 1..4.
const int32_t kCascadeGrid[4][2] = {{1, 1}, {2, 1}, {1, 1}, {2, 2}};

bool IsEmptyBox(const MinMaxAABB& box)
{
    return (box.min.x == kInfinity && box.min.y == kInfinity && box.min.z == kInfinity) ||
           (box.max.x == -kInfinity && box.max.y == -kInfinity && box.max.z == -kInfinity);
}

void Grow(MinMaxAABB& box, const AABB& b)
{
    const Vector3f lo = b.GetMin(), hi = b.GetMax();
    box.min = Vector3f(std::min(box.min.x, lo.x), std::min(box.min.y, lo.y), std::min(box.min.z, lo.z));
    box.max = Vector3f(std::max(box.max.x, hi.x), std::max(box.max.y, hi.y), std::max(box.max.z, hi.z));
}

void GrowPoint(MinMaxAABB& box, const Vector3f& p)
{
    box.min = Vector3f(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
    box.max = Vector3f(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
}

MinMaxAABB EmptyBox() { return MinMaxAABB(Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity)); }

Matrix4x4f ScaleBias()
{
    Matrix4x4f m = Matrix4x4f::identity;
    for (int i = 0; i < 3; ++i)
    {
        m.Get(i, i) = 0.5f;
        m.Get(i, 3) = 0.5f;
    }
    return m;
}

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out = a;
    out.MultiplyInPlace(b);
    return out;
}

// The projection as the device draws the casters with it (its depth conversion, no flip of y),
// so that receivers compare against the depth the map holds.
Matrix4x4f DeviceProjection(Matrix4x4f projection, const ShadowMapJobHeader& header)
{
    const float sign = header.reversedZ ? -1.0f : 1.0f;
    for (int c = 0; c < 4; ++c)
        projection.Get(2, c) = header.clipDepthZeroToOne ? 0.5f * sign * projection.Get(2, c) + 0.5f * projection.Get(3, c) : sign * projection.Get(2, c);
    return projection;
}

void DisableSplit(ShadowSplit& split)
{
    split.lightToWorld = Matrix4x4f::identity;
    split.projection.MakeOrthographic(-1, 1, -1, 1, 0.1f, 10.0f);
    split.enabled = false;
}

struct LightFrame
{
    Vector3f x, y, z;
    Vector3f ToLight(const Vector3f& p, const Vector3f& origin) const
    {
        const Vector3f d = p - origin;
        return Vector3f(Dot(d, x), Dot(d, y), Dot(d, z));
    }
};

void FinishSplit(ShadowMapJobHeader& header, ShadowSplit& split, const LightFrame& frame, const MinMaxAABB& lightBox, const Vector3f& origin)
{
    Vector3f size = lightBox.max - lightBox.min;
    if (header.cascadeCount > 1)
    {
        size.x += (size.x / float(header.splitWidth)) * 10.0f;
        size.y += (size.y / float(header.splitHeight)) * 10.0f;
    }
    const Vector3f centre = (lightBox.min + lightBox.max) * 0.5f;
    split.texelSizeX = size.x / float(header.splitWidth);
    split.texelSizeY = size.y / float(header.splitHeight);
    const Vector3f worldCentre = origin + frame.x * centre.x + frame.y * centre.y + frame.z * centre.z;
    const double snapX = split.texelSizeX != 0.0f ? std::fmod(double(Dot(worldCentre, frame.x)), double(split.texelSizeX)) : 0.0;
    const double snapY = split.texelSizeY != 0.0f ? std::fmod(double(Dot(worldCentre, frame.y)), double(split.texelSizeY)) : 0.0;
    const float halfDepth = size.z * 0.5f;
    split.depthNear = 0.1f * halfDepth - 10.0f * std::max(header.nearPlaneOffset, 0.0f);
    split.depthFar = 2.3f * halfDepth;
    const Vector3f eye = worldCentre - frame.x * float(snapX) - frame.y * float(snapY) - frame.z * (halfDepth * 1.2f);
    split.lightToWorld.SetAxesAndPosition(eye, frame.x, frame.y, frame.z);
    split.projection.MakeOrthographic(-size.x * 0.5f, size.x * 0.5f, -size.y * 0.5f, size.y * 0.5f, split.depthNear, split.depthFar);
    Matrix4x4f flipped = split.lightToWorld;
    for (int r = 0; r < 3; ++r)
        flipped.Get(r, 2) = -flipped.Get(r, 2);
    InvertMatrixAffine(flipped, split.view);
    split.viewProjection = Multiply(DeviceProjection(split.projection, header), split.view);
    split.worldToShadow = Multiply(ScaleBias(), split.viewProjection);
    split.enabled = true;
}

void FitDirectionalSplit(ShadowMapJobHeader& header, int32_t s, const MinMaxAABB& casterBox, float boxRadius, const LightFrame& frame)
{
    ShadowSplit& split = header.splits[s];
    const ShadowCullData& camera = header.cameraShadowData;
    const float range = camera.farClip - camera.nearClip;
    float scale = 1.0f;
    Vector3f corners[8];
    GetFrustumCorners(camera.inverseViewProjection, corners);
    const bool stable = header.shadowProjection == 1;
    if (stable)
    {
        Matrix4x4f inverseProjection;
        InvertMatrixGeneral(header.stableViewMatrices[0], inverseProjection);
        const float w = inverseProjection.Get(3, 0) + inverseProjection.Get(3, 1) + inverseProjection.Get(3, 2) + inverseProjection.Get(3, 3);
        if (std::abs(w) > 0.0000001f)
        {
            const float k = camera.orthographic ? 0.4f : std::clamp(1.0f - camera.fieldOfView / 180.0f, 0.0f, 1.0f) * 0.4f;
            const Vector3f farCorner = inverseProjection.MultiplyPoint3(Vector3f(1, 1, 1)) / w;
            const float ratio = Magnitude(farCorner) / camera.farClip;
            const float d2 = ratio * ratio;
            scale = (k + std::sqrt(k * k + (1.0f - k) * (1.0f - k) * d2 - k * k * d2)) / d2;
        }
        GetFrustumCorners(inverseProjection, corners);
    }
    const float t = (camera.shadowDistance * scale - camera.nearClip) / range;
    if (t <= 0.00001f)
        return;
    split.splitNear = camera.nearClip + range * t * header.splitFractions[s];
    split.splitFar = camera.nearClip + range * t * header.splitFractions[s + 1];
    Vector3f slice[8];
    GetFrustumSlice(corners, t * header.splitFractions[s], t * header.splitFractions[s + 1], slice);

    MinMaxAABB lightBox = EmptyBox();
    const Vector3f boxCentre = (casterBox.min + casterBox.max) * 0.5f;
    const Vector3f origin = boxCentre - frame.z * (boxRadius * 1.2f);
    if (!stable)
    {
        const float* r = header.receiverBounds;
        dynamic_array<Vector3f> points(kMemTempJobAlloc);
        ClipFrustumAndExtrudeToBox(slice, frame.z, MinMaxAABB(Vector3f(r[0], r[1], r[2]), Vector3f(r[3], r[4], r[5])), points);
        if (points.empty())
        {
            DisableSplit(split);
            return;
        }
        for (const Vector3f& p : points)
            GrowPoint(lightBox, frame.ToLight(p, origin));
    }
    else
    {
        Vector3f centre;
        float radius;
        CalculateFrustumSliceBoundingSphere(slice, centre, radius);
        split.splitFar = std::min(radius + std::abs(centre.z), camera.shadowDistance);
        const Vector3f worldCentre = header.stableViewMatrices[1].MultiplyPoint3(centre);
        split.sphereCentre = worldCentre;
        split.sphereRadius = radius;
        const Vector3f c = frame.ToLight(worldCentre, origin);
        lightBox = MinMaxAABB(c - Vector3f(radius, radius, radius), c + Vector3f(radius, radius, radius));
    }
    FinishSplit(header, split, frame, lightBox, origin);
}

void ProjectDirectional(ShadowMapJobHeader& header, const MinMaxAABB& casterBox, const dynamic_array<AABB>& casterBounds, const SharedLightData& light)
{
    const int32_t grid = header.cascadeCount >= 1 && header.cascadeCount <= 4 ? header.cascadeCount - 1 : 0;
    header.splitColumns = kCascadeGrid[grid][0];
    header.splitRows = kCascadeGrid[grid][1];
    header.splitWidth = header.width / header.splitColumns;
    header.splitHeight = header.height / header.splitRows;
    header.splitCount = 0;
    const float boxRadius = IsEmptyBox(casterBox) ? 0.0f : Magnitude(casterBox.max - casterBox.min) * 0.5f;
    LightFrame frame{Normalize(light.localToWorld.GetAxisX()), Normalize(light.localToWorld.GetAxisY()), Normalize(light.localToWorld.GetAxisZ())};
    for (int32_t row = 0; row < header.splitRows; ++row)
        for (int32_t column = 0; column < header.splitColumns; ++column)
        {
            const int32_t s = header.splitCount;
            ShadowSplit& split = header.splits[s];
            split = ShadowSplit();
            if (IsEmptyBox(casterBox))
                DisableSplit(split);
            else
                FitDirectionalSplit(header, s, casterBox, boxRadius, frame);
            header.splitSpheres[s] = Vector4f(split.sphereCentre.x, split.sphereCentre.y, split.sphereCentre.z, split.sphereRadius * split.sphereRadius);
            ++header.splitCount;
        }
    ShadowSplitCullInput inputs[4];
    for (int32_t s = 0; s < header.splitCount; ++s)
        inputs[s] = ShadowSplitCullInput{header.splits[s].enabled, header.splits[s].sphereCentre, header.splits[s].sphereRadius, header.splits[s].splitNear,
                                         header.splits[s].splitFar};
    if (!casterBounds.empty())
        CalculateSplitCasterMasks(header.casterSplitMasks.data(), casterBounds.data(), int32_t(casterBounds.size()), inputs, header.splitCount,
                                  light.localToWorld, header.cameraShadowData, true);
    for (int32_t row = 0, s = 0; row < header.splitRows; ++row)
        for (int32_t column = 0; column < header.splitColumns; ++column, ++s)
        {
            if (!header.splits[s].enabled)
                continue;
            Matrix4x4f place = Matrix4x4f::identity;
            place.Get(0, 0) = 1.0f / float(header.splitColumns);
            place.Get(1, 1) = 1.0f / float(header.splitRows);
            place.Get(0, 3) = float(column) / float(header.splitColumns);
            place.Get(1, 3) = float(row) / float(header.splitRows);
            header.worldToShadow[s] = Multiply(place, header.splits[s].worldToShadow);
        }
}

void ProjectPoint(ShadowMapJobHeader& header, const dynamic_array<AABB>& casterBounds)
{
    const float nearPlane = std::max(std::min(header.lightRange * 0.01f, 0.1f), header.shadowNearPlane);
    for (int32_t f = 0; f < 6; ++f)
    {
        const Vector3f* rows = kCubeFaceRows[f];
        Matrix4x4f rotation;
        rotation.SetFromRowAxes(rows[0], rows[1], rows[2]);
        Matrix4x4f translation;
        translation.MakeTranslation(-header.lightPosition);
        header.cubeViews[f] = Multiply(rotation, translation);
        header.cubeFaceDirections[f] = -rows[2];
        header.cubeProjections[f].MakePerspective(90.0f, 1.0f, nearPlane, header.lightRange * 1.01f);
    }
    if (!casterBounds.empty())
        CalculateCubeFaceCasterMasks(header.casterSplitMasks.data(), casterBounds.data(), int32_t(casterBounds.size()), header.cubeViews,
                                     header.cubeProjections);
}

void ProjectSpot(ShadowMapJobHeader& header, const SharedLightData& light)
{
    Matrix4x4f flip;
    flip.MakeScale(Vector3f(1, 1, -1));
    header.spotView = Multiply(flip, light.worldToLocal);
    const float nearPlane = std::max(std::min(light.range * 0.01f, 0.1f), header.shadowNearPlane);
    header.spotProjection.MakePerspectiveCotan(light.spotCotangent, nearPlane, header.lightRange);
    header.worldToShadow[0] = Multiply(Multiply(ScaleBias(), DeviceProjection(header.spotProjection, header)), header.spotView);
}
} // namespace

bool AddShadowCasterPasses(dynamic_array<ShadowCasterEntry>& entries, dynamic_array<ShadowCasterPassItem>& passes, const RenderNode& node, int32_t nodeIndex,
                           const Shader* replacement, uint32_t replacementTagHash)
{
    const int32_t first = int32_t(passes.size());
    const RendererData& data = node.rendererData;
    for (int32_t m = 0; m < node.materialCount; ++m)
    {
        const SharedMaterialData* material = node.materials[m].sharedData;
        if (material == nullptr || material->shader == nullptr)
            continue;
        Shader* shader = material->shader;
        int32_t subShader;
        if (replacement != nullptr)
        {
            subShader = GetReplacementSubShaderIndex(*replacement, replacementTagHash, shader, material);
            if (subShader < 0)
                continue;
            shader = const_cast<Shader*>(replacement);
        }
        else
        {
            const ShaderLabShader* form = shader->GetShaderLabShader();
            if (form == nullptr || form->subShaders.empty())
                continue;
            subShader = form->activeSubShader;
        }
        int32_t passIndex = 0;
        if (shader->GetShaderLabShader() == nullptr || size_t(subShader) >= shader->GetShaderLabShader()->subShaders.size() ||
            shader->GetShadowCasterPass(subShader, passIndex) == nullptr)
            continue;
        int32_t subMesh = int32_t(data.staticBatchFirstSubMesh) + m;
        if (data.staticBatchSubMeshCount != 0 && m >= data.staticBatchSubMeshCount)
            subMesh = int32_t(data.staticBatchFirstSubMesh) + data.staticBatchSubMeshCount - 1;
        passes.push_back(ShadowCasterPassItem{subMesh, subShader, shader, material});
    }
    const int32_t end = int32_t(passes.size());
    if (end == first)
        return false;
    entries.push_back(ShadowCasterEntry{nodeIndex, first, end});
    return true;
}

void ShadowProjectionJob(void* userData)
{
    ShadowMapJobHeader& header = *static_cast<ShadowMapJobHeader*>(userData);
    const SharedLightData& light = *header.light;
    header.lightPosition = light.GetPosition();
    header.lightDirection = light.GetForward();
    header.lightRange = light.GetEffectiveRange();
    header.shadowType = light.shadows.m_Type;
    header.shadowBias = light.shadows.m_Bias;
    header.shadowNormalBias = light.shadows.m_NormalBias;
    header.shadowNearPlane = light.shadows.m_NearPlane;
    header.lightType = light.type;
    const bool directional = light.type == kLightDirectional;

    dynamic_array<AABB> casterBounds(kMemTempJobAlloc);
    MinMaxAABB inView = EmptyBox(), other = EmptyBox();
    const RenderNodeQueue& nodes = header.casterNodes;
    for (int32_t i = 0; i < nodes.nodeCount; ++i)
    {
        const RenderNode& node = nodes.nodes[size_t(i)];
        if (!AddShadowCasterPasses(header.casterEntries, header.casterPasses, node, i, header.replacementShader, header.cameraShadowData.replacementTagHash))
            continue;
        const AABB& bounds = node.transform.worldAABB;
        casterBounds.push_back(bounds);
        if (directional && IntersectAABBFrustum(bounds, header.cameraShadowData.cameraPlanes, 6))
            Grow(inView, bounds);
        else
            Grow(other, bounds);
    }
    // Casters all outside the view still get splits fitted around them.
    if (IsEmptyBox(inView))
        inView = other;
    for (int32_t i = 0; i < header.extraCasterCount; ++i)
        if (header.extraCasterBounds != nullptr)
            Grow(inView, header.extraCasterBounds[header.extraCasterIndices[i]]);

    for (Matrix4x4f& m : header.worldToShadow)
    {
        std::fill(m.m_Data, m.m_Data + 16, 0.0f);
        m[15] = 1.0f;
        if (header.reversedZ)
            m[14] = 1.0f;
    }
    if (header.casterEntries.empty() && header.extraCasterCount == 0)
        return;
    header.casterSplitMasks.resize_filled(header.casterEntries.size(), 1);
    if (directional)
        ProjectDirectional(header, inView, casterBounds, light);
    else if (light.type == kLightPoint)
        ProjectPoint(header, casterBounds);
    else
        ProjectSpot(header, light);
}
