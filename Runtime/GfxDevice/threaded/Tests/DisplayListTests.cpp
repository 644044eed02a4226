// Display-list recording and replay, shader set-up through the stream, the client's dynamic
// vertex buffer, readback records and compute handles, each with and without a render thread.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/Tests/RecordingDynamicVBO.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Shaders/Base/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/Base/Tests/ShaderBaseTestSupport.h"

namespace
{
using namespace gfxcmd;

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.begin(), bytes.size());
    return bytes;
}
uint32_t Bits(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

// Keeps the stage-1 values of every shader installation, as the device received them.
struct ShaderDevice : RecordingGfxDevice
{
    std::vector<std::vector<uint8_t>> installed;
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* params, const uint8_t* const* values) override
    {
        RecordingGfxDevice::SetShadersMainThread(programs, params, values);
        const auto* table = reinterpret_cast<const GpuProgramParamTable*>(params[1]);
        if (table != nullptr && values[1] != nullptr)
            installed.emplace_back(values[1], values[1] + MeasureParameterValues(*table, values[1]));
    }
};

// A client of either kind over the shader device; the threaded one has its render thread.
struct Client
{
    ShaderDevice real;
    GfxDeviceClient client;
    explicit Client(int32_t mode) : client(&real, mode) { client.StartRenderThread(); }
    void Drain() { client.FinishCommands(); }
};
const int32_t kModes[] = {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded};

class ClientDisplayListTest : public PropertyNameTest
{
protected:
    void SetUp() override
    {
        PropertyNameTest::SetUp();
        AddVectorParam(table, "_Color", 0, 0, kGpuValueFloat, 4, -1, -1, nullptr);
        AddVectorParam(table, "_Cutoff", 0, 0, kGpuValueFloat, 1, -1, -1, nullptr);
        FinalizeParameterTable(table);
        program.kind = 4;
        local.SetFloat(Id("_Cutoff"), 0, 0.5f);
        global.SetVector(Id("_Color"), Vector4f(1, 2, 3, 4), 0);
    }
    void SetShaders(GfxDeviceClient& client)
    {
        GpuProgram* programs[6] = {nullptr, &program};
        const GpuProgramParamTable* tables[6] = {nullptr, &table};
        client.SetShadersMainThread(programs, tables, &local, &global);
    }
    // _Cutoff (position 0) from the material, _Color (position 1) as given.
    static std::vector<uint8_t> Expected(float r, float g, float b, float a)
    {
        return Words({0x10000, Bits(0.5f), 0x10001, Bits(r), Bits(g), Bits(b), Bits(a), 0xFFFF, 0, 0xFFFFFFFFu, 0});
    }

    GpuProgramParamTable table;
    GpuProgram program;
    ShaderPropertySheet local{kMemShader};
    ShaderPropertySheet global{kMemShader};
};

TEST_F(ClientDisplayListTest, ARecordedPassReplaysWithTheValuesOfEachCall)
{
    for (int32_t mode : kModes)
    {
        Client t(mode);
        ShaderPropertySheet first(kMemShader), second(kMemShader), empty(kMemShader);
        first.SetVector(Id("_Color"), Vector4f(5, 6, 7, 8), 0);
        second.SetVector(Id("_Color"), Vector4f(9, 9, 9, 9), 0);

        ASSERT_TRUE(t.client.BeginRecording());
        EXPECT_FALSE(t.client.BeginRecording()) << "recordings do not nest";
        t.client.SetWorldMatrix(Translation(1, 2, 3));
        SetShaders(t.client);
        t.Drain();
        EXPECT_EQ(t.real.Count("SetWorldMatrix"), 0) << "recorded, not run";

        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(t.client.EndRecording(&list, &first)) << mode;
        ASSERT_NE(list, nullptr);
        list->Call(&second);
        list->Call(&empty); // the colour is missing: zeros
        t.Drain();
        EXPECT_EQ(list->GetRefCount(), 1) << "the render thread dropped its references";
        list->Release();

        EXPECT_EQ(t.real.Count("SetWorldMatrix"), 3) << mode;
        ASSERT_EQ(t.real.installed.size(), 3u) << mode;
        EXPECT_EQ(t.real.installed[0], Expected(5, 6, 7, 8)) << mode;
        EXPECT_EQ(t.real.installed[1], Expected(9, 9, 9, 9)) << mode;
        EXPECT_EQ(t.real.installed[2], Expected(0, 0, 0, 0)) << mode;
    }
}

TEST_F(ClientDisplayListTest, ARecordingWithATextureNoSheetHoldsRunsOnceAndIsNotKept)
{
    GpuProgramParamTable withTexture;
    AddVectorParam(withTexture, "_Color", 0, 0, kGpuValueFloat, 4, -1, -1, nullptr);
    AddTextureParam(withTexture, "_NoSheetHoldsThis", 0, -1, false, 2, nullptr);
    FinalizeParameterTable(withTexture);
    for (int32_t mode : kModes)
    {
        Client t(mode);
        ASSERT_TRUE(t.client.BeginRecording());
        GpuProgram* programs[6] = {nullptr, &program};
        const GpuProgramParamTable* tables[6] = {nullptr, &withTexture};
        t.client.SetShadersMainThread(programs, tables, &local, &global);
        GfxDisplayList* list = nullptr;
        EXPECT_FALSE(t.client.EndRecording(&list, nullptr)) << "a replay could not bind the texture a later sheet holds";
        EXPECT_EQ(list, nullptr);
        t.Drain();
        EXPECT_EQ(t.real.installed.size(), 1u) << "still run once, mode " << mode;
    }
}

TEST_F(ClientDisplayListTest, ShadersOutsideARecordingCarryTheirValuesAsWritten)
{
    for (int32_t mode : kModes)
    {
        Client t(mode);
        SetShaders(t.client);
        // Values a caller wrote already travel as they are.
        dynamic_array<uint8_t> values(kMemTempAlloc);
        WriteParameterValues(table, &local, nullptr, BuiltinValueView(), values, 0, nullptr, nullptr);
        GpuProgram* programs[6] = {nullptr, &program};
        const GpuProgramParameters* params[6] = {nullptr, reinterpret_cast<const GpuProgramParameters*>(&table)};
        const uint8_t* buffers[6] = {nullptr, values.data()};
        t.client.SetShadersMainThread(programs, params, buffers);
        t.Drain();
        ASSERT_EQ(t.real.installed.size(), 2u) << mode;
        EXPECT_EQ(t.real.installed[0], Expected(1, 2, 3, 4));
        EXPECT_EQ(t.real.installed[1], Expected(0, 0, 0, 0));
    }
}

TEST_F(ClientDisplayListTest, ACopiedSheetTravelsFlattenedAndAnEmptyOneNotAtAll)
{
    for (int32_t mode : kModes)
    {
        Client t(mode);
        std::vector<std::string> seen;
        t.real.SetCopiedSheetObserver([&](const ShaderPropertySheet& sheet) {
            const int cutoff = sheet.FindPropertyIndex(Id("_Cutoff"), kShaderPropFloat);
            const int color = sheet.FindVectorPropertyIndex(Id("_Color"));
            seen.push_back(std::to_string(sheet.GetPropertyCount()) + " " + std::to_string(cutoff >= 0 ? sheet.GetFloat(cutoff) : -1.0f) + " " +
                           std::to_string(color >= 0 ? sheet.GetVector(color).w : -1.0f));
        });
        t.client.SetShaderPropertiesCopied(ShaderPropertySheet(kMemShader));
        t.client.SetShaderPropertiesCopied(local);
        ShaderPropertySheet both(kMemShader);
        both.SetFloat(Id("_Cutoff"), 0, 0.25f);
        both.SetVector(Id("_Color"), Vector4f(1, 2, 3, 4), 0);
        t.client.SetShaderPropertiesCopied(both);
        t.Drain();
        EXPECT_EQ(seen, (std::vector<std::string>{"1 0.500000 -1.000000", "2 0.250000 4.000000"})) << "mode " << mode;
        EXPECT_EQ(t.real.Count("SetShaderPropertiesCopied"), 2) << "the empty sheet is not passed on";
        EXPECT_EQ(t.real.Count("AcquireThreadOwnership"), mode == kGfxThreadingModeThreaded ? 1 : 0) << "only the render thread's own start";
    }
}

TEST_F(ClientDisplayListTest, ARecordingWithOneTimeWorkRunsOnceAndIsNotKept)
{
    struct Case
    {
        const char* operation;
        void (*work)(GfxDeviceClient&);
    };
    const Case cases[] = {
        {"UploadTexture2D", [](GfxDeviceClient& c) { c.UploadTexture2D(TextureID{5}, GfxTextureUpload{}); }},
        {"SetTextureName", [](GfxDeviceClient& c) { c.SetTextureName(TextureID{5}, "tex"); }},
        {"CopyTexture", [](GfxDeviceClient& c) { c.CopyTexture(TextureID{5}, TextureID{6}); }},
    };
    for (int32_t mode : kModes)
        for (const Case& c : cases)
        {
            Client t(mode);
            ASSERT_TRUE(t.client.BeginRecording());
            t.client.SetViewport(RectInt{1, 2, 3, 4});
            c.work(t.client);
            GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(&t); // must be overwritten
            EXPECT_FALSE(t.client.EndRecording(&list, nullptr)) << c.operation;
            EXPECT_EQ(list, nullptr);
            t.Drain();
            EXPECT_EQ(t.real.Count(c.operation), 1) << c.operation << " in mode " << mode;
            EXPECT_EQ(t.real.Count("SetViewport"), 1) << "the recording still ran once";
            // The next recording starts clean.
            ASSERT_TRUE(t.client.BeginRecording());
            t.client.SetViewport(RectInt{5, 6, 7, 8});
            EXPECT_TRUE(t.client.EndRecording(&list, nullptr));
            ASSERT_NE(list, nullptr);
            list->Release();
        }
}

TEST_F(ClientDisplayListTest, StageFlagsFollowTheProgramsAndSurviveAPlay)
{
    Client t(kGfxThreadingModeNonThreadedClient);
    GpuProgram gles;
    gles.kind = kGpuProgramKindGLES;
    GpuProgram* stage0[6] = {&gles};
    t.client.SetShadersMainThread(stage0, nullptr, nullptr);
    for (int32_t stage = 0; stage < 6; ++stage)
        EXPECT_EQ(t.client.IsShaderActive(stage), stage <= 2) << "one GLES program stands for stages 0 to 2: " << stage;

    ASSERT_TRUE(t.client.BeginRecording());
    EXPECT_TRUE(t.client.IsShaderActive(1)) << "a recording starts from the stages active before it";
    GpuProgram* stage3[6] = {nullptr, nullptr, nullptr, &program};
    t.client.SetShadersMainThread(stage3, nullptr, nullptr);
    t.client.SetStencilRef(7);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(t.client.EndRecording(&list, nullptr));
    EXPECT_EQ(list->GetRefCount(), 1);
    EXPECT_FALSE(t.client.IsShaderActive(1)) << "the played list left its own stages";
    EXPECT_TRUE(t.client.IsShaderActive(3));
    EXPECT_EQ(t.client.GetStencilRefWithoutState(), 7);
    t.client.SetShadersMainThread(stage0, nullptr, nullptr);
    t.client.SetStencilRef(1);
    list->Call(nullptr);
    EXPECT_TRUE(t.client.IsShaderActive(3));
    EXPECT_FALSE(t.client.IsShaderActive(0));
    EXPECT_EQ(t.client.GetStencilRefWithoutState(), 7) << "a play leaves the list's stencil reference";
    list->Release();
}

TEST_F(ClientDisplayListTest, ShadersInstalledDirectlyLeaveNoBuiltinDirty)
{
    Client t(kGfxThreadingModeNonThreadedClient);
    t.client.SetViewMatrix(Translation(1, 2, 3));
    ASSERT_NE(t.real.GetBuiltinDirtyMask(), 0u);
    SetShaders(t.client);
    EXPECT_EQ(t.real.GetBuiltinDirtyMask(), 0u) << "the values just installed carry the built-ins";
}

TEST_F(ClientDisplayListTest, APlayWithoutPatchesIsTheIdAndTheListAlone)
{
    ShaderDevice real;
    GfxDeviceClient client(&real, kGfxThreadingModeThreaded); // the render thread starts at the end
    ASSERT_TRUE(client.BeginRecording());
    client.SetViewport(RectInt{1, 1, 2, 2});
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecording(&list, nullptr));
    EXPECT_EQ(list->GetRefCount(), 2) << "the play in flight holds one";

    ThreadedStreamBuffer& ring = *client.GetCommandStream();
    const uint32_t written = ring.GetWritePosition();
    EXPECT_EQ(written, 16u) << "id, 4 bytes of padding, the pointer";
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(ring.GetReadBuffer());
    uint32_t id;
    const void* pointer;
    std::memcpy(&id, bytes, 4);
    std::memcpy(&pointer, bytes + 8, 8);
    EXPECT_EQ(id, 10136u);
    EXPECT_EQ(pointer, static_cast<const void*>(list));
    list->Release();
    client.StartRenderThread();
    client.FinishCommands();
    EXPECT_EQ(real.Count("SetViewport"), 1) << "the render thread played and freed it";
}

TEST_F(ClientDisplayListTest, PatchValuesFillWhatTheSheetLacks)
{
    CreateBuiltinParamNames();
    int camera = -1;
    FindBuiltinVectorParam("_WorldSpaceCameraPos", &camera);
    Vector4f builtinVectors[kBuiltinVectorParamCount] = {};
    builtinVectors[camera] = Vector4f(7, 8, 9, 1);
    BuiltinValueView builtins;
    builtins.vectors = builtinVectors;
    builtins.vectorCount = kBuiltinVectorParamCount;

    ShaderPropertySheet sheet(kMemShader);
    const Vector4f two[2] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)};
    sheet.SetArrayProperty(Id("_Pair"), kShaderPropVector, two, 2);
    sheet.SetBuffer(Id("_Data"), 42, 0);

    auto patch = [](int32_t nameId, uint16_t count) { return GfxValuePatch{0, nameId, -1, 0, 0, count, count}; };
    std::vector<uint8_t> out(4 * 64, 0xEE);
    ComputePatchValue(kPatchVectors, patch(Id("_Pair").index, 4), &sheet, builtins, out.data());
    std::vector<float> floats(16);
    std::memcpy(floats.data(), out.data(), 64);
    EXPECT_EQ(floats, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0})) << "two from the sheet, two zero";

    ComputePatchValue(kPatchMatrices, patch(Id("_Missing").index, 2), &sheet, builtins, out.data());
    for (int m = 0; m < 2; ++m)
    {
        Matrix4x4f matrix;
        std::memcpy(matrix.GetPtr(), out.data() + m * 64, 64);
        ExpectMatrix(matrix, Elements(Matrix4x4f::identity));
    }

    ComputePatchValue(kPatchVectors, patch(Id("_WorldSpaceCameraPos").index, 1), &sheet, builtins, out.data());
    std::memcpy(floats.data(), out.data(), 16);
    EXPECT_EQ(std::vector<float>(floats.begin(), floats.begin() + 4), (std::vector<float>{7, 8, 9, 1})) << "a built-in name reads the built-ins";

    uint32_t handle = 0;
    ComputePatchValue(kPatchBuffers, patch(Id("_Data").index, 1), &sheet, builtins, out.data());
    std::memcpy(&handle, out.data(), 4);
    EXPECT_EQ(handle, 42u);
    ComputePatchValue(kPatchBuffers, patch(Id("_Other").index, 1), &sheet, builtins, out.data());
    std::memcpy(&handle, out.data(), 4);
    EXPECT_EQ(handle, 0u);
    DestroyBuiltinParamNames();
}

// ---- the dynamic vertex buffer ----

struct VBOClient
{
    DynamicVBOMeshServices mesh;
    ScopedSlotInstall<IGfxMeshServices> meshSlot{gGfxMeshServices, &mesh};
    RecordingGfxDevice real;
    GfxDeviceClient client;
    explicit VBOClient(int32_t mode) : client(&real, mode) { client.StartRenderThread(); }
    DynamicVBO& VBO() { return *GetDynamicVBO(client); }
};

TEST(ThreadedDynamicVBO, ChunksTravelOnlyWithVerticesAndTheIndicesAskedFor)
{
    struct Case
    {
        uint32_t vertices, indices; // asked for
        uint32_t usedV, usedI;      // released
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {3, 0, 3, 0, {"GetChunk(4, 3, 2, 0, 1)", "ReleaseChunk(3, 0)", "DrawChunk(null)"}},
        {3, 6, 3, 6, {"GetChunk(4, 3, 2, 6, 1)", "ReleaseChunk(3, 6)", "DrawChunk(null)"}},
        // Indices asked for and none written: nothing travels, yet the draw is still sent.
        {3, 6, 3, 0, {"DrawChunk(null)"}},
        {3, 6, 0, 6, {}},
        // More than was asked for would read past the scratch: only what it holds travels.
        {3, 0, 5, 0, {"GetChunk(4, 3, 2, 0, 1)", "ReleaseChunk(3, 0)", "DrawChunk(null)"}},
    };
    for (const Case& c : cases)
    {
        VBOClient t(kGfxThreadingModeThreaded);
        ASSERT_NE(dynamic_cast<ThreadedDynamicVBO*>(&t.VBO()), nullptr);
        void* vertices = nullptr;
        void* indices = nullptr;
        ASSERT_TRUE(t.VBO().GetChunk(4, c.vertices, 2, c.indices, 1, &vertices, &indices));
        EXPECT_EQ(indices != nullptr, c.indices != 0);
        for (uint32_t i = 0; i < c.vertices * 4; ++i)
            static_cast<uint8_t*>(vertices)[i] = uint8_t(i + 1);
        for (uint32_t i = 0; i < c.indices; ++i)
            static_cast<uint16_t*>(indices)[i] = uint16_t(100 + i);
        t.VBO().ReleaseChunk(c.usedV, c.usedI);
        t.VBO().DrawChunk(nullptr);
        t.client.FinishCommands();
        EXPECT_EQ(t.mesh.vbo.calls, c.calls) << c.vertices << "/" << c.indices << " used " << c.usedV << "/" << c.usedI;
        if (c.calls.size() == 3)
        {
            const RecordingDynamicVBO::Chunk& chunk = t.mesh.vbo.released.at(0);
            ASSERT_EQ(chunk.vertices.size(), 12u);
            for (uint32_t i = 0; i < 12; ++i)
                EXPECT_EQ(chunk.vertices[i], uint8_t(i + 1));
            ASSERT_EQ(chunk.indices.size(), c.usedI);
            for (uint32_t i = 0; i < c.usedI; ++i)
                EXPECT_EQ(chunk.indices[i], uint16_t(100 + i));
        }
    }
}

TEST(ThreadedDynamicVBO, ARefusedChunkIsConsumedAndTheStreamStaysInStep)
{
    VBOClient t(kGfxThreadingModeThreaded);
    t.mesh.vbo.refuse = true;
    void* vertices = nullptr;
    ASSERT_TRUE(t.VBO().GetChunk(4, 5000, 2, 0, 1, &vertices, nullptr)) << "the main thread's scratch is always there";
    std::memset(vertices, 7, 20000);
    t.VBO().ReleaseChunk(5000, 0);
    t.client.SetViewport(RectInt{1, 2, 3, 4});
    t.VBO().FreeRetiredBuffers();
    t.client.FinishCommands();
    EXPECT_EQ(t.mesh.vbo.calls, (std::vector<std::string>{"GetChunk(4, 5000, 2, 0, 1)", "FreeRetiredBuffers()"}));
    EXPECT_EQ(t.real.Table({"SetViewport"}), (std::vector<std::string>{"SetViewport({1,2,3,4})"}));
}

TEST(ThreadedDynamicVBO, WithoutARenderThreadTheRealBufferIsUsedAtOnce)
{
    VBOClient t(kGfxThreadingModeNonThreadedClient);
    void* vertices = nullptr;
    void* indices = nullptr;
    ASSERT_TRUE(t.VBO().GetChunk(4, 2, 2, 3, 0, &vertices, &indices));
    EXPECT_EQ(t.mesh.vbo.calls, (std::vector<std::string>{"GetChunk(4, 2, 2, 3, 0)"})) << "no scratch copy";
    t.VBO().ReleaseChunk(2, 3);
    t.VBO().DrawChunk(nullptr);
    EXPECT_EQ(t.mesh.vbo.calls.size(), 3u);
}

// ---- readback and compute ----

// Requests stay in flight until an update finishes them.
struct ReadbackDevice : RecordingGfxDevice
{
    void RequestAsyncReadbackData(GfxAsyncReadbackData* data, const GfxReadbackRequest* request) override
    {
        RecordingGfxDevice::RequestAsyncReadbackData(data, request);
        data->status = 1;
    }
    void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) override
    {
        RecordingGfxDevice::UpdateAsyncReadbackData(data, wait);
        data->status = wait ? 0 : 1;
    }
};

TEST(ThreadedAsyncReadbackData, UpdatesTravelOnlyWhileARequestIsInFlight)
{
    ScopedLogCapture log; // the recording device's base has no readback and says so
    ReadbackDevice real;
    GfxDeviceClient client(&real, kGfxThreadingModeThreaded);
    client.StartRenderThread();
    GfxAsyncReadbackData* record = client.CreateAsyncReadbackData();
    EXPECT_EQ(record->status, GfxAsyncReadbackData::kNoResult);
    client.RequestAsyncReadbackData(record, nullptr);
    EXPECT_EQ(record->status, 1);
    client.UpdateAsyncReadbackData(record, false); // in flight either way: sent
    client.UpdateAsyncReadbackData(record, true);
    EXPECT_EQ(record->status, 0) << "the waiting update brings the real status back";
    client.UpdateAsyncReadbackData(record, false); // finished: nothing sent
    client.FinishCommands();
    EXPECT_EQ(real.Table({"UpdateAsyncReadbackData"}), (std::vector<std::string>{"UpdateAsyncReadbackData(ptr, false)", "UpdateAsyncReadbackData(ptr, true)"}));
    client.DeleteAsyncReadbackData(record);
    client.FinishCommands();
    EXPECT_EQ(real.Count("DeleteAsyncReadbackData"), 1);
}

struct ComputeDevice : RecordingGfxDevice
{
    int program = 0;
    GfxComputeProgram* dispatched = nullptr;
    GfxComputeProgram* CreateComputeProgram(const uint8_t* code, uint32_t size) override
    {
        RecordingGfxDevice::CreateComputeProgram(code, size);
        return reinterpret_cast<GfxComputeProgram*>(&program);
    }
    void DispatchComputeProgram(GfxComputeProgram* p, int32_t x, int32_t y, int32_t z) override
    {
        RecordingGfxDevice::DispatchComputeProgram(p, x, y, z);
        dispatched = p;
    }
};

TEST(ComputeProgramHandle, HandlesStandForTheRealProgramInBothModes)
{
    for (int32_t mode : kModes)
    {
        ComputeDevice real;
        GfxDeviceClient client(&real, mode);
        client.StartRenderThread();
        GfxComputeProgram* none = nullptr;
        client.DestroyComputeProgram(&none); // nothing
        client.DestroyComputeProgram(nullptr);

        const uint8_t code[6] = {1, 2, 3, 4, 5, 6};
        GfxComputeProgram* handle = client.CreateComputeProgram(code, 6);
        ASSERT_NE(handle, nullptr);
        EXPECT_NE(handle, reinterpret_cast<GfxComputeProgram*>(&real.program)) << "a client handle, returned at once";
        client.DispatchComputeProgram(handle, 1, 2, 3);
        client.DispatchComputeProgram(nullptr, 1, 1, 1); // nothing
        client.FinishCommands();
        EXPECT_EQ(real.dispatched, reinterpret_cast<GfxComputeProgram*>(&real.program)) << mode;
        EXPECT_EQ(real.Count("DispatchComputeProgram"), 1);
        client.DestroyComputeProgram(&handle);
        EXPECT_EQ(handle, nullptr);
        client.FinishCommands();
        EXPECT_EQ(real.Count("DestroyComputeProgram"), 1) << mode;
    }
}
} // namespace

namespace
{
struct SurfaceDevice : RecordingGfxDevice
{
    std::vector<RenderSurfaceBase*> discarded;
    void DiscardContents(RenderSurfaceBase* surface) override
    {
        RecordingGfxDevice::DiscardContents(surface);
        discarded.push_back(surface);
    }
};

TEST(GfxDeviceClientAlias, WorkOnAnAliasReachesTheRealSurfaceItStandsFor)
{
    for (int32_t mode : kModes)
    {
        SurfaceDevice real;
        GfxDeviceClient client(&real, mode);
        RenderSurfaceBase* color = client.CreateRenderColorSurface(TextureID{3}, 8, 8, 1, 1, 2, 0, 0);
        client.StartRenderThread();
        RenderSurfaceBase* view = client.AllocViewRenderSurface();
        RenderSurfaceBase* alias = view;
        client.InitRenderSurfaceAlias(color, &alias);
        EXPECT_EQ(ResolveSurfaceAlias(alias), color);
        client.DiscardContents(alias);
        client.FinishCommands();
        ASSERT_EQ(real.discarded.size(), 1u) << mode;
        EXPECT_EQ(real.discarded[0], AsClientSurface(color)->real) << "the aliased surface's real record, in mode " << mode;
        client.FreeRenderSurfaceAlias(&alias);
        EXPECT_EQ(alias, nullptr);
        client.DestroyRenderSurface(&color);
        client.FinishCommands();
    }
}
} // namespace

namespace
{
// Hands out its own buffer ids and keeps what each update wrote.
struct ConstantBufferDevice : RecordingGfxDevice
{
    uint32_t next = 500;
    std::vector<uint32_t> destroyed;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> updates;
    void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, uint32_t* out) override
    {
        RecordingGfxDevice::CreateComputeConstantBuffers(count, sizes, out);
        for (int32_t i = 0; i < count; ++i)
            out[i] = next++;
    }
    void DestroyComputeConstantBuffers(int32_t count, uint32_t* buffers) override
    {
        destroyed.insert(destroyed.end(), buffers, buffers + count);
    }
    void UpdateComputeConstantBuffers(int32_t count, const uint32_t* buffers, uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int32_t*) override
    {
        for (int32_t i = 0; i < count; ++i)
            if ((dirtyMask >> i & 1) != 0)
                updates.emplace_back(buffers[i], std::vector<uint8_t>(data + offsets[i], data + offsets[i] + sizes[i]));
    }
};

TEST(ComputeConstantBufferHandle, ClientIdsStandForTheRealBuffersInBothModes)
{
    for (int32_t mode : kModes)
    {
        ConstantBufferDevice real;
        GfxDeviceClient client(&real, mode);
        client.StartRenderThread();
        const uint32_t sizes[2] = {4, 8};
        uint32_t ids[2] = {};
        client.CreateComputeConstantBuffers(2, sizes, ids);
        ASSERT_NE(ids[0], 0u);
        ASSERT_NE(ids[1], ids[0]);
        EXPECT_EQ(client.FindConstantBuffer(ids[1])->size, 8);

        const uint8_t data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        const uint32_t offsets[2] = {0, 4};
        const int32_t bindings[2] = {0, 1};
        client.UpdateComputeConstantBuffers(2, ids, 2, data, sizes, offsets, bindings); // only the second is dirty
        client.FinishCommands();
        ASSERT_EQ(real.updates.size(), 1u) << mode;
        EXPECT_EQ(real.updates[0].first, 501u) << "the real id behind the client's";
        EXPECT_EQ(real.updates[0].second, (std::vector<uint8_t>{5, 6, 7, 8, 9, 10, 11, 12}));

        client.DestroyComputeConstantBuffers(2, ids);
        EXPECT_EQ(ids[0], 0u) << "the caller's array is zeroed";
        EXPECT_EQ(ids[1], 0u);
        client.FinishCommands();
        EXPECT_EQ(real.destroyed, (std::vector<uint32_t>{500, 501})) << mode;
    }
}
} // namespace

namespace
{
TEST(ClientDisplayListNesting, AListPlayedInsideARecordingMakesThatRecordingOneTime)
{
    for (int32_t mode : kModes)
    {
        ShaderDevice real;
        GfxDeviceClient client(&real, mode);
        client.StartRenderThread();
        ASSERT_TRUE(client.BeginRecording());
        client.SetViewport(RectInt{1, 1, 1, 1});
        GfxDisplayList* inner = nullptr;
        ASSERT_TRUE(client.EndRecording(&inner, nullptr));

        ASSERT_TRUE(client.BeginRecording());
        inner->Call(nullptr);
        GfxDisplayList* outer = nullptr;
        EXPECT_FALSE(client.EndRecording(&outer, nullptr)) << mode;
        EXPECT_EQ(outer, nullptr);
        client.FinishCommands();
        EXPECT_EQ(real.Count("SetViewport"), 2) << "the inner list played twice in all, in mode " << mode;
        EXPECT_EQ(inner->GetRefCount(), 1) << "every play's reference dropped once";
        inner->Release();
    }
}
} // namespace

namespace
{
TEST(ClientDisplayListNesting, FencesAndPresentsAreNotKeptForReplay)
{
    struct Case
    {
        const char* name;
        void (*work)(GfxDeviceClient&);
    };
    const Case cases[] = {
        {"fence", [](GfxDeviceClient& c) { c.InsertCPUFence(); }},
        {"present", [](GfxDeviceClient& c) { c.PresentFrame(-1); }},
    };
    for (const Case& c : cases)
    {
        ShaderDevice real;
        GfxDeviceClient client(&real, kGfxThreadingModeThreaded);
        client.StartRenderThread();
        ASSERT_TRUE(client.BeginRecording());
        c.work(client);
        GfxDisplayList* list = nullptr;
        EXPECT_FALSE(client.EndRecording(&list, nullptr)) << c.name;
        EXPECT_EQ(list, nullptr);
        client.FinishCommands();
        client.BeginFrame(); // a pending present is waited for once
    }
}
} // namespace

namespace
{
TEST(ThreadedDynamicVBO, ARecordedChunkIsDrawnAgainAtEachPlay)
{
    for (int32_t mode : kModes)
    {
        VBOClient t(mode);
        ASSERT_TRUE(t.client.BeginRecording());
        void* vertices = nullptr;
        ASSERT_TRUE(t.VBO().GetChunk(4, 2, 2, 0, 1, &vertices, nullptr));
        std::memset(vertices, 9, 8);
        t.VBO().ReleaseChunk(2, 0);
        t.VBO().DrawChunk(nullptr);
        GfxDisplayList* list = nullptr;
        const bool kept = t.client.EndRecording(&list, nullptr);
        // Without a render thread the chunk went to the real buffer at once: not replayable.
        EXPECT_EQ(kept, mode == kGfxThreadingModeThreaded) << mode;
        if (list != nullptr)
        {
            list->Call(nullptr);
            list->Release();
        }
        t.client.FinishCommands();
        const size_t plays = mode == kGfxThreadingModeThreaded ? 2 : 1;
        EXPECT_EQ(t.mesh.vbo.calls.size(), 3 * plays) << mode;
        ASSERT_EQ(t.mesh.vbo.released.size(), plays);
        EXPECT_EQ(t.mesh.vbo.released.back().vertices, std::vector<uint8_t>(8, 9));
    }
}
} // namespace
