#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
bool LevelHasCompute()
{
    const GLContextLevelInfo* info = GetContextLevelInfo(GetGraphicsCapsGLES().featureLevel);
    return info && (info->featureMask & (1u << 14));
}

int32_t ChooseUsage(uint32_t flags, uint32_t mode)
{
    if (flags & kBufferRandomWriteMask)
        return 9;
    if (flags & kBufferIndex)
    {
        constexpr int32_t kIndex[5] = {4, 5, 6, 5, 5};
        return mode < 5 ? kIndex[mode] : 5;
    }
    if (flags & kBufferVertex)
    {
        constexpr int32_t kVertex[5] = {0, 1, 2, 3, 1};
        return mode < 5 ? kVertex[mode] : 1;
    }
    return 0;
}
} // namespace

BufferGLES::BufferGLES(const GfxBufferDesc& description, ComputeBufferOwnerGLES* owner) : m_Owner(owner)
{
    desc = description;
    if (LevelHasCompute() || !(desc.target & kBufferRandomWriteMask))
        m_Usage = ChooseUsage(desc.target, desc.usage);
}

BufferGLES::~BufferGLES()
{
    if (m_Data)
        m_Data->Release();
    if (m_Counter)
        m_Counter->Release();
    if (m_Compute && m_Owner != nullptr)
    {
        m_Owner->ForgetComputeBuffer(desc.computeBufferId, this);
        if (m_Compute->counterSlot != ComputeRecordGLES::kNoCounterSlot)
            m_Owner->ReleaseCounterSlot(m_Compute->counterSlot, this);
        if (m_Compute->textureBufferView.m_ID != 0)
            m_Owner->DeleteTextureView(m_Compute->textureBufferView);
    }
}

DataBufferGLES* BufferGLES::ReplaceData(DataBufferGLES*& slot, uint64_t size, int32_t usage)
{
    if (slot && (slot->GetSize() < size || slot->IsInFlight()))
    {
        slot->Release();
        slot = nullptr;
    }
    if (!slot)
        slot = GetDataBufferManager().Acquire(size, usage, (desc.target & kBufferRandomWriteMask) != 0);
    if (slot && usage == 3)
        slot->EnsureSize(size);
    return slot;
}

bool BufferGLES::Init(const void* data)
{
    if (m_Usage < 0)
    {
        ErrorString("OpenGL ES: a random-write buffer needs compute support; the buffer has no storage");
        return false;
    }
    ReplaceData(m_Data, desc.size, m_Usage);
    if (desc.target & kBufferAppendOrCounterMask)
        ReplaceData(m_Counter, 4, 9);
    if (data)
        if (DataBufferGLES* storage = ReplaceData(m_Data, desc.size, m_Usage))
            storage->Upload(0, desc.size, data);
    if ((desc.target & kBufferRandomWriteMask) && !m_Compute)
    {
        m_Compute = std::make_unique<ComputeRecordGLES>();
        if (m_Owner != nullptr)
            m_Owner->RegisterComputeBuffer(desc.computeBufferId, this);
    }
    return m_Data != nullptr;
}
