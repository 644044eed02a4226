#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GlslUniformsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverTest.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESOnMesaTest.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"

namespace
{
int32_t Id(const char* name) { return ResolveFastPropertyName(name).index; }

const ValueParameter* FindValue(const dynamic_array<ValueParameter>& values, const char* name, size_t* position = nullptr)
{
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].nameId == Id(name))
        {
            if (position != nullptr)
                *position = i;
            return &values[i];
        }
    return nullptr;
}

// A parameter value buffer laid out by hand: loose records, then one empty section per
// constant buffer, no textures, no buffers, no samplers.
struct ValueRecord
{
    uint32_t position;
    std::vector<float> elements; // whole elements: 1, 4 or 16 floats each
    uint32_t count;
};
std::vector<uint8_t> ValueBuffer(const std::vector<ValueRecord>& records, size_t constantBuffers = 0)
{
    std::vector<uint8_t> bytes;
    auto word = [&](uint32_t w) { bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 4); };
    for (const ValueRecord& r : records)
    {
        word((r.count << 16) | r.position);
        const auto* data = reinterpret_cast<const uint8_t*>(r.elements.data());
        bytes.insert(bytes.end(), data, data + r.elements.size() * 4);
    }
    word(0xFFFF);
    for (size_t i = 0; i < constantBuffers; ++i)
        word(0xFFFF);
    word(0);          // textures
    word(0xFFFFFFFF); // buffers
    word(0);          // samplers
    return bytes;
}

// The cache on the scriptable driver, its table built by hand.
class UniformCacheTest : public GLESDriverTest
{
protected:
    std::unique_ptr<GfxDeviceGLES> device;
    GpuProgramParamTable table;
    UniformValueCacheGLES cache;
    dynamic_array<int32_t> locations{kMemTempAlloc};

    static void SetUpTestSuite() { InitializeFastPropertyNames(); }
    void SetUp() override
    {
        GLESDriverTest::SetUp();
        device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(device->Init(kGLContextLevelES30, FakeGLES::Resolve));
        AddVectorParam(table, "_Color", 3, 0, kGpuValueFloat, 4, -1, -1, nullptr);
        AddVectorParam(table, "_Count", 5, 0, kGpuValueInt, 1, -1, -1, nullptr);
        AddVectorParam(table, "_Big", 7, 5, kGpuValueFloat, 4, -1, -1, nullptr);
        AddVectorParam(table, "_Offsets", 13, 2, kGpuValueUInt, 2, -1, -1, nullptr);
        AddMatrixParam(table, "_Rot", 9, 0, kGpuValueFloat, 3, 3, -1, -1, kValueParamMatrix, nullptr);
        AddMatrixParam(table, "_Small", 11, 0, kGpuValueFloat, 2, 2, -1, -1, kValueParamMatrix, nullptr);
        FinalizeParameterTable(table);
        BuildUniformCache(cache, table, locations);
        driver.calls.clear();
    }
    void TearDown() override
    {
        device.reset();
        GLESDriverTest::TearDown();
    }
    uint32_t Position(const char* name)
    {
        size_t at = 0;
        EXPECT_NE(FindValue(table.values, name, &at), nullptr) << name;
        return uint32_t(at);
    }
    const UniformCacheEntryGLES& Entry(const char* name) { return cache.entries[Position(name)]; }
    const float* Slots(const char* name) { return cache.values.data() + Entry(name).offset; }
    void Apply(uint32_t stamp, const std::vector<ValueRecord>& records)
    {
        const std::vector<uint8_t> bytes = ValueBuffer(records);
        ApplyParameterValues(cache, stamp, table, bytes.data(), true, UniformApplyTargetsGLES{*device, device->GetConstantBuffers(), nullptr});
    }
};

TEST_F(UniformCacheTest, TheCacheStartsUnsetAndFollowsTheTablesLooseValues)
{
    ASSERT_EQ(cache.entries.size(), table.values.size());
    // 4 + 1 + 20 + 4 + 9 + 4 slots, each a quiet NaN.
    ASSERT_EQ(cache.values.size(), 42u);
    uint32_t expectedOffset = 0;
    for (size_t i = 0; i < table.values.size(); ++i)
    {
        EXPECT_EQ(cache.entries[i].offset, expectedOffset);
        EXPECT_EQ(cache.entries[i].stamp, 0u);
        EXPECT_EQ(locations[i], table.values[i].index);
        const ValueParameter& p = table.values[i];
        expectedOffset += p.rowCount * p.columnCount * std::max(1, p.arraySize);
    }
    uint32_t bits;
    std::memcpy(&bits, &cache.values[17], 4);
    EXPECT_EQ(bits, 0x7FC00000u);
}

TEST_F(UniformCacheTest, RecordsOffTheWordAlignmentAreReadAsAlignedOnes)
{
    // A value buffer may start anywhere in a stream: the same records one byte on.
    const std::vector<uint8_t> bytes = ValueBuffer({{Position("_Color"), {0.1f, 0.2f, 0.3f, 0.4f}, 1}, {Position("_Count"), {3.0f}, 1}});
    for (size_t shift : {size_t(0), size_t(1)})
    {
        std::vector<uint8_t> placed(bytes.size() + shift);
        std::memcpy(placed.data() + shift, bytes.data(), bytes.size());
        UniformValueCacheGLES fresh;
        dynamic_array<int32_t> freshLocations(kMemTempAlloc);
        BuildUniformCache(fresh, table, freshLocations);
        ApplyParameterValues(fresh, 4, table, placed.data() + shift, true, UniformApplyTargetsGLES{*device, device->GetConstantBuffers(), nullptr});
        const UniformCacheEntryGLES& color = fresh.entries[Position("_Color")];
        EXPECT_EQ(color.stamp, 4u) << shift;
        EXPECT_EQ(fresh.values[color.offset], 0.1f) << shift;
        EXPECT_EQ(fresh.values[color.offset + 3], 0.4f) << shift;
        int32_t count;
        std::memcpy(&count, &fresh.values[fresh.entries[Position("_Count")].offset], 4);
        EXPECT_EQ(count, 3) << shift;
    }
}

TEST_F(UniformCacheTest, AValueWrittenTwiceKeepsTheStampOfItsFirstWrite)
{
    const uint32_t color = Position("_Color");
    Apply(5, {{color, {0.1f, 0.2f, 0.3f, 0.4f}, 1}});
    EXPECT_EQ(Entry("_Color").stamp, 5u);
    EXPECT_EQ(Slots("_Color")[2], 0.3f);
    Apply(6, {{color, {0.1f, 0.2f, 0.3f, 0.4f}, 1}});
    EXPECT_EQ(Entry("_Color").stamp, 5u);
    Apply(7, {{color, {0.1f, 0.2f, 0.3f, 0.5f}, 1}});
    EXPECT_EQ(Entry("_Color").stamp, 7u);

    // Twenty values are never compared: the same array restamps.
    std::vector<float> big(20, 1.5f);
    Apply(8, {{Position("_Big"), big, 5}});
    Apply(9, {{Position("_Big"), big, 5}});
    EXPECT_EQ(Entry("_Big").stamp, 9u);
    // Sixteen values still are.
    const std::vector<float> sixteen(16, 2.5f);
    Apply(10, {{Position("_Big"), sixteen, 4}});
    Apply(11, {{Position("_Big"), sixteen, 4}});
    EXPECT_EQ(Entry("_Big").stamp, 10u);
}

TEST_F(UniformCacheTest, IntegerValuesAreTruncatedAndNarrowVectorsPacked)
{
    Apply(1, {{Position("_Count"), {-2.7f}, 1}, {Position("_Offsets"), {3.9f, 4.2f, 99, 99, 7.5f, 8.0f, 99, 99}, 2}});
    int32_t count;
    std::memcpy(&count, Slots("_Count"), 4);
    EXPECT_EQ(count, -2);
    uint32_t offsets[4];
    std::memcpy(offsets, Slots("_Offsets"), 16);
    EXPECT_EQ(std::vector<uint32_t>(offsets, offsets + 4), (std::vector<uint32_t>{3, 4, 7, 8}));
}

TEST_F(UniformCacheTest, ThreeByThreeMatricesAreUploadedAndOtherShapesReportedOnce)
{
    std::vector<float> source(16);
    for (int i = 0; i < 16; ++i)
        source[size_t(i)] = float(i);
    Apply(1, {{Position("_Rot"), source, 1}, {Position("_Small"), source, 1}});
    // The upper-left 3x3 of the column-major 4x4.
    const float* rot = Slots("_Rot");
    EXPECT_EQ(std::vector<float>(rot, rot + 9), (std::vector<float>{0, 1, 2, 4, 5, 6, 8, 9, 10}));

    // Writes of other shapes are ignored, so they keep stamp 0; a first flush reaches them.
    FlushUniformCache(device->GetGL(), cache, 0, table, locations);
    EXPECT_TRUE(driver.Called("glUniformMatrix3fv(9, 1, 0, ptr)")) << ::testing::PrintToString(driver.calls);
    EXPECT_EQ(Logged("GLSL: uniform '_Small' is a 2x2 matrix, which is not uploaded.", LogType_Error), 1);
    FlushUniformCache(device->GetGL(), cache, 0, table, locations);
    EXPECT_EQ(Logged("is a 2x2 matrix", LogType_Error), 1);
}

TEST_F(UniformCacheTest, AFlushUploadsOnlyWhatChangedSinceTheVariantsLastUpload)
{
    Apply(3, {{Position("_Color"), {1, 2, 3, 4}, 1}, {Position("_Count"), {6}, 1}});
    FlushUniformCache(device->GetGL(), cache, 3, table, locations);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"glUniform1iv(5, 1, ptr)", "glUniform4fv(3, 1, 1, 2, 3, 4)"}));
    driver.calls.clear();
    FlushUniformCache(device->GetGL(), cache, 4, table, locations);
    EXPECT_TRUE(driver.calls.empty()) << ::testing::PrintToString(driver.calls);
}

// ---- Reflection on the host's GL ----

std::vector<std::string>* gErrors = nullptr;
void CollectErrors(LogType type, const char* format, va_list args)
{
    char text[2048];
    std::vsnprintf(text, sizeof(text), format, args);
    if (gErrors != nullptr && (type == LogType_Error || type == LogType_Warning))
        gErrors->push_back(text);
}

class ReflectionOnMesaTest : public GLESOnMesaTest
{
protected:
    DeviceStateGLES state;
    std::vector<std::string> errors;

    static void SetUpTestSuite() { InitializeFastPropertyNames(); }
    void SetUp() override
    {
        GLESOnMesaTest::SetUp();
        SetCurrentDeviceStateGLES(&state);
        GetGraphicsCaps().shaderCaps |= 0x800; // GPU instancing, which struct arrays need
        GetGraphicsCaps().gles.hasUniformBuffers = true;
        gErrors = &errors;
        AddLogWriter(CollectErrors);
    }
    void TearDown() override
    {
        RemoveLogWriter(CollectErrors);
        gErrors = nullptr;
        SetCurrentDeviceStateGLES(nullptr);
        DestroyDataBufferManager();
        GLESOnMesaTest::TearDown();
    }
    bool Errored(const std::string& text) const
    {
        for (const std::string& error : errors)
            if (error.find(text) != std::string::npos)
                return true;
        return false;
    }
};

const char kReflectedProgram[] =
    "#version 300 es\n"
    "precision highp float;\n"
    "struct Item { vec4 tint; float weight; };\n"
    "layout(std140) uniform VexalInstancingItems { vec4 _Offset; Item items[3]; };\n"
    "layout(std140) uniform Params { vec4 _A; float _B; vec4 _C; };\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "uniform vec4 _Color;\nuniform float _Scale;\nuniform vec4 hlslcc_mtx4x4_Pair[8];\nuniform mat3 _Rot;\n"
    "out vec4 v;\n"
    "void main() {\n"
    "  vec4 p = hlslcc_mtx4x4_Pair[0] * in_POSITION0.x + hlslcc_mtx4x4_Pair[7] * in_POSITION0.y;\n"
    "  v = _Color * _Scale + vec4(_Rot * p.xyz, 0.0) + _Offset + items[1].tint * items[2].weight + _A * _B + _C;\n"
    "  gl_Position = p;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _MainTex;\nuniform sampler2D _Second;\n"
    "in vec4 v;\nlayout(location = 0) out vec4 result;\n"
    "void main() { result = v + texture(_MainTex, v.xy) + texture(_Second, v.zw); }\n"
    "#endif\n";

TEST_F(ReflectionOnMesaTest, AHandWrittenProgramReflectsIntoItsParameterTable)
{
    GpuProgramCreateInfo info;
    GlslGpuProgramGLES program(kReflectedProgram, sizeof(kReflectedProgram) - 1, info);
    ASSERT_TRUE(program.IsSupported());
    ASSERT_NE(info.parameters, nullptr);
    const GpuProgramParamTable& table = *info.parameters;
    const GLuint linked = program.GetVariants()[0].program;
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);

    // Loose values: the driver's own locations.
    struct Loose
    {
        const char* name;
        const char* glName;
        int32_t rows, columns, arraySize, flags;
    } loose[] = {
        {"_Color", "_Color", 1, 4, 0, 0},
        {"_Scale", "_Scale", 1, 1, 0, 0},
        {"_Rot", "_Rot", 3, 3, 0, kValueParamMatrix},
        {"_Pair", "hlslcc_mtx4x4_Pair", 4, 4, 2, kValueParamMatrix | kValueParamVectorisedMatrix},
    };
    ASSERT_EQ(table.values.size(), std::size(loose));
    for (const Loose& l : loose)
    {
        const ValueParameter* p = FindValue(table.values, l.name);
        ASSERT_NE(p, nullptr) << l.name;
        EXPECT_EQ(p->index, gl->glGetUniformLocation(linked, l.glName)) << l.name;
        EXPECT_EQ(p->rowCount, l.rows) << l.name;
        EXPECT_EQ(p->columnCount, l.columns) << l.name;
        EXPECT_EQ(p->arraySize, l.arraySize) << l.name;
        EXPECT_EQ(p->flags, l.flags) << l.name;
        EXPECT_EQ(p->type, kGpuValueFloat) << l.name;
    }
    // The cache's first variant reads the same locations.
    for (size_t i = 0; i < table.values.size(); ++i)
        EXPECT_EQ(program.GetVariants()[0].uniformLocations[i], table.values[i].index);

    // Blocks: bound to their index, std140 offsets, the instancing mark.
    ASSERT_EQ(table.constantBuffers.size(), 2u);
    for (size_t b = 0; b < 2; ++b)
    {
        const ConstantBuffer& buffer = table.constantBuffers[b];
        EXPECT_EQ(buffer.binding, int32_t(b));
        char name[64] = {};
        gl->glGetActiveUniformBlockName(linked, GLuint(b), sizeof(name), nullptr, name);
        EXPECT_EQ(buffer.nameId, Id(name));
        GLint binding = -1;
        gl->glGetActiveUniformBlockiv(linked, GLuint(b), GL_UNIFORM_BLOCK_BINDING, &binding);
        EXPECT_EQ(binding, int32_t(b));
        if (std::string(name) == "Params")
        {
            EXPECT_EQ(buffer.kind, kConstantBufferOrdinary);
            EXPECT_EQ(buffer.size, 48);
            EXPECT_EQ(FindValue(buffer.values, "_A")->index, 0);
            EXPECT_EQ(FindValue(buffer.values, "_B")->index, 16);
            EXPECT_EQ(FindValue(buffer.values, "_C")->index, 32);
            EXPECT_EQ(FindValue(buffer.values, "_C")->columnCount, 4);
        }
        else
        {
            // _Offset, then three items of a vec4 and a float: std140 rounds each to 32 bytes.
            EXPECT_EQ(std::string(name), "VexalInstancingItems");
            EXPECT_EQ(buffer.kind, kConstantBufferInstancing);
            EXPECT_EQ(buffer.size, 16 + 3 * 32);
            EXPECT_EQ(FindValue(buffer.values, "_Offset")->index, 0);
            ASSERT_EQ(buffer.structs.size(), 1u);
            const StructParameter& items = buffer.structs[0];
            EXPECT_EQ(items.nameId, Id("items"));
            EXPECT_EQ(items.index, 16);
            EXPECT_EQ(items.structSize, 32);
            EXPECT_EQ(items.arraySize, 3);
            ASSERT_EQ(items.members.size(), 2u);
            for (const StructMember& member : items.members)
                EXPECT_EQ(member.offset, member.nameId == Id("tint") ? 0 : 16) << FastPropertyName(member.nameId).GetName();
        }
    }

    // Samplers take units 0 and 1 in the driver's order, and the program reads them there.
    ASSERT_EQ(table.textures.size(), 2u);
    for (size_t t = 0; t < 2; ++t)
    {
        const TextureParameter& texture = table.textures[t];
        EXPECT_EQ(texture.index, int32_t(t));
        EXPECT_EQ(texture.dimension, 2);
        EXPECT_EQ(texture.samplerIndex, -1);
        GLint unit = -1;
        gl->glGetUniformiv(linked, gl->glGetUniformLocation(linked, FastPropertyName(texture.nameId).GetName()), &unit);
        EXPECT_EQ(unit, int32_t(t));
    }
}

TEST_F(ReflectionOnMesaTest, MalformedVectorisedMatricesAreReportedAndLeftOut)
{
    const char source[] = "#version 300 es\nprecision highp float;\n#ifdef VERTEX\n"
                          "uniform vec4 hlslcc_mtx54_Wide[4];\nuniform vec4 hlslcc_mtx4x;\nuniform vec3 hlslcc_mtx4x4_Narrow[4];\n"
                          "uniform vec4 hlslcc_mtx4x4_Good[4];\nuniform vec4 hlslcc_mtx5x4_Tall[4];\n"
                          "void main() { gl_Position = hlslcc_mtx54_Wide[1] + hlslcc_mtx4x + hlslcc_mtx4x4_Narrow[2].xyzz + hlslcc_mtx4x4_Good[3] + "
                          "hlslcc_mtx5x4_Tall[2]; }\n"
                          "#endif\n#ifdef FRAGMENT\nlayout(location = 0) out highp vec4 r;\nvoid main() { r = vec4(1); }\n#endif\n";
    GpuProgramCreateInfo info;
    GlslGpuProgramGLES program(source, sizeof(source) - 1, info);
    ASSERT_TRUE(program.IsSupported());
    const GpuProgramParamTable& table = *info.parameters;
    ASSERT_EQ(table.values.size(), 1u);
    EXPECT_EQ(table.values[0].nameId, Id("_Good"));
    EXPECT_EQ(table.values[0].arraySize, 0);
    int dimensionErrors = 0;
    for (const std::string& error : errors)
        dimensionErrors += error.find("GLSL: Invalid matrix dimensions in shader!") != std::string::npos;
    EXPECT_EQ(dimensionErrors, 3); // the 5 columns, the 5 rows and the 12-character name
    EXPECT_TRUE(Errored("GLSL: Invalid type in hlslcc vectorized matrix"));
}

TEST_F(ReflectionOnMesaTest, OnlyTheWholeInstancingPrefixMarksABlock)
{
    const char source[] = "#version 300 es\nprecision highp float;\n"
                          "layout(std140) uniform VexalInstancinG { vec4 _P; };\nlayout(std140) uniform VexalInstancingZ { vec4 _Q; };\n"
                          "#ifdef VERTEX\nvoid main() { gl_Position = _P + _Q; }\n#endif\n"
                          "#ifdef FRAGMENT\nlayout(location = 0) out highp vec4 r;\nvoid main() { r = vec4(1); }\n#endif\n";
    GpuProgramCreateInfo info;
    GlslGpuProgramGLES program(source, sizeof(source) - 1, info);
    ASSERT_TRUE(program.IsSupported());
    ASSERT_EQ(info.parameters->constantBuffers.size(), 2u);
    for (const ConstantBuffer& buffer : info.parameters->constantBuffers)
        EXPECT_EQ(buffer.kind, buffer.nameId == Id("VexalInstancingZ") ? kConstantBufferInstancing : kConstantBufferOrdinary);
}

TEST_F(ReflectionOnMesaTest, AStructArrayWithoutASecondElementCannotBeSized)
{
    const char source[] = "#version 300 es\nprecision highp float;\n"
                          "struct S { vec4 a; };\nlayout(std140) uniform Single { S one[1]; };\n"
                          "#ifdef VERTEX\nvoid main() { gl_Position = one[0].a; }\n#endif\n"
                          "#ifdef FRAGMENT\nlayout(location = 0) out highp vec4 r;\nvoid main() { r = vec4(1); }\n#endif\n";
    GpuProgramCreateInfo info;
    GlslGpuProgramGLES program(source, sizeof(source) - 1, info);
    ASSERT_TRUE(program.IsSupported());
    EXPECT_TRUE(Errored("GLSL: Cannot determine the struct size for 'one'.")) << ::testing::PrintToString(errors);
    ASSERT_EQ(info.parameters->constantBuffers.size(), 1u);
    EXPECT_TRUE(info.parameters->constantBuffers[0].structs.empty());
}
} // namespace
