#pragma once
// What the batching tests share: property names for the process, log capture, the support
// globals put back after each test, parameter tables and render nodes built by hand.
#include <gtest/gtest.h>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/Graphics/Batching/RenderNodeData.h"
#include "Runtime/GfxDevice/GpuProgramParamTable.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

class BatchingTest : public LogCaptureTest
{
protected:
    static void SetUpTestSuite() { InitializeFastPropertyNames(); } // kept for the process: the built-in table caches ids
    uint32_t savedFlags = InstancingSupportFlags, savedMax = MaxInstancingBufferSize, savedRuntime = RuntimeInstancingArraySize;
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        InitializeJobSystem(2);
    }
    void TearDown() override
    {
        StopJobQueues();
        CleanupJobSystem();
        InstancingSupportFlags = savedFlags, MaxInstancingBufferSize = savedMax, RuntimeInstancingArraySize = savedRuntime;
        LogCaptureTest::TearDown();
    }
    static int32_t Id(const char* name) { return ResolveFastPropertyName(name).index; }
    int Warnings(const std::string& text) const
    {
        int n = 0;
        for (const CapturedWrite& w : writes)
            n += w.type == LogType_Warning && w.text.find(text) != std::string::npos;
        return n;
    }
    int WarningCount() const
    {
        int n = 0;
        for (const CapturedWrite& w : writes)
            n += w.type == LogType_Warning;
        return n;
    }

    struct Member
    {
        const char* name;
        int32_t offset;
        int32_t type;
        uint8_t rows, columns;
    };
    // One instancing buffer with one struct array.
    static ConstantBuffer InstancingBuffer(const char* name, int32_t size, int32_t arraySize, int32_t structSize, const std::vector<Member>& members,
                                           int32_t structOffset = 0)
    {
        ConstantBuffer cb;
        cb.nameId = Id(name);
        cb.size = size;
        cb.kind = kConstantBufferInstancing;
        StructParameter& s = cb.structs.emplace_back();
        s.nameId = Id("vexal_Instancing_PerDraw0");
        s.index = structOffset;
        s.structSize = structSize;
        s.arraySize = arraySize;
        for (const Member& m : members)
            s.members.push_back(StructMember{Id(m.name), m.offset, m.type, m.rows, m.columns});
        return cb;
    }
    static InstancingLayoutState Build(const std::vector<const GpuProgramParamTable*>& stages)
    {
        const GpuProgramParamTable* tables[6] = {};
        for (size_t i = 0; i < stages.size(); ++i)
            tables[i + 1] = stages[i];
        InstancingLayoutState layout;
        BuildInstancingLayoutForStages(layout, tables, nullptr);
        return layout;
    }
    static void SetRuntimeSizing(uint32_t maxBuffer, uint32_t runtimeSize, uint32_t flags = kInstancingSupported | kInstancingDynamicArraySize | kInstancingRuntimeArraySize)
    {
        InstancingSupportFlags = flags, MaxInstancingBufferSize = maxBuffer, RuntimeInstancingArraySize = runtimeSize;
    }
};

// A queue of hand-made nodes; a node's custom sheet is owned by the queue.
struct HandQueue
{
    RenderNodeQueue queue{kMemTempAlloc};
    RenderNode& Add()
    {
        queue.nodes.push_back(RenderNode{});
        queue.nodeCount = int32_t(queue.nodes.size());
        return queue.nodes.back();
    }
};
