#pragma once
// ScriptableRenderContext: what a render pipeline's managed code works through while the engine
// hands it one list of cameras. It owns, for that one call, the scratch pages, the references on
// the command buffers the pipeline executes, the cull results it makes and the temporary render
// textures it asks for by name; all of it goes when the context is destroyed.
#include <cstdint>
#include "Runtime/Camera/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Utilities/DynamicArray.h"

class Camera;
class Material;
struct CullResults;

// A script-requested render passes its own callback along; the camera loops pass none.
typedef void ScriptableRenderPipelineCallback(void* data);

class ScriptableRenderContext
{
public:
    ScriptableRenderContext();
    ~ScriptableRenderContext();
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    // Hands the cameras to the pipeline's managed code, then drops their one-frame renderers.
    static void RenderCameras(ScriptableRenderContext& context, const dynamic_array<Camera*>& cameras, ScriptableRenderPipelineCallback* callback,
                              void* callbackData);

    // Takes a reference, dropped when the context goes.
    void HoldCommandBuffer(RenderingCommandBuffer* buffer);
    // Cull results that live as long as the context.
    CullResults* NewCullResults();
    TempTargetPairs& GetTempTargets() { return m_TempTargets; }
    PageAllocationCursor& GetCursor() { return m_Cursor; }
    PageAllocator& GetPageAllocator() { return m_Pages; }
    ScriptableRenderPipelineCallback* GetCallback() const { return m_Callback; }
    void* GetCallbackData() const { return m_CallbackData; }
    const dynamic_array<RenderingCommandBuffer*>& GetCommandBuffers() const { return m_CommandBuffers; }
    const dynamic_array<CullResults*>& GetCullResults() const { return m_CullResults; }

    // Made from "Hidden/BlitCopyWithDepth" by the first context that finds the shader.
    static Material* GetBlitWithDepthMaterial();
    // Forgets the process-wide material (at shut-down; tests).
    static void ResetBlitWithDepthMaterial();

    // Scratch the pipeline's work fills; its array goes with the record.
    struct ScratchRecord
    {
        void* owner = nullptr;
        dynamic_array<void*> items{kMemTempAlloc};
    };

private:
    PageAllocator m_Pages;
    PageAllocationCursor m_Cursor;
    dynamic_array<void*> m_Scratch{kMemDynamicArray};
    TempTargetPairs m_TempTargets{kMemTempAlloc};
    ScriptableRenderPipelineCallback* m_Callback = nullptr;
    void* m_CallbackData = nullptr;
    [[maybe_unused]] uint8_t m_Flags[2] = {0, 0}; // kept for the record's layout; nothing reads them yet
    dynamic_array<void*> m_ScratchItems{kMemTempAlloc};
    dynamic_array<ScratchRecord> m_ScratchRecords{kMemTempAlloc};
    dynamic_array<RenderingCommandBuffer*> m_CommandBuffers{kMemTempAlloc};
    dynamic_array<CullResults*> m_CullResults{kMemTempJobAlloc};
    dynamic_array<void*> m_ScratchTail{kMemTempAlloc};
    [[maybe_unused]] void* m_ScratchWords[2] = {nullptr, nullptr};
};

// Reusable scratch records that outlive every context: made lazily, emptied and freed at
// shut-down by the start-up node that registers them.
struct PooledScratchRecord;
class LockFreeStack;
LockFreeStack& GetScriptableRenderScratchPool();
void PushScriptableRenderScratchRecord(LockFreeStack& pool);
void DestroyScriptableRenderScratchPool();

// Each camera's own list of one-frame renderers is emptied; all of them once per frame.
void ReleaseCameraIntermediateRenderers(const dynamic_array<Camera*>& cameras);
void ReleaseAllCameraIntermediateRenderers();
