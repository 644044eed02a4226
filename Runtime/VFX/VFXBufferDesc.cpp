#include "Runtime/VFX/VFXBufferDesc.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
VFXStatics s_Statics = {{FastPropertyName(), FastPropertyName(), FastPropertyName()}, FastPropertyName(), FastPropertyName()};
VFXCPUBufferDesc* s_EmptyCPUBuffer = nullptr;
VFXRecordLists* s_RecordLists = nullptr;
int32_t s_UnitHandles[kUnitHandleCount];

RuntimeInitCleanupNode s_VFXStaticsNode;
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(
    s_VFXStaticsNode, [](void*) { CreateVFXStatics(); }, [](void*) { DestroyVFXStatics(); }, 0, nullptr);

void CreateVFXStatics()
{
    if (s_EmptyCPUBuffer)
        return;
    s_Statics.onPlay.Init("OnPlay");
    s_Statics.onStop.Init("OnStop");
    s_EmptyCPUBuffer = VX_NEW(VFXCPUBufferDesc, kMemDefault, kMemDefault);
    s_RecordLists = VX_NEW(VFXRecordLists, kMemDefault);
    for (int32_t& handle : s_UnitHandles)
        handle = -1;
}

void DestroyVFXStatics()
{
    VX_DELETE(s_RecordLists, kMemDefault);
    s_RecordLists = nullptr;
    VX_DELETE(s_EmptyCPUBuffer, kMemDefault);
    s_EmptyCPUBuffer = nullptr;
}

const VFXStatics& GetVFXStatics() { return s_Statics; }
VFXCPUBufferDesc* GetEmptyVFXCPUBufferDesc() { return s_EmptyCPUBuffer; }
VFXRecordLists* GetVFXRecordLists() { return s_RecordLists; }
int32_t GetUnitHandle(int index) { return index >= 0 && index < kUnitHandleCount ? s_UnitHandles[index] : -1; }
