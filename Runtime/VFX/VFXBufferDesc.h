#pragma once
// Buffer descriptions of the visual-effect unit and its start-up statics. The visual-effect
// component is not part of this player; the statics are made and released with the engine.
#include <cstdint>
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Utilities/DynamicArray.h"

// A buffer's element list.
class VFXBufferDesc
{
public:
    explicit VFXBufferDesc(MemLabelId label) : m_Elements(label) {}
    virtual ~VFXBufferDesc() = default;
    dynamic_array<uint32_t>& GetElements() { return m_Elements; }

private:
    dynamic_array<uint32_t> m_Elements;
};

// A CPU-side buffer: its data goes before the element list.
class VFXCPUBufferDesc : public VFXBufferDesc
{
public:
    explicit VFXCPUBufferDesc(MemLabelId label) : VFXBufferDesc(label), m_Data(label) {}
    ~VFXCPUBufferDesc() override = default;
    dynamic_array<uint8_t>& GetData() { return m_Data; }

private:
    dynamic_array<uint8_t> m_Data;
};

struct VFXStatics
{
    enum
    {
        kUnsetPropertyCount = 3
    };
    FastPropertyName unset[kUnsetPropertyCount]; // -1
    FastPropertyName onPlay;
    FastPropertyName onStop;
};
// Start-up sets the statics (run by the runtime's initialise/clean-up node); shut-down frees them.
void CreateVFXStatics();
void DestroyVFXStatics();
// Property IDs are resolved once start-up ran; before that every ID is -1.
const VFXStatics& GetVFXStatics();
// The shared empty CPU buffer description; null outside start-up and shut-down.
VFXCPUBufferDesc* GetEmptyVFXCPUBufferDesc();

struct VFXEventRecord
{
    dynamic_array<int32_t> first{kMemDefault}, second{kMemDefault}, third{kMemDefault};
};
struct VFXRecordLists
{
    dynamic_array<int32_t> first{kMemDefault};
    dynamic_array<int32_t> second{kMemDefault};
    dynamic_array<VFXEventRecord> events{kMemDefault};
};
VFXRecordLists* GetVFXRecordLists();

// The handle table unit's sixteen handles, -1 for none.
enum
{
    kUnitHandleCount = 16
};
int32_t GetUnitHandle(int index);
