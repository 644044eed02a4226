#include "Runtime/Camera/RenderLoops/Skybox.h"
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/IXRCameraDevice.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/RenderLoops/LightWriters.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPasses.h"
#include "Runtime/Camera/RenderLoops/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

const CubeFaceBasis kCubeFaceBasis[6] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}},
    {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

namespace
{
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int kKeywordLightProbeSH = 16, kKeywordVertexLight = 21;
constexpr int kVecWorldSpaceLightPos0 = 34, kVecLightColor0 = 35, kVecSHAr = 68;

// Corners TL, TR, BR, BL of each face, +z, -z, +x, -x, +y, -y.
const float kBoxFaces[6][4][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
};
const float kCornerUV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
const int kQuadTriangles[6] = {0, 1, 2, 0, 2, 3}; // (TL, TR, BR), (TL, BR, BL)

struct SkyboxBuffers
{
    GfxBuffer* box = nullptr;
    GfxBuffer* sphere = nullptr;
    uint32_t sphereVertexCount = 0;
    MeshVertexFormat* boxFormat = nullptr;
    MeshVertexFormat* sphereFormat = nullptr;
};
SkyboxBuffers s_Buffers;

MeshVertexFormat* GetFormat(uint8_t texCoordDimension)
{
    ChannelInfo channels[kShaderChannelCount] = {};
    channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    channels[kShaderChannelColor] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
    channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kVertexFormatFloat, texCoordDimension};
    return GetMeshVertexFormatManager().GetVertexFormat(channels);
}

GfxBuffer* MakeStaticVertexBuffer(GfxDevice& device, const void* data, uint32_t size, uint32_t stride)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = kGfxBufferTargetVertex;
    desc.stride = stride;
    desc.usage = 0;
    GfxBuffer* buffer = device.CreateBuffer(desc);
    if (buffer != nullptr)
        device.UpdateBuffer(buffer, data, size);
    return buffer;
}

void DrawTriangles(GfxDevice& device, GfxBuffer* buffer, uint32_t stride, MeshVertexFormat* format, uint32_t channels, uint32_t first,
                   uint32_t count)
{
    GfxDrawArgs draw;
    draw.topology = 0;
    draw.firstVertex = first;
    draw.vertexCount = count;
    draw.instanceCount = 1;
    device.DrawBuffers(nullptr, kGfxIndexFormat16, &buffer, &stride, 1, &draw, 1, format->GetVertexDeclaration(device, channels));
}

Vector3f Midpoint(const Vector3f& a, const Vector3f& b) { return Normalize((a + b) * 0.5f); }

// The horizon pass: triangles lying within |y| <= threshold are split in three.
void SplitHorizon(dynamic_array<Vector3f>& corners, float threshold)
{
    dynamic_array<Vector3f> out(kMemTempAlloc);
    for (size_t t = 0; t + 2 < corners.size(); t += 3)
    {
        const Vector3f v[3] = {corners[t], corners[t + 1], corners[t + 2]};
        if (std::fabs(v[0].y) > threshold || std::fabs(v[1].y) > threshold || std::fabs(v[2].y) > threshold)
        {
            out.insert(out.end(), v, v + 3);
            continue;
        }
        // The vertex opposite the edge of least change in height.
        int g = 2;
        float least = std::fabs(v[0].y - v[1].y);
        for (int e = 1; e < 3; ++e)
        {
            const float dy = std::fabs(v[e].y - v[(e + 1) % 3].y);
            if (dy < least)
            {
                least = dy;
                g = (e + 2) % 3;
            }
        }
        const Vector3f& top = v[g];
        const Vector3f& a = v[(g + 1) % 3];
        const Vector3f& b = v[(g + 2) % 3];
        const Vector3f s = Midpoint(top, a), r = Midpoint(top, b);
        const Vector3f ra = r - a, sb = s - b;
        const Vector3f split[9] = {top, s, r, s, a, b, r, s, b};
        const Vector3f other[9] = {top, s, r, r, s, a, r, a, b};
        const Vector3f* chosen = Dot(ra, ra) > Dot(sb, sb) ? split : other;
        out.insert(out.end(), chosen, chosen + 9);
    }
    corners.swap(out);
}

void EnsureBoxBuffer(GfxDevice& device)
{
    if (s_Buffers.box != nullptr)
        return;
    dynamic_array<uint8_t> vertices(kMemTempAlloc);
    Skybox::GenerateBoxVertices(vertices);
    s_Buffers.box = MakeStaticVertexBuffer(device, vertices.data(), uint32_t(vertices.size()), Skybox::kBoxVertexSize);
    s_Buffers.boxFormat = GetFormat(2);
}

void EnsureSphereBuffer(GfxDevice& device)
{
    if (s_Buffers.sphere != nullptr)
        return;
    dynamic_array<Vector3f> corners(kMemTempAlloc);
    Skybox::GenerateSphereCorners(corners);
    dynamic_array<uint8_t> vertices(kMemTempAlloc);
    vertices.resize_uninitialized(corners.size() * Skybox::kSphereVertexSize);
    for (size_t i = 0; i < corners.size(); ++i)
    {
        uint8_t* v = vertices.data() + i * Skybox::kSphereVertexSize;
        std::memcpy(v, &corners[i], 12);
        std::memcpy(v + 12, &kWhite, 4);
        std::memcpy(v + 16, &corners[i], 12);
    }
    s_Buffers.sphere = MakeStaticVertexBuffer(device, vertices.data(), uint32_t(vertices.size()), Skybox::kSphereVertexSize);
    s_Buffers.sphereVertexCount = uint32_t(corners.size());
    s_Buffers.sphereFormat = GetFormat(3);
}

// The material's active sub-shader and its index; null when the shader has none.
const ShaderLabSubShader* ActiveSubShader(Material& material, int& index)
{
    Shader* shader = material.GetShader();
    const ShaderLabShader* form = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    if (form == nullptr || form->activeSubShader < 0 || size_t(form->activeSubShader) >= form->subShaders.size())
        return nullptr;
    index = form->activeSubShader;
    return form->subShaders[size_t(index)];
}

// The far plane at infinity: the depth row of the projection replaced.
void MakeInfiniteFar(Matrix4x4f& p, float zNear)
{
    const float e = 1e-6f * GetGraphicsCaps().infiniteProjectionEpsilonScale;
    p.Get(2, 2) = e - 1.0f;
    p.Get(3, 2) = -1.0f;
    p.Get(2, 3) = zNear * (e - 2.0f);
}

void DrawCameraSkybox(Camera& camera, Object& material)
{
    Skybox::Draw(static_cast<Material*>(&material), camera);
}

void ReleaseAtShutdown() { Skybox::ReleaseBuffers(); }

RuntimeInitCleanupNode s_SkyboxNode;
void InstallSkybox(void*)
{
    GetRenderLoopPasses().drawSkybox = &DrawCameraSkybox;
    GlobalCallbacks::Get().afterCleanupAllObjects.Register(&ReleaseAtShutdown);
}
void UninstallSkybox(void*)
{
    GlobalCallbacks::Get().afterCleanupAllObjects.Unregister(&ReleaseAtShutdown);
    ClearOwnEntry(GetRenderLoopPasses().drawSkybox, &DrawCameraSkybox);
}
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_SkyboxNode, InstallSkybox, UninstallSkybox, 0, nullptr);

void Skybox::GenerateBoxVertices(dynamic_array<uint8_t>& out)
{
    out.resize_uninitialized(36 * kBoxVertexSize);
    uint8_t* v = out.data();
    for (int face = 0; face < 6; ++face)
        for (int corner : kQuadTriangles)
        {
            std::memcpy(v, kBoxFaces[face][corner], 12);
            std::memcpy(v + 12, &kWhite, 4);
            std::memcpy(v + 16, kCornerUV[corner], 8);
            v += kBoxVertexSize;
        }
}

void Skybox::GenerateSphereCorners(dynamic_array<Vector3f>& out)
{
    const Vector3f up(0, 1, 0), down(0, -1, 0), px(1, 0, 0), nx(-1, 0, 0), pz(0, 0, 1), nz(0, 0, -1);
    const Vector3f octahedron[24] = {up, nz, px, up, px, pz, up, pz, nx, up, nx, nz, down, px, nz, down, pz, px, down, nx, pz, down, nz, nx};
    out.assign(octahedron, octahedron + 24);
    for (int pass = 0; pass < 3; ++pass)
    {
        dynamic_array<Vector3f> next(kMemTempAlloc);
        for (size_t t = 0; t + 2 < out.size(); t += 3)
        {
            const Vector3f a = out[t], b = out[t + 1], c = out[t + 2];
            const Vector3f ab = Midpoint(a, b), bc = Midpoint(b, c), ac = Midpoint(a, c);
            const Vector3f split[12] = {a, ab, ac, ab, b, bc, bc, ac, ab, c, ac, bc};
            next.insert(next.end(), split, split + 12);
        }
        out.swap(next);
    }
    SplitHorizon(out, 0.5f);
    SplitHorizon(out, 0.25f);
}

void Skybox::SetSunParameters(Camera& camera, GfxDevice& device)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    Light* sun = settings != nullptr ? settings->FindSun(camera.GetOwningSceneCullingMask()) : nullptr;
    Vector4f color(0, 0, 0, 0), direction(0, 0, -1, 0);
    if (sun != nullptr)
    {
        // No reflection probe renders here, so the sun always shows its colour.
        color = sun->GetLightData().renderValues.color;
        Transform* transform = sun->GetGameObjectPtr() != nullptr ? sun->GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
        const Vector3f d = transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, -1)) : Vector3f(0, 0, -1);
        direction = Vector4f(d.x, d.y, d.z, 0.0f);
    }
    SetSunVectors(device, direction, color);
    BuiltinParamValues& builtins = device.GetBuiltinParamValues();
    for (int i = 0; i < SphericalHarmonicsL2::kShaderConstantCount; ++i)
        builtins.vectors[kVecSHAr + i] = Vector4f(0, 0, 0, 0);
    ShaderStateContext& context = GetRenderPassContext();
    WriteVertexLitLights(0, nullptr, context);
    context.keywords.Disable(kKeywordVertexLight);
    context.keywords.Disable(kKeywordLightProbeSH);
}

void Skybox::SetSunVectors(GfxDevice& device, const Vector4f& direction, const Vector4f& color)
{
    BuiltinParamValues& builtins = device.GetBuiltinParamValues();
    builtins.vectors[kVecWorldSpaceLightPos0] = direction;
    builtins.vectors[kVecLightColor0] = color;
    builtins.changed = 1;
}

bool Skybox::IsSixSided(Material& material)
{
    int subShader = 0;
    const ShaderLabSubShader* sub = ActiveSubShader(material, subShader);
    return sub != nullptr && sub->passes.size() == 6;
}

void Skybox::DrawSixSidedFace(Material& material, int face)
{
    GfxDevice& device = GetGfxDevice();
    EnsureBoxBuffer(device);
    int subShader = 0;
    const ShaderLabSubShader* sub = ActiveSubShader(material, subShader);
    if (s_Buffers.box == nullptr || sub == nullptr || face < 0 || face >= int(sub->passes.size()))
        return;
    const uint32_t channels = material.SetPass(face, GetRenderPassContext(), subShader);
    if (channels == 0xFFFFFFFFu)
        return;
    DrawTriangles(device, s_Buffers.box, kBoxVertexSize, s_Buffers.boxFormat, channels, uint32_t(face) * 6, 6);
}

void Skybox::DrawSphere(Material& material)
{
    GfxDevice& device = GetGfxDevice();
    EnsureSphereBuffer(device);
    int subShader = 0;
    const ShaderLabSubShader* sub = ActiveSubShader(material, subShader);
    if (s_Buffers.sphere == nullptr || sub == nullptr)
        return;
    for (size_t pass = 0; pass < sub->passes.size(); ++pass)
    {
        const int32_t mode = sub->passes[pass]->passType;
        if (mode != kLightModeAlways && mode != kLightModeVertex && mode != kLightModeForwardBase)
            continue;
        const uint32_t channels = material.SetPass(int(pass), GetRenderPassContext(), subShader);
        if (channels == 0xFFFFFFFFu)
            continue;
        DrawTriangles(device, s_Buffers.sphere, kSphereVertexSize, s_Buffers.sphereFormat, channels, 0, s_Buffers.sphereVertexCount);
    }
}

void Skybox::Draw(Material* material, Camera& camera)
{
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    GfxMatricesScope matrices(device);
    GfxStereoGlobalsScope stereoGlobals(device);

    const float far = camera.GetFar();
    IXRCameraDevice* xr = gXRCameraDevice.Get();
    const bool xrStereo = camera.IsStereoEnabled() && xr != nullptr && xr->RendersStereo(camera);
    const float scale = xrStereo ? far * 0.99f * 0.57735026f : far * 10.0f;
    Transform* transform = camera.GetCameraTransform();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    Matrix4x4f world;
    world.MakeScale(Vector3f(scale, scale, scale));
    world.Get(0, 3) = position.x;
    world.Get(1, 3) = position.y;
    world.Get(2, 3) = position.z;
    device.SetWorldMatrix(world);

    if (!xrStereo)
    {
        const float zNear = camera.GetNear() * 0.01f;
        if (device.GetSinglePassStereo() != 0)
            for (int32_t eye = kStereoEyeLeft; eye <= kStereoEyeRight; ++eye)
            {
                Matrix4x4f p = camera.GetOrthographic() ? Matrix4x4f::identity : camera.GetStereoProjectionWithNear(eye, zNear);
                MakeInfiniteFar(p, zNear);
                device.SetStereoMatrix(eye, kStereoMatrixProjection, p);
                device.UpdateStereoViewProjection(eye);
            }
        else
        {
            Matrix4x4f p = camera.GetOrthographic() ? Matrix4x4f::identity : camera.GetNonJitteredProjectionWithNear(zNear);
            MakeInfiniteFar(p, zNear);
            device.SetProjectionMatrix(p);
            // Shaders read the combined matrix, which a new projection alone leaves as it was.
            device.UpdateViewProjectionMatrix();
        }
    }

    SetSunParameters(camera, device);
    // No parsed shader here marks a box that is not six-sided: six passes are the six faces.
    if (IsSixSided(*material))
        for (int face = 0; face < 6; ++face)
            DrawSixSidedFace(*material, face);
    else
        DrawSphere(*material);
}

void Skybox::ReleaseBuffers()
{
    if (GfxDevice* device = GetUncheckedGfxDevice())
    {
        if (s_Buffers.box != nullptr)
            device->DeleteBuffer(s_Buffers.box);
        if (s_Buffers.sphere != nullptr)
            device->DeleteBuffer(s_Buffers.sphere);
    }
    s_Buffers = SkyboxBuffers();
}
