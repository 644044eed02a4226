// The device contract: vtable order, the base behaviours, as seen through a recording back end.
#include <cstring>
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"
#include "Runtime/GfxDevice/threaded/ClientRecords.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/Base/Tests/ShaderBaseTestSupport.h"
#include "Tests/Fixtures/NullServices.h"

namespace
{
// Itanium ABI: a pointer to a virtual member holds 1 + the byte offset of its vtable entry.
template <typename F>
int32_t VtableIndex(F f)
{
    uintptr_t word;
    std::memcpy(&word, &f, sizeof(word));
    return int32_t((word - 1) / sizeof(void*));
}

// One row per operation of the table: where the list puts it, where the compiler put it.
struct OpRow
{
    const char* name;
    int32_t listed;
    int32_t vtable;
    int32_t constant;
    bool abstract;
};

// A table, not one check per row: a function with a thousand expectations takes minutes to
// compile under the sanitizers.
std::vector<OpRow> OpRows()
{
    return {
#define GFX_OP(id, name, ret, params, args, kind) {#name, id, VtableIndex(&GfxDevice::name), int32_t(kGfxOp_##name), std::strcmp(#kind, "ABSTRACT") == 0},
#include "Runtime/GfxDevice/GfxDeviceOperations.def"
#undef GFX_OP
    };
}

TEST(GfxDeviceOps, EveryOperationSitsAtItsIdAndTheThreadableOnesFollow)
{
    int32_t expected = 2, abstract = 0;
    for (const OpRow& row : OpRows())
    {
        EXPECT_EQ(row.listed, expected++) << row.name;
        EXPECT_EQ(row.vtable, row.listed) << row.name;
        EXPECT_EQ(row.constant, row.listed) << row.name;
        abstract += row.abstract;
    }
    EXPECT_EQ(expected, 283);
    EXPECT_EQ(abstract, 58);
    EXPECT_EQ(VtableIndex(&GfxThreadableDevice::SetRunsOnRenderThread), 283);
    EXPECT_EQ(VtableIndex(&GfxThreadableDevice::SetShadersThreadable), 284);
    EXPECT_EQ(kGfxOp_SetRunsOnRenderThread, 283);
    EXPECT_EQ(kGfxOp_SetShadersThreadable, 284);
    // A few rows checked against the list as written, not against the table itself.
    EXPECT_EQ(kGfxOp_Clear, 8);
    EXPECT_EQ(kGfxOp_IsRenderTargetSizeSupported, 140);
    EXPECT_EQ(kGfxOp_CopyBuffer, 226);
    EXPECT_EQ(kGfxOp_SetRenderTargetsImpl, 273);
    EXPECT_EQ(kGfxOp_EndRenderPassImpl, 278);
}

class GfxDeviceTest : public testing::Test
{
protected:
    RecordingGfxDevice device;
    void SetUp() override { device.ClearLog(); }
};

TEST_F(GfxDeviceTest, ConstructionSetsTheDocumentedDefaults)
{
    RecordingGfxDevice fresh;
    const BuiltinParamValues& b = fresh.GetBuiltinParamValues();
    for (int i = 0; i < kBuiltinVectorCount; ++i)
        EXPECT_EQ(b.vectors[i].x, i >= 8 && i < 16 ? 1.0f : 0.0f) << i;
    for (const BuiltinTextureEntry& t : b.textures)
        EXPECT_EQ(std::vector<int32_t>(t.words, t.words + 6), (std::vector<int32_t>{0, 0, 1, 0, 0, -1}));
    EXPECT_EQ(fresh.GetActiveCubeFace(), -1);
    EXPECT_EQ(fresh.GetActiveStereoEye(), 3);
    EXPECT_EQ(fresh.GetCurrentSubPass(), -1);
    EXPECT_TRUE(fresh.IsStateDirty());
    EXPECT_EQ(fresh.GetRenderer(), kGfxRendererNull);
}

TEST_F(GfxDeviceTest, InvertingTheProjectionTwiceChangesNothingTheSecondTime)
{
    device.SetProjectionMatrix(Matrix4x4f::identity);
    device.ClearBuiltinDirtyMask();
    device.GetBuiltinParamValues().changed = 0;
    const std::vector<float> before = Elements(device.GetDeviceProjectionMatrix());

    device.SetInvertProjectionMatrix(true);
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kBuiltinVectorProjectionParams].x, -1.0f);
    std::vector<float> flipped = before;
    for (int i = 1; i < 16; i += 4)
        flipped[size_t(i)] = -flipped[size_t(i)];
    ExpectMatrix(device.GetDeviceProjectionMatrix(), flipped);
    EXPECT_EQ(device.GetBuiltinDirtyMask(), 2u);
    EXPECT_EQ(device.GetBuiltinParamValues().changed, 1);

    device.ClearBuiltinDirtyMask();
    device.ClearStateDirty();
    device.GetBuiltinParamValues().changed = 0;
    device.SetInvertProjectionMatrix(true);
    ExpectMatrix(device.GetDeviceProjectionMatrix(), flipped);
    EXPECT_EQ(device.GetBuiltinDirtyMask(), 0u);
    EXPECT_FALSE(device.IsStateDirty());
    EXPECT_EQ(device.GetBuiltinParamValues().changed, 0);
}

struct DeviceProjectionCase
{
    bool depthMinusOneToOne, invertY, reversed;
    std::vector<float> expected; // from the counting matrix 1..16
};

TEST_F(GfxDeviceTest, DeviceProjectionMapsDepthAndFlipsAsTheFlagsSay)
{
    const DeviceProjectionCase cases[] = {
        {true, false, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {true, true, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {true, false, true, {1, 2, -3, 4, 5, 6, -7, 8, 9, 10, -11, 12, 13, 14, -15, 16}},
        // z' = 0.5 z + 0.5 w per column
        {false, false, false, {1, 2, 3.5f, 4, 5, 6, 7.5f, 8, 9, 10, 11.5f, 12, 13, 14, 15.5f, 16}},
        {false, true, false, {1, -2, 3.5f, 4, 5, -6, 7.5f, 8, 9, -10, 11.5f, 12, 13, -14, 15.5f, 16}},
        // reversed: z' = -0.5 z + 0.5 w
        {false, false, true, {1, 2, 0.5f, 4, 5, 6, 0.5f, 8, 9, 10, 0.5f, 12, 13, 14, 0.5f, 16}},
    };
    for (const DeviceProjectionCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.depthMinusOneToOne << c.invertY << c.reversed);
        device.Caps().usesReversedZBuffer = c.reversed;
        Matrix4x4f m = Counting();
        device.CalculateDeviceProjectionMatrix(m, c.depthMinusOneToOne, c.invertY);
        ExpectMatrix(m, c.expected);
    }
}

TEST_F(GfxDeviceTest, TheViewMatrixResetsTheWorldMatrixAndDerivesItsValues)
{
    device.SetWorldMatrix(Translation(5, 5, 5));
    device.SetViewMatrix(Translation(1, 0, 0));
    ExpectMatrix(device.GetWorldMatrix(), Elements(Matrix4x4f::identity));
    ExpectMatrix(device.GetWorldViewMatrix(), Elements(Translation(1, 0, 0)));
    ExpectMatrix(device.GetBuiltinParamValues().matrices[kBuiltinMatrixInverseView], Elements(Translation(-1, 0, 0)));
    EXPECT_EQ(device.GetBuiltinDirtyMask() & 1u, 1u);

    device.SetWorldMatrix(Translation(0, 2, 0));
    ExpectMatrix(device.GetWorldViewMatrix(), Elements(Translation(1, 2, 0)));

    // A view without an affine inverse leaves an all-zero inverse.
    Matrix4x4f singular = Matrix4x4f::identity;
    singular[0] = 0;
    device.SetViewMatrix(singular);
    ExpectMatrix(device.GetBuiltinParamValues().matrices[kBuiltinMatrixInverseView], std::vector<float>(16, 0.0f));
}

TEST_F(GfxDeviceTest, TheViewProjectionStaysStaleUntilUpdated)
{
    device.Caps().usesOpenGLClipSpace = true; // the device projection is the given one
    device.Caps().usesReversedZBuffer = false;
    device.SetProjectionMatrix(Matrix4x4f::identity);
    device.SetViewMatrix(Translation(0, 0, 3));
    device.SetProjectionMatrix(Translation(1, 0, 0));
    ExpectMatrix(device.GetBuiltinParamValues().matrices[kBuiltinMatrixViewProjection], Elements(Translation(0, 0, 3)));
    ExpectMatrix(device.GetProjectionMatrix(), Elements(Translation(1, 0, 0)));
    device.UpdateViewProjectionMatrix();
    ExpectMatrix(device.GetBuiltinParamValues().matrices[kBuiltinMatrixViewProjection], Elements(Translation(1, 0, 3)));
}

TEST_F(GfxDeviceTest, WorldMatrixAndTypeSetsOddNegativeScaleFromBitTwo)
{
    device.SetWorldMatrixAndType(Matrix4x4f::identity, 4);
    device.SetWorldMatrixAndType(Matrix4x4f::identity, 3);
    EXPECT_EQ(device.Table({"SetWorldMatrix", "SetOddNegativeScale"}),
              (std::vector<std::string>{"SetWorldMatrix({})", "SetOddNegativeScale(true)", "SetWorldMatrix({})", "SetOddNegativeScale(false)"}));
}

std::vector<uint8_t> Repeat(const std::vector<uint8_t>& vertex, int count)
{
    std::vector<uint8_t> all;
    for (int i = 0; i < count; ++i)
        all.insert(all.end(), vertex.begin(), vertex.end());
    return all;
}

TEST_F(GfxDeviceTest, DefaultChannelBuffersGrowToThePowerOfTwoAboveTheRequest)
{
    device.Caps().hasZeroStrideVertexBuffers = false;
    // Colour (0, 0, 255, 0), then three more channel defaults, as laid out for kind 0.
    const std::vector<uint8_t> kind0 = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
    // Normal (0, 0, -1) and tangent (1, 0, 0, -1) as little-endian floats.
    const std::vector<uint8_t> kind1 = {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x80, 0x3F,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0xBF};
    uint32_t stride = 99;
    GfxBuffer* one = device.GetDefaultChannelBuffer(0, 0, &stride);
    EXPECT_EQ(stride, 16u);
    EXPECT_EQ(NullGfxDevice::BufferBytes(one), kind0);
    EXPECT_EQ(device.Count("CreateBuffer"), 0) << "the one-vertex buffer made at start-up serves";

    GfxBuffer* four = device.GetDefaultChannelBuffer(0, 4, &stride);
    EXPECT_EQ(NullGfxDevice::BufferBytes(four), Repeat(kind0, 4));
    device.ClearLog();
    GfxBuffer* five = device.GetDefaultChannelBuffer(0, 5, &stride);
    EXPECT_EQ(NullGfxDevice::BufferBytes(five), Repeat(kind0, 8));
    EXPECT_EQ(device.Count("DeleteBuffer"), 1);
    EXPECT_EQ(device.GetDefaultChannelBuffer(0, 8, &stride), five);

    GfxBuffer* normals = device.GetDefaultChannelBuffer(1, 3, &stride);
    EXPECT_EQ(stride, 28u);
    EXPECT_EQ(NullGfxDevice::BufferBytes(normals), Repeat(kind1, 4));

    device.Caps().hasZeroStrideVertexBuffers = true;
    EXPECT_EQ(device.GetDefaultChannelBuffer(1, 1000, &stride), normals);
    EXPECT_EQ(stride, 0u);
}

std::vector<uint32_t> Indices(const GfxBuffer* buffer, int count)
{
    const std::vector<uint8_t>& bytes = NullGfxDevice::BufferBytes(buffer);
    std::vector<uint32_t> out;
    const bool wide = buffer->indexFormat == kGfxIndexFormat32;
    for (int i = 0; i < count; ++i)
    {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + size_t(i) * (wide ? 4 : 2), wide ? 4 : 2);
        out.push_back(v);
    }
    return out;
}

TEST_F(GfxDeviceTest, SharedQuadIndexBuffersCoverTheRequestedQuads)
{
    GfxBuffer* small = device.GetSharedQuadIndexBuffer(16384);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(NullGfxDevice::BufferBytes(small).size(), 196608u);
    EXPECT_EQ(Indices(small, 12), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(device.GetSharedQuadIndexBuffer(1), small);

    device.Caps().has32BitIndexBuffers = false;
    EXPECT_EQ(device.GetSharedQuadIndexBuffer(16385), nullptr);

    device.Caps().has32BitIndexBuffers = true;
    GfxBuffer* large = device.GetSharedQuadIndexBuffer(16385);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(NullGfxDevice::BufferBytes(large).size(), 16385u * 24);
    EXPECT_EQ(Indices(large, 6), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    // The last quad's indices need more than 16 bits.
    std::vector<uint32_t> all = Indices(large, 16385 * 6);
    EXPECT_EQ(all.back(), 4u * 16384 + 3);
    EXPECT_EQ(device.GetSharedQuadIndexBuffer(16000 + 385), large);
    device.ClearLog();
    GfxBuffer* larger = device.GetSharedQuadIndexBuffer(20000);
    EXPECT_EQ(device.Count("DeleteBuffer"), 1);
    EXPECT_EQ(device.GetQuadIndexBuffer32Quads(), 20000);
    EXPECT_EQ(NullGfxDevice::BufferBytes(larger).size(), 20000u * 24);

    device.ReleaseDefaultBuffers();
    EXPECT_EQ(device.GetQuadIndexBuffer32Quads(), 0);
    EXPECT_EQ(device.Count("DeleteBuffer"), 1 + 4);
}

// Hands out a distinct declaration per layout, so cache hits and misses can be told apart.
class DeclaringDevice : public RecordingGfxDevice
{
public:
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override
    {
        RecordingGfxDevice::GetVertexDeclaration(layout);
        return reinterpret_cast<VertexDeclaration*>(uintptr_t(0x1000 + layout.channels[0].offset));
    }
};

TEST(GfxDeviceDeclarationCache, TheFifthLayoutEvictsTheLeastRecentlyUsed)
{
    DeclaringDevice device;
    auto layout = [](uint8_t n) {
        VertexChannelsInfo info;
        info.channels[0].offset = n;
        return info;
    };
    struct Step
    {
        uint8_t layout;
        bool made;
    };
    // 1-4 fill the cache; the hit on 1 makes it newest, so 5 evicts 2, and 2 then evicts 3.
    const Step steps[] = {{1, true}, {2, true}, {3, true}, {4, true}, {1, false}, {5, true}, {1, false}, {4, false}, {2, true}, {3, true}, {5, true}};
    for (const Step& s : steps)
    {
        device.ClearLog();
        VertexDeclaration* d = device.GetInstancingVertexDeclaration(layout(s.layout), 2);
        EXPECT_EQ(uintptr_t(d), 0x1000u + s.layout);
        EXPECT_EQ(device.Count("GetVertexDeclaration"), s.made ? 1 : 0) << "layout " << int(s.layout);
    }
    // Each use has its own cache.
    device.ClearLog();
    device.GetInstancingVertexDeclaration(layout(1), 0);
    EXPECT_EQ(device.Count("GetVertexDeclaration"), 1);
}

std::vector<std::string> s_Events;
void CallbackA(GfxDevice*, int32_t phase) { s_Events.push_back("A" + std::to_string(phase)); }
void CallbackB(GfxDevice*, int32_t phase) { s_Events.push_back("B" + std::to_string(phase)); }

TEST_F(GfxDeviceTest, EachDeviceEventCallbackSeesBothPhasesBeforeTheNext)
{
    s_Events.clear();
    device.AddDeviceEventCallback(&CallbackA);
    device.AddDeviceEventCallback(&CallbackB);
    device.InvokeDeviceEventCallbacks();
    EXPECT_EQ(s_Events, (std::vector<std::string>{"A0", "A1", "B0", "B1"}));
}

TEST_F(GfxDeviceTest, SnapshotsCarryTheStateBackAndCopyingFromItselfChangesNothing)
{
    device.SetViewMatrix(Translation(1, 2, 3));
    device.SetGlobalDepthBias(0.25f, 2.0f);
    device.SetActiveStereoEye(1);
    DeviceStateSnapshot saved;
    device.SaveState(saved);

    device.SetViewMatrix(Translation(9, 9, 9));
    device.SetGlobalDepthBias(1.0f, 1.0f);
    device.SetActiveStereoEye(0);
    device.RestoreState(saved);
    ExpectMatrix(device.GetViewMatrix(), Elements(Translation(1, 2, 3)));
    float bias = 0, slope = 0;
    device.GetGlobalDepthBias(&bias, &slope);
    EXPECT_EQ(bias, 0.25f);
    EXPECT_EQ(slope, 2.0f);
    EXPECT_EQ(device.GetActiveStereoEye(), 1);

    device.CopyStateFrom(device);
    ExpectMatrix(device.GetViewMatrix(), Elements(Translation(1, 2, 3)));
    EXPECT_EQ(device.GetActiveStereoEye(), 1);

    RecordingGfxDevice other;
    other.SetViewMatrix(Translation(4, 0, 0));
    device.CopyStateFrom(other);
    ExpectMatrix(device.GetViewMatrix(), Elements(Translation(4, 0, 0)));
    EXPECT_EQ(device.GetActiveStereoEye(), 3);
}

std::vector<std::string>* s_PluginLog = nullptr;
void PluginCallback(int32_t id) { s_PluginLog->push_back("event " + std::to_string(id)); }
void PluginDataCallback(int32_t id, void* data) { s_PluginLog->push_back("data " + std::to_string(id) + " " + static_cast<const char*>(data)); }

TEST_F(GfxDeviceTest, PluginEventsInvalidateTheStateAroundTheCallbackOnly)
{
    std::vector<std::string> log;
    s_PluginLog = &log;
    device.SetUserBackfaceMode(true);
    device.IssuePluginEvent(&PluginCallback, 7);
    EXPECT_EQ(log, (std::vector<std::string>{"event 7"}));
    EXPECT_EQ(device.Table({"BeginPluginEvent", "EndPluginEvent", "InvalidateState"}),
              (std::vector<std::string>{"BeginPluginEvent()", "InvalidateState()", "EndPluginEvent()", "InvalidateState()"}));
    device.ClearLog();
    char text[] = "payload";
    device.IssuePluginDataCallback(&PluginDataCallback, text);
    EXPECT_EQ(log.back(), "data 6 payload");
    EXPECT_EQ(device.Count("InvalidateState"), 0);
    s_PluginLog = nullptr;
}

TEST_F(GfxDeviceTest, RefusedOperationsLogTheirMessages)
{
    ScopedLogCapture capture;
    device.CopyBuffer(nullptr, nullptr);
    device.IssuePluginCustomTextureUpdate(nullptr, nullptr);
    device.ReloadGraphicsResources(2);
    EXPECT_EQ(capture.Count("CopyBuffer is not supported by this GfxDevice"), 1);
    EXPECT_EQ(capture.Count("IssuePluginCustomTextureUpdate is not supported by this GfxDevice"), 1);
    EXPECT_EQ(capture.Count("Cannot reload shaders on this platform"), 1);
}

// A threadable device whose own operations all do nothing, made from the operation table.
#define GFX_TEST_ABSTRACT(name, ret, params) \
    ret name params override { return GfxNothing<ret>(); }
#define GFX_TEST_BASE(name, ret, params)
#define GFX_TEST_NOTHING(name, ret, params)
#define GFX_TEST_RETURNS(value) GFX_TEST_EAT
#define GFX_TEST_EAT(name, ret, params)
class BareThreadableDevice : public GfxThreadableDevice
{
public:
    BareThreadableDevice() : GfxThreadableDevice(kMemGfxDevice) {}
#define GFX_OP(id, name, ret, params, args, kind) GFX_TEST_##kind(name, ret, params)
#include "Runtime/GfxDevice/GfxDeviceOperations.def"
#undef GFX_OP
};

TEST(GfxThreadableDevice, MainThreadShaderSetUpIsRefused)
{
    ScopedLogCapture capture;
    BareThreadableDevice device;
    device.GfxThreadableDevice::SetShadersMainThread(nullptr, nullptr, nullptr);
    EXPECT_EQ(capture.Count("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"), 1);
}

// Keeps, as bytes, the value buffers a stage set-up hands it.
class CapturingThreadableDevice : public BareThreadableDevice
{
public:
    std::vector<uint8_t> stages[6];
    bool handed[6] = {};
    void SetShadersThreadable(GpuProgram* const*, const GpuProgramParameters* const* params, const uint8_t* const* values) override
    {
        for (int s = 0; s < 6; ++s)
            if ((handed[s] = values[s] != nullptr))
            {
                const GpuProgramParamTable& table = *reinterpret_cast<const GpuProgramParamTable*>(params[s]);
                stages[s].assign(values[s], values[s] + MeasureParameterValues(table, values[s]));
            }
    }
};

using ShaderInstallTest = PropertyNameTest;

TEST_F(ShaderInstallTest, EachStageIsHandedItsOwnValuesAlsoPastTheCallsStackBuffer)
{
    // Stage 1 reads 200 vectors (3.2 KB, more than the call keeps on its stack), stage 2 one:
    // its values are written after the buffer has moved to the heap.
    GpuProgramParamTable big, small;
    AddVectorParam(big, "_Many", 0, 200, kGpuValueFloat, 4, -1, -1, nullptr);
    AddVectorParam(small, "_One", 0, 0, kGpuValueFloat, 4, -1, -1, nullptr);
    FinalizeParameterTable(big);
    FinalizeParameterTable(small);
    ShaderPropertySheet local(kMemShader);
    std::vector<Vector4f> many(200);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = Vector4f(float(i), 1, 2, 3);
    local.SetArrayProperty(Id("_Many"), kShaderPropVector, many.data(), int32_t(many.size()));
    local.SetVector(Id("_One"), Vector4f(5, 6, 7, 8), 0);

    const GpuProgramParameters* params[6] = {};
    params[1] = reinterpret_cast<const GpuProgramParameters*>(&big);
    params[2] = reinterpret_cast<const GpuProgramParameters*>(&small);
    GpuProgram* programs[6] = {};
    CapturingThreadableDevice device;
    WriteAndInstallShaders(device, programs, params, &local, nullptr, BuiltinValueView());

    for (int s = 0; s < 6; ++s)
    {
        EXPECT_EQ(device.handed[s], s == 1 || s == 2) << "stage " << s;
        if (s != 1 && s != 2)
            continue;
        dynamic_array<uint8_t> alone(kMemTempAlloc);
        WriteParameterValues(s == 1 ? big : small, &local, nullptr, BuiltinValueView(), alone, 0, nullptr, nullptr);
        EXPECT_EQ(device.stages[s], std::vector<uint8_t>(alone.begin(), alone.end())) << "stage " << s;
    }
    // The last vector of stage 1 lies after its header: 4 + 199 * 16 bytes in.
    ASSERT_GT(device.stages[1].size(), 4u + 200 * 16);
    float last[4];
    std::memcpy(last, device.stages[1].data() + 4 + 199 * 16, 16);
    EXPECT_EQ(last[0], 199.0f);
    float one[4];
    std::memcpy(one, device.stages[2].data() + 4, 16);
    EXPECT_EQ(one[3], 8.0f);
}

TEST_F(GfxDeviceTest, AsyncReadbackIsRefusedButANullRecordIsIgnored)
{
    ScopedLogCapture capture;
    GfxAsyncReadbackData* data = device.CreateAsyncReadbackData();
    EXPECT_EQ(data->status, 2147483647);
    device.RequestAsyncReadbackData(nullptr, nullptr);
    EXPECT_EQ(capture.Count("asynchronous readback"), 0);
    data->status = 0;
    device.RequestAsyncReadbackData(data, nullptr);
    EXPECT_EQ(capture.Count("This GfxDevice does not support asynchronous readback"), 1);
    EXPECT_EQ(data->status, 2147483647);
    device.DeleteAsyncReadbackData(data);
    device.DeleteAsyncReadbackData(nullptr);
}

TEST_F(GfxDeviceTest, BufferRangesAreCopiedIntoOneMappedWrite)
{
    GfxBufferDesc desc;
    desc.size = 16;
    GfxBuffer* buffer = device.CreateBuffer(desc);
    const uint8_t a[2] = {0xAA, 0xAB}, b[3] = {0xB0, 0xB1, 0xB2};
    const GfxBufferRange ranges[2] = {{0, 2, a}, {5, 3, b}};
    device.ClearLog();
    device.UpdateBufferRanges(buffer, ranges, 2, 4, 12);
    EXPECT_EQ(device.Table({"BeginBufferWrite", "EndBufferWrite"}), (std::vector<std::string>{"BeginBufferWrite(ptr, 4, 8)", "EndBufferWrite(ptr, 8)"}));
    EXPECT_EQ(NullGfxDevice::BufferBytes(buffer), (std::vector<uint8_t>{0, 0, 0, 0, 0xAA, 0xAB, 0, 0, 0, 0xB0, 0xB1, 0xB2, 0, 0, 0, 0}));
    device.DeleteBuffer(buffer);
}

struct CountedData : SharedTextureData
{
    static inline int destroyed = 0;
    CountedData() : SharedTextureData(kMemGfxDevice) {}
    ~CountedData() override { ++destroyed; }
};

TEST_F(GfxDeviceTest, SharedDataIsFreedWithItsLastReference)
{
    CountedData::destroyed = 0;
    CountedData* data = VX_NEW(CountedData, kMemGfxDevice);
    data->refCount = 2;
    device.ReleaseSharedTextureData(data);
    EXPECT_EQ(CountedData::destroyed, 0);
    device.ReleaseSharedTextureData(data);
    EXPECT_EQ(CountedData::destroyed, 1);
}

// A mesh's geometry block is the mesh side's record: the device hands its release there.
TEST_F(GfxDeviceTest, SharedMeshDataGoesBackToTheMeshSide)
{
    struct Releasing : NullGfxMeshServices
    {
        std::vector<SharedMeshData*> released;
        void ReleaseSharedMeshData(SharedMeshData* data) override { released.push_back(data); }
    } mesh;
    SharedMeshData* block = reinterpret_cast<SharedMeshData*>(&mesh);
    device.ReleaseSharedMeshData(block); // no mesh side: nothing to do
    {
        ScopedSlotInstall<IGfxMeshServices> install(gGfxMeshServices, &mesh);
        device.ReleaseSharedMeshData(block);
        device.ReleaseSharedMeshData(nullptr);
    }
    EXPECT_EQ(mesh.released, (std::vector<SharedMeshData*>{block}));
}

TEST_F(GfxDeviceTest, InvalidatingForgetsTheUserCullStateAndMarksTheStateDirty)
{
    device.SetUserBackfaceMode(true);
    device.SetForceCullMode(2);
    device.ClearStateDirty();
    device.InvalidateState();
    DeviceStateSnapshot s;
    device.SaveState(s);
    EXPECT_EQ(s.userBackfaceMode, 0);
    EXPECT_EQ(s.forcedCullMode, -1);
    EXPECT_EQ(s.stateDirty, 1);
}

TEST_F(GfxDeviceTest, StereoEyeSelectionOnlyFiltersInSinglePassModeOne)
{
    struct Case
    {
        int32_t mode;
        bool first;
        uint32_t mask;
        bool second, selected;
    };
    const Case cases[] = {{0, false, 0, false, true}, {2, true, 0, true, true}, {1, true, 1, true, true}, {1, false, 1, true, false}, {1, false, 2, true, true}, {1, true, 2, false, true}, {1, true, 1, false, false}, {1, false, 1, false, true}};
    for (const Case& c : cases)
    {
        device.SetSinglePassStereo(c.mode);
        EXPECT_EQ(device.IsStereoEyeSelected(c.first, c.mask, c.second), c.selected) << c.mode << c.first << c.mask << c.second;
    }
}

TEST_F(GfxDeviceTest, RenderTargetSizeIsBoundedByTheCaps)
{
    device.Caps().maxRenderTextureSize = 256;
    EXPECT_TRUE(device.IsRenderTargetSizeSupported(256, 256, 0, 1));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(257, 16, 0, 1));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(16, 257, 0, 1));
}

TEST_F(GfxDeviceTest, ConstantBufferUpdatesUploadEveryBlockThenFreeIt)
{
    void* blocks[2];
    const uint32_t sizes[2] = {32, 48};
    const uint64_t buffers[2] = {MakeConstantBufferKey(3, 64), MakeConstantBufferKey(4, 48)};
    device.AllocateConstantBufferUpdates(blocks, 0, sizes, 2);
    EXPECT_EQ(uintptr_t(blocks[0]) % 16, 0u);
    device.ClearLog();
    device.UpdateConstantBuffers(nullptr, blocks, buffers, sizes, 2);
    EXPECT_EQ(device.Table({"UpdateConstantBuffer"}), (std::vector<std::string>{"UpdateConstantBuffer(" + std::to_string(64ull << 32 | 3) + ", ptr, 32)",
                                                                                "UpdateConstantBuffer(" + std::to_string(48ull << 32 | 4) + ", ptr, 48)"}));
}
// Records which device each job saw and whether the record had been reset before the next job.
struct JobScratch : GfxDeviceAsyncCommandArgScratch
{
    int resets = 0;
    void Reset() override
    {
        ++resets;
        GfxDeviceAsyncCommandArgScratch::Reset();
    }
};

TEST_F(GfxDeviceTest, RenderJobsRunOncePerRecordOnThisDeviceAndResetEachRecord)
{
    static std::vector<std::pair<GfxDevice*, int>> seen;
    seen.clear();
    JobScratch a, b;
    GfxDeviceAsyncCommandArgScratch* records[] = {&a, &b};
    int argument = 7;
    device.ExecuteRenderJobs(
        2, [](GfxDeviceAsyncCommandArgScratch* scratch, const void* arg) { seen.emplace_back(scratch->device, *static_cast<const int*>(arg) + static_cast<JobScratch*>(scratch)->resets); }, records, &argument,
        nullptr);
    EXPECT_EQ(seen, (std::vector<std::pair<GfxDevice*, int>>{{&device, 7}, {&device, 7}}));
    EXPECT_EQ(a.resets, 1);
    EXPECT_EQ(b.resets, 1);
    EXPECT_EQ(a.device, nullptr) << "the record is reset after its job";
}
} // namespace
