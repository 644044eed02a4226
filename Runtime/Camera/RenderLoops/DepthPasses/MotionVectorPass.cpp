#include "Runtime/Camera/RenderLoops/DepthPasses/MotionVectorPass.h"
#include "Runtime/Camera/RenderLoops/ScreenRectQuad.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ICameraTargets.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/PerObjectShadingState.h"
#include "Runtime/Camera/RenderLoops/RenderObjectSort.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Shaders/Base/PropertyIdsOfRun.h"

namespace
{
enum : int32_t
{
    kMotionVectorTemporary = 15,
    kMotionVectorColorFormat = 13, // two 16-bit float channels
    kMotionVectorGraphicsFormat = 46,
    kDepth24 = 2,
    kMinItemsPerJob = 128,
};

struct MotionNames
{
    FastPropertyName hasLastPositionData, forceNoMotion, previousM, previousVP, nonJitteredVP, stereoPreviousVP, stereoNonJitteredVP, depthBias;
    FastTexturePropertyName texture;
};

const MotionNames& Names()
{
    static PropertyIdsOfRun<MotionNames> names;
    return names.Get([] {
        return MotionNames{ResolveFastPropertyName("_HasLastPositionData"),
                           ResolveFastPropertyName("_ForceNoMotion"),
                           ResolveFastPropertyName("_PreviousM"),
                           ResolveFastPropertyName("_PreviousVP"),
                           ResolveFastPropertyName("_NonJitteredVP"),
                           ResolveFastPropertyName("_StereoPreviousVP"),
                           ResolveFastPropertyName("_StereoNonJitteredVP"),
                           ResolveFastPropertyName("_MotionVectorDepthBias"),
                           FastTexturePropertyName(ResolveFastPropertyName("_CameraMotionVectorsTexture"))};
    });
}

PPtr<Material> s_Material;

const BuiltinShaderSettings* MotionVectorSetting()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? &settings->GetBuiltinShaderSetting(kBuiltinShaderMotionVectors) : nullptr;
}

Shader* MotionVectorShader()
{
    const BuiltinShaderSettings* setting = MotionVectorSetting();
    if (setting == nullptr || setting->m_Mode == 0 || setting->m_Shader == 0)
        return nullptr;
    return dynamic_cast<Shader*>(Object::IDToPointer(setting->m_Shader));
}

int32_t ActivePassCount(const ShaderLabShader* form)
{
    if (form == nullptr || form->subShaders.empty())
        return 0;
    return int32_t(form->subShaders[size_t(std::max(form->activeSubShader, 0))]->passes.size());
}

// The first pass of the active sub-shader with the motion-vector light mode, -1 when none.
int32_t FindMotionPass(const Shader* shader)
{
    const ShaderLabShader* form = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    if (form == nullptr || form->subShaders.empty())
        return -1;
    const ShaderLabSubShader& sub = *form->subShaders[size_t(std::max(form->activeSubShader, 0))];
    for (size_t p = 0; p < sub.passes.size(); ++p)
        if (sub.passes[p]->passType == kLightModeMotionVectors)
            return int32_t(p);
    return -1;
}

ShaderLabPass* ActivePass(const Shader* shader, int32_t pass)
{
    const ShaderLabShader* form = shader->GetShaderLabShader();
    return form->subShaders[size_t(std::max(form->activeSubShader, 0))]->passes[size_t(pass)];
}

uint32_t TopByte(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits >> 24;
}

struct CameraMotionMatrices
{
    Matrix4x4f previous, current;
    Matrix4x4f stereoPrevious[2], stereoCurrent[2];
    bool singlePass = false;
};

CameraMotionMatrices GatherCameraMatrices(Camera& camera)
{
    CameraMotionMatrices m;
    m.singlePass = GetGfxDevice().GetSinglePassStereo() != 0;
    if (m.singlePass)
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            m.stereoPrevious[eye] = camera.GetPreviousViewProjection(eye);
            m.stereoCurrent[eye] = GetNonJitteredViewProjection(camera, eye);
        }
    m.previous = camera.GetPreviousViewProjection(kCameraEyeNone);
    m.current = GetNonJitteredViewProjection(camera, kCameraEyeNone);
    return m;
}

void SetSheetMatrices(ShaderPropertySheet& sheet, const CameraMotionMatrices& m, const Matrix4x4f& previous, const Matrix4x4f& current)
{
    const MotionNames& names = Names();
    if (m.singlePass)
    {
        sheet.SetArrayProperty(names.stereoNonJitteredVP, kShaderPropMatrix, m.stereoCurrent, 2);
        sheet.SetArrayProperty(names.stereoPreviousVP, kShaderPropMatrix, m.stereoPrevious, 2);
    }
    else
    {
        sheet.SetMatrix(names.nonJitteredVP, current, 0);
        sheet.SetMatrix(names.previousVP, previous, 0);
    }
}

struct MotionSortJob
{
    MotionVectorRenderLoop* loop;
};

void SortMotionItems(void* userData)
{
    MotionSortJob* job = static_cast<MotionSortJob*>(userData);
    MotionVectorRenderLoop& loop = *job->loop;
    IntroSort(loop.items.begin(), loop.items.end(),
              [&loop](const MotionVectorItem& a, const MotionVectorItem& b) { return MotionVectorItemLess(*loop.context, loop.objects, a, b); });
    VX_DELETE(job, kMemTempJobAlloc);
}

void RunMotionDrawJobs(MotionVectorRenderLoop& loop, JobFence& sortFence)
{
    const int32_t n = int32_t(loop.items.size());
    const int32_t workers = std::max(GetJobQueueThreadCount(), 1);
    const int32_t per = std::max(n / workers + 1, int32_t(kMinItemsPerJob));
    dynamic_array<MotionVectorRenderLoopScratch*> scratches(kMemTempAlloc);
    dynamic_array<GfxDeviceAsyncCommandArgScratch*> bases(kMemTempAlloc);
    int32_t first = 0;
    do
    {
        MotionVectorRenderLoopScratch* scratch =
            VX_NEW(MotionVectorRenderLoopScratch, kMemTempJobAlloc, kMemTempJobAlloc, GetRenderPassContext(), loop.context);
        scratch->firstItem = first;
        scratch->endItem = std::min(n, first + per);
        first = scratch->endItem;
        scratches.push_back(scratch);
        bases.push_back(scratch);
    } while (first < n);
    GetGfxDevice().ExecuteRenderJobs(int32_t(bases.size()), &MotionVectorDrawJob, bases.data(), &loop, &sortFence);
    if (sortFence.HasGroup())
        SyncJobFence(sortFence);
    ClearJobFence(sortFence);
    for (MotionVectorRenderLoopScratch* s : scratches)
        s->Release();
}
} // namespace

MotionVectorRenderLoop::MotionVectorRenderLoop(RenderLoopContext& c, SharedMaterialData& material)
    : GfxDeviceAsyncCommand::Arg(kMemTempJobAlloc), context(&c), cameraMaterialData(&material)
{
    context->AddRef();
    cameraMaterialData->AddRef();
}

MotionVectorRenderLoop::~MotionVectorRenderLoop()
{
    cameraMaterialData->Release();
    context->Release();
}

bool SupportsMotionVectors()
{
    Shader* shader = MotionVectorShader();
    if (shader == nullptr || shader->GetShaderLabShader() == nullptr || !shader->IsSupported())
        return false;
    return GetGraphicsCaps().IsFormatSupported(GraphicsFormat(kMotionVectorGraphicsFormat), kUsageRender, 0);
}

Matrix4x4f GetNonJitteredViewProjection(Camera& camera, int32_t eye)
{
    // No XR device here: both eyes see through the camera's own matrices.
    (void)eye;
    Matrix4x4f projection = camera.GetNonJitteredProjectionMatrix();
    GfxDevice& device = GetGfxDevice();
    device.CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().usesOpenGLClipSpace, device.GetInvertProjectionMatrix());
    projection.MultiplyInPlace(camera.GetWorldToCameraMatrix());
    return projection;
}

bool WantsMotionVectorItem(const RenderNode& node, int32_t transformUpdateFrame, bool shaderHasMotionPass)
{
    const uint32_t flags = node.rendererData.flags;
    const uint32_t mode = (flags & kRendererMotionVectorMask) >> kRendererMotionVectorShift;
    if (mode == kMotionVectorsCamera)
        return false;
    if ((flags & kRendererKeepsLastPositions) != 0)
        return true;
    if (node.transform.frameStamp == uint32_t(transformUpdateFrame))
        for (int32_t i = 0; i < 16; ++i)
            if (std::fabs(node.transform.worldMatrix[i] - node.transform.prevWorldMatrix[i]) > kMovedEpsilon)
                return true;
    return shaderHasMotionPass || mode == kMotionVectorsForceNone;
}

bool MotionVectorItemLess(const RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, const MotionVectorItem& a,
                          const MotionVectorItem& b)
{
    const RenderObjectData& ra = objects[size_t(a.objectIndex)];
    const RenderObjectData& rb = objects[size_t(b.objectIndex)];
    if (ra.sortingKey != rb.sortingKey)
        return ra.sortingKey < rb.sortingKey;
    if (ra.renderQueue != rb.renderQueue)
        return ra.renderQueue < rb.renderQueue;
    if (TopByte(ra.sortDistance) != TopByte(rb.sortDistance))
        return TopByte(ra.sortDistance) < TopByte(rb.sortDistance);
    if (ra.instancingKey != rb.instancingKey)
        return ra.instancingKey > rb.instancingKey;
    if (ra.sortDistance != rb.sortDistance)
        return ra.sortDistance > rb.sortDistance;
    const uint16_t wa = uint16_t(context.nodes->nodes[size_t(ra.nodeIndex)].secondTypeValue);
    const uint16_t wb = uint16_t(context.nodes->nodes[size_t(rb.nodeIndex)].secondTypeValue);
    if (wa != wb)
        return wa > wb;
    return a.objectIndex < b.objectIndex;
}

MotionVectorSetup PrepareMotionVectors(const RenderLoopContext& context)
{
    MotionVectorSetup setup;
    const int32_t mode = context.cameraState.m_DepthTextureMode;
    if ((mode & kDepthTextureDepth) == 0 || (mode & kDepthTextureMotionVectors) == 0 || !SupportsMotionVectors())
        return setup;
    Shader* shader = MotionVectorShader();
    if (ActivePassCount(shader->GetShaderLabShader()) < 3)
        return setup;
    const int32_t pass = FindMotionPass(shader);
    if (pass < 0)
        return setup;
    MotionVectorSetting()->GetMaterial(s_Material, 3);
    Material* material = s_Material.Get();
    if (material == nullptr || material->GetPassCount() < 3)
        return setup;
    setup.shader = shader;
    setup.material = material;
    setup.cameraPass = pass;
    return setup;
}

void RenderMotionVectors(RenderLoopContext& context)
{
    const MotionVectorSetup setup = PrepareMotionVectors(context);
    RenderManager* manager = GetRenderManagerPtr();
    CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
    if (setup.material == nullptr || stack == nullptr || context.camera == nullptr)
        return;
    Camera& camera = *context.camera;
    Shader* shader = setup.shader;
    Material* material = setup.material;
    const int32_t cameraPass = setup.cameraPass;
    SharedMaterialData* materialData = material->AcquireSharedMaterialData();
    if (materialData == nullptr)
        return;
    const CameraMotionMatrices matrices = GatherCameraMatrices(camera);

    // The texture keeps a depth of its own when the camera's target has none to share.
    ICameraTargets* targets = GetCameraTargets();
    Object* targetTexture = camera.GetTargetTexture();
    const bool ownDepth = targetTexture == nullptr || (targets != nullptr && targets->GetSampleCount(*targetTexture) >= 2);
    RenderTexture* texture = dynamic_cast<RenderTexture*>(
        CreateBuiltinTemporary(*stack, kMotionVectorTemporary, -1, -1, ownDepth ? kDepth24 : 0, kMotionVectorColorFormat, 1, 0, 1));
    if (texture == nullptr)
    {
        materialData->Release();
        return;
    }
    if (!texture->IsCreated())
        texture->Create();
    Object* current = camera.GetCurrentTarget();
    const bool internalTarget = current != nullptr && current != targetTexture;
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceBase* cameraDepth = current != nullptr && targets != nullptr ? targets->GetDepthSurface(*current) : device.GetBackBufferDepthSurface();
    RenderSurfaceBase* depth = internalTarget ? cameraDepth : (ownDepth ? texture->GetDepthSurface() : cameraDepth);
    RenderSurfaceBase* color = texture->GetColorSurface();
    SetActiveRenderTextureMRT(1, &color, depth, &texture, 0, -1, 0, 0);

    ShaderStateContext& passContext = GetRenderPassContext();
    {
        GfxViewProjectionScope saved(device);
        SetFullScreenOrthoMatrices(device, 0.0f, camera.GetFar());
        const MotionNames& names = Names();
        if (matrices.singlePass)
        {
            material->SetMatrixArray(names.stereoPreviousVP, matrices.stereoPrevious, 2);
            material->SetMatrixArray(names.stereoNonJitteredVP, matrices.stereoCurrent, 2);
        }
        else
        {
            material->SetMatrix(names.previousVP, matrices.previous);
            material->SetMatrix(names.nonJitteredVP, matrices.current);
        }
        const ShaderLabShader* form = shader->GetShaderLabShader();
        material->SetPass(ownDepth ? 2 : 1, passContext, std::max(form->activeSubShader, 0));
        device.SetWorldMatrix(Matrix4x4f::identity);
        DrawScreenRectQuad(device, camera, 0, Rectf{0.0f, 0.0f, 1.0f, 1.0f}, camera.GetNear());
    }

    MotionVectorRenderLoop* loop = VX_NEW(MotionVectorRenderLoop, kMemTempJobAlloc, context, *materialData);
    materialData->Release();
    loop->objects = context.opaqueObjects;
    loop->items.reserve(loop->objects.size());
    const RenderNodeQueue& queue = *context.nodes;
    for (size_t i = 0; i < loop->objects.size(); ++i)
    {
        const RenderObjectData& object = loop->objects[i];
        const RenderNode& node = queue.nodes[size_t(object.nodeIndex)];
        const int32_t ownPass = FindMotionPass(object.shader);
        if (!WantsMotionVectorItem(node, context.transformUpdateFrame, ownPass >= 0))
            continue;
        MotionVectorItem item;
        if (ownPass >= 0)
        {
            item.material = node.materials[object.materialIndex >> 1].sharedData;
            item.shader = object.shader;
            item.pass = ActivePass(object.shader, ownPass);
            item.passIndex = ownPass;
        }
        else
        {
            item.material = loop->cameraMaterialData;
            item.shader = shader;
            item.pass = ActivePass(shader, cameraPass);
            item.passIndex = cameraPass;
        }
        item.objectIndex = int32_t(i);
        item.previousViewProjection = matrices.previous;
        item.previousModel = node.transform.prevWorldMatrix;
        item.nonJitteredViewProjection = matrices.current;
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            item.stereoPreviousViewProjection[eye] = matrices.stereoPrevious[eye];
            item.stereoNonJitteredViewProjection[eye] = matrices.stereoCurrent[eye];
        }
        loop->items.push_back(item);
    }
    JobFence sortFence;
    MotionSortJob* job = VX_NEW(MotionSortJob, kMemTempJobAlloc);
    job->loop = loop;
    ScheduleJob(sortFence, &SortMotionItems, job);
    RunMotionDrawJobs(*loop, sortFence);
    loop->Release();

    if (internalTarget)
    {
        RenderSurfaceBase* back = targets != nullptr ? targets->GetColorSurface(*current) : device.GetBackBufferColorSurface();
        RenderTexture* currentTexture = dynamic_cast<RenderTexture*>(current);
        SetActiveRenderTextureMRT(1, &back, cameraDepth, &currentTexture, 0, -1, 0, 0);
    }
    else
        camera.SetActiveTargetAndViewport();
    passContext.properties.SetTexture(Names().texture, texture);
    if (matrices.singlePass)
        for (int32_t eye = 0; eye < 2; ++eye)
            camera.SetPreviousViewProjection(eye, matrices.stereoCurrent[eye]);
    else
        camera.SetPreviousViewProjection(kCameraEyeNone, matrices.current);
}

void MotionVectorDrawJob(GfxDeviceAsyncCommandArgScratch* base, const void* argument)
{
    MotionVectorRenderLoopScratch& scratch = *static_cast<MotionVectorRenderLoopScratch*>(base);
    const MotionVectorRenderLoop& loop = *static_cast<const MotionVectorRenderLoop*>(argument);
    RenderNodeQueue& queue = *loop.context->nodes;
    ShaderStateContext& passContext = scratch.passContext;
    GfxDevice& device = GetGfxDevice();
    BatchRenderer batch;
    batch.Init(scratch.properties, queue, false, false, false);
    BuiltinParamValues& builtins = device.GetBuiltinParamValues();
    LODFadeState lodFade;
    ResetLODFade(lodFade, &batch, builtins);
    const BuildSettings* build = GetBuildSettingsPtr();
    const float depthBias = build == nullptr || build->enableDynamicBatching ? -0.001f : 0.0f;
    const MotionNames& names = Names();
    CameraMotionMatrices stereo;
    stereo.singlePass = device.GetSinglePassStereo() != 0;
    for (int32_t i = scratch.firstItem; i < scratch.endItem; ++i)
    {
        const MotionVectorItem& item = loop.items[size_t(i)];
        const RenderObjectData& object = loop.objects[size_t(item.objectIndex)];
        const RenderNode& node = queue.nodes[size_t(object.nodeIndex)];
        batch.FlushAll();
        ApplyLODFade(lodFade, node.lodFade);
        SetLODCrossFadeKeyword(passContext, node.lodFade > 0.0f);
        SetWorldTransformSign(device, (node.transform.transformType & kOddNegativeScaleTransform) != 0);
        const uint32_t mode = (node.rendererData.flags & kRendererMotionVectorMask) >> kRendererMotionVectorShift;
        ShaderPropertySheet& sheet = batch.GetProperties();
        sheet.SetFloat(names.hasLastPositionData, 0, (node.rendererData.flags & kRendererKeepsLastPositions) != 0 ? 1.0f : 0.0f);
        sheet.SetFloat(names.forceNoMotion, 0, mode == kMotionVectorsForceNone ? 1.0f : 0.0f);
        sheet.SetFloat(names.depthBias, 0, depthBias);
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            stereo.stereoPrevious[eye] = item.stereoPreviousViewProjection[eye];
            stereo.stereoCurrent[eye] = item.stereoNonJitteredViewProjection[eye];
        }
        SetSheetMatrices(sheet, stereo, item.previousViewProjection, item.nonJitteredViewProjection);
        sheet.SetMatrix(names.previousM, item.previousModel, 0);
        batch.MarkPropertiesPending();
        batch.ApplyPassAndDrawSingle(passContext, BatchPassKey{item.material, item.shader, item.pass, item.passIndex}, object.nodeIndex, object.subMeshIndex,
                                     false);
    }
    batch.FlushAll();
}

void ResetMotionVectorMaterial() { s_Material = PPtr<Material>(); }
