#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/ShaderPropertyLookup.h"
#include "Runtime/Shaders/Base/TextureQueries.h"

namespace
{
constexpr uint32_t kElementBytes[kPatchKindCount] = {4, 16, 64, 16, 4};

uint32_t PatchBytes(int32_t kind, const GfxValuePatch& patch)
{
    const uint32_t count = patch.declaredCount > 0 ? patch.declaredCount : 1u;
    return kind <= kPatchMatrices ? count * kElementBytes[kind] : kElementBytes[kind];
}

typedef PropertyValueLookup ValueLookupFunc(const ShaderPropertySheet*, const ShaderPropertySheet*, const BuiltinValueView*, int32_t);
ValueLookupFunc* const kLookups[3] = {&LookupFloatValue, &LookupVectorValue, &LookupMatrixValue};
} // namespace

void GfxDisplayList::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VX_DELETE(this, m_Label);
}

void ClientStreamContext::Reset()
{
    notReusable = 0;
    shadersSet = 0;
    std::fill(std::begin(stageActive), std::end(stageActive), 0);
    stencilRef = 0;
    for (int32_t kind = 0; kind < kPatchKindCount; ++kind)
    {
        patches.lists[kind].clear();
        patches.totals[kind] = 0;
    }
    if (stream != nullptr && stream->GetMode() == ThreadedStreamBuffer::kModeGrowable)
        stream->ResetWritePosition();
}

void ComputePatchValue(int32_t kind, const GfxValuePatch& patch, const ShaderPropertySheet* values, const BuiltinValueView& builtins, uint8_t* out)
{
    if (kind <= kPatchMatrices)
    {
        const uint32_t declared = patch.declaredCount > 0 ? patch.declaredCount : 1u;
        const uint32_t element = kElementBytes[kind];
        const PropertyValueLookup found = kLookups[kind](nullptr, values, &builtins, patch.nameId);
        const bool held = found.source != kPropertySourceNotFound && found.source != kPropertySourceNoName;
        const uint32_t taken = held ? std::min(uint32_t(std::max(found.count, 0)), declared) : 0u;
        if (taken != 0)
            std::memcpy(out, found.data, size_t(taken) * element);
        for (uint32_t i = taken; i < declared; ++i)
        {
            if (kind == kPatchMatrices)
                std::memcpy(out + size_t(i) * element, &Matrix4x4f::identity, element);
            else
                std::memset(out + size_t(i) * element, 0, element);
        }
        return;
    }
    if (kind == kPatchTextures)
    {
        GfxTextureParam binding{};
        const TextureValueLookup found = LookupTextureValue(nullptr, values, &builtins, patch.nameId, kTexDimAny, false);
        if (found.source != kPropertySourceNotFound && found.source != kPropertySourceNoName)
            MakeTextureBinding(found, patch.textureUnit, patch.samplerIndex, found.multisampled, binding);
        std::memcpy(out, &binding, sizeof(binding));
        return;
    }
    const uint32_t handle = LookupBufferValue(nullptr, values, patch.nameId).handle;
    std::memcpy(out, &handle, 4);
}

ThreadedDisplayList::ThreadedDisplayList(GfxDeviceClient& client, const ClientStreamContext& context)
    : GfxDisplayList(kMemGfxDevice), m_Client(client), m_Patches(context.patches)
{
    const ThreadedStreamBuffer& stream = *context.stream;
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.GetReadBuffer());
    m_Bytes.assign(bytes, bytes + stream.GetRecordedSize());
    m_ShadersSet = context.shadersSet;
    std::copy(std::begin(context.stageActive), std::end(context.stageActive), m_StageActive);
    m_StencilRef = context.stencilRef;
}

uint32_t ThreadedDisplayList::BlockSize(const GfxValuePatchLists& patches, int32_t kind)
{
    return kind <= kPatchMatrices ? uint32_t(patches.totals[kind]) * kElementBytes[kind] : uint32_t(patches.lists[kind].size()) * kElementBytes[kind];
}

void ThreadedDisplayList::WritePatchValues(ThreadedStreamBuffer& stream, const ShaderPropertySheet* values, const BuiltinValueView& builtins) const
{
    for (int32_t kind = 0; kind < kPatchKindCount; ++kind)
    {
        const uint32_t size = BlockSize(m_Patches, kind);
        if (size == 0)
            continue;
        auto* out = static_cast<uint8_t*>(stream.GetWriteDataPointer(size, 4));
        for (const GfxValuePatch& patch : m_Patches.lists[kind])
        {
            ComputePatchValue(kind, patch, values, builtins, out);
            out += PatchBytes(kind, patch);
        }
    }
}

void ThreadedDisplayList::ReadPatchValues(ThreadedStreamBuffer& stream)
{
    for (int32_t kind = 0; kind < kPatchKindCount; ++kind)
    {
        const uint32_t size = BlockSize(m_Patches, kind);
        if (size == 0)
            continue;
        const auto* in = static_cast<const uint8_t*>(stream.GetReadDataPointer(size, 4));
        for (const GfxValuePatch& patch : m_Patches.lists[kind])
        {
            const uint32_t bytes = PatchBytes(kind, patch);
            if (patch.position + bytes <= m_Bytes.size())
                std::memcpy(m_Bytes.data() + patch.position, in, bytes);
            in += bytes;
        }
    }
}

void ThreadedDisplayList::Call(const ShaderPropertySheet* values)
{
    const BuiltinValueView builtins = MakeBuiltinValueView(m_Client.GetBuiltinParamValues());
    // A play inside a recording holds its own reference, dropped once: that recording is one-time.
    if (m_Client.IsRecordingList())
        m_Client.MarkNotReusable();
    if (m_Client.IsThreaded() && m_Client.IsSerializing())
    {
        AddRef();
        ThreadedStreamBuffer& stream = *m_Client.GetCurrentStream();
        gfxcmd::WriteHead<gfxcmd::CallDisplayList>(stream, static_cast<const void*>(this));
        WritePatchValues(stream, values, builtins);
        stream.WriteSubmitData();
        stream.WakeConsumer();
    }
    else
    {
        for (int32_t kind = 0; kind < kPatchKindCount; ++kind)
            for (const GfxValuePatch& patch : m_Patches.lists[kind])
                if (patch.position + PatchBytes(kind, patch) <= m_Bytes.size())
                    ComputePatchValue(kind, patch, values, builtins, m_Bytes.data() + patch.position);
        m_Client.GetWorker()->ReplayDisplayList(m_Bytes.data(), GetSize());
    }
    if (m_ShadersSet != 0)
        m_Client.ApplyListShaderStages(m_StageActive);
    m_Client.SetStencilRef(m_StencilRef);
}
