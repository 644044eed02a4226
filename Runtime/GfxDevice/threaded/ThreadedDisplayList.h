#pragma once
// Display lists of the device client: the commands of one BeginRecording/EndRecording span,
// kept and played again by a single command, with the values that differ per call (those
// the recording took from outside the material) written in again at each play.
#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/DynamicArray.h"

class GfxDeviceClient;
class ShaderPropertySheet;
class ThreadedStreamBuffer;
struct BuiltinValueView;

// What a caller keeps of a recording. Counted: each play in flight holds a reference too.
class GfxDisplayList
{
public:
    explicit GfxDisplayList(MemLabelId label) : m_Label(label) {}
    virtual ~GfxDisplayList() = default;
    GfxDisplayList(const GfxDisplayList&) = delete;
    GfxDisplayList& operator=(const GfxDisplayList&) = delete;

    // Plays the list once with these per-call values.
    virtual void Call(const ShaderPropertySheet* values) = 0;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys the list, on whichever thread drops it.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

private:
    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount{1};
};

// The client's state for one stream it writes to: the render-thread stream (0) or the
// recording (1).
struct ClientStreamContext
{
    ThreadedStreamBuffer* stream = nullptr;
    GfxValuePatchLists patches;
    // Set by work that must happen exactly once; such a recording is not kept.
    uint8_t notReusable = 0;
    uint8_t shadersSet = 0;
    uint8_t stageActive[6] = {};
    int32_t stencilRef = 0;

    // Clears the flags, stages, stencil reference and patches, and rewinds a recording.
    void Reset();
};

class ThreadedDisplayList final : public GfxDisplayList
{
public:
    // A copy of what the context recorded (ending with ReturnFromList) and its patches.
    ThreadedDisplayList(GfxDeviceClient& client, const ClientStreamContext& context);

    void Call(const ShaderPropertySheet* values) override;

    // Writes the per-call values of every patch into the stream, one block per kind.
    void WritePatchValues(ThreadedStreamBuffer& stream, const ShaderPropertySheet* values, const BuiltinValueView& builtins) const;
    // The render thread's side: the blocks read back into the recorded bytes.
    void ReadPatchValues(ThreadedStreamBuffer& stream);

    const uint8_t* GetBytes() const { return m_Bytes.data(); }
    uint32_t GetSize() const { return uint32_t(m_Bytes.size()); }
    const GfxValuePatchLists& GetPatches() const { return m_Patches; }
    bool HasShadersSet() const { return m_ShadersSet != 0; }

    // Block bytes of one kind of patch in the stream.
    static uint32_t BlockSize(const GfxValuePatchLists& patches, int32_t kind);

private:
    GfxDeviceClient& m_Client;
    dynamic_array<uint8_t> m_Bytes{kMemDynamicArray};
    GfxValuePatchLists m_Patches;
    uint8_t m_ShadersSet = 0;
    uint8_t m_StageActive[6] = {};
    int32_t m_StencilRef = 0;
};

// The value a patch takes for one call: from the built-ins when its name is one, else looked
// up by name in the per-call sheet; what neither holds is 0, (0,0,0,0), the identity, an
// empty texture binding or buffer 0. Writes the patch's whole element count at `out`.
void ComputePatchValue(int32_t kind, const GfxValuePatch& patch, const ShaderPropertySheet* values, const BuiltinValueView& builtins, uint8_t* out);
