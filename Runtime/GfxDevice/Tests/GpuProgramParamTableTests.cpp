#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GpuProgramParamTable.h"
#include "Runtime/Shaders/Base/Tests/ShaderBaseTestSupport.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace
{
class GpuProgramParamTableTest : public PropertyNameTest
{
protected:
    static ConstantBuffer Buffer(const char* name, int32_t kind, int32_t size)
    {
        ConstantBuffer buffer;
        buffer.nameId = Id(name).index;
        buffer.kind = kind;
        buffer.size = size;
        return buffer;
    }
};

TEST_F(GpuProgramParamTableTest, NewTableIsEmptyAndFinalizesToTheFixedSections)
{
    GpuProgramParamTable table;
    for (const BuiltinMatrixParam& builtin : table.builtinMatrices)
    {
        EXPECT_EQ(builtin.index, -1);
        EXPECT_EQ(builtin.rowCount, 0);
        EXPECT_EQ(builtin.bufferNameId, 0);
        EXPECT_FALSE(builtin.vectorised);
    }
    EXPECT_EQ(table.values.get_memory_label(), kMemDynamicArray);
    FinalizeParameterTable(table);
    // Loose terminator, texture count, buffer end word, sampler count.
    EXPECT_EQ(table.valueBufferSize, 16u);
    EXPECT_EQ(table.scalarCount + table.vectorCount + table.matrixCount, 0u);
}

TEST_F(GpuProgramParamTableTest, FloatAndFloat4ArraySizeTheLooseList)
{
    GpuProgramParamTable table;
    AddVectorParam(table, "_Tint", 16, 3, kGpuValueFloat, 4, -1, -1, nullptr);
    AddVectorParam(table, "_Cutoff", 0, 0, kGpuValueFloat, 1, -1, -1, nullptr);
    FinalizeParameterTable(table);
    EXPECT_EQ(table.scalarCount, 1u);
    EXPECT_EQ(table.vectorCount, 1u);
    EXPECT_EQ(table.matrixCount, 0u);
    // Loose list 4 + 8 + 52 = 64, then the three fixed words.
    EXPECT_EQ(table.valueBufferSize, 64u + 12u);
    ASSERT_EQ(table.values.size(), 2u);
    EXPECT_EQ(table.values[0].nameId, Id("_Cutoff").index);
    EXPECT_EQ(table.values[1].nameId, Id("_Tint").index);
    EXPECT_EQ(table.values[1].arraySize, 3);
    EXPECT_EQ(table.values[1].columnCount, 4);
}

TEST_F(GpuProgramParamTableTest, SortingPutsScalarsThenVectorsThenMatricesAndSizesEachSection)
{
    GpuProgramParamTable table;
    AddSerializedMatrixParam(table, "_Mat", 0, 2, kGpuValueFloat, 4, -1, -1, nullptr); // 64*2+4
    AddVectorParam(table, "_V3", 0, 0, kGpuValueFloat, 3, -1, -1, nullptr);            // 20
    // A 1x4 matrix sorts among the float4s but after them, and counts as a matrix.
    AddMatrixParam(table, "_Row", 0, 0, kGpuValueFloat, 1, 4, -1, -1, kValueParamMatrix, nullptr); // 68
    AddVectorParam(table, "_V4", 0, 0, kGpuValueFloat, 4, -1, -1, nullptr);                        // 20
    AddVectorParam(table, "_S", 0, 5, kGpuValueInt, 1, -1, -1, nullptr);                           // 4*5+4
    FinalizeParameterTable(table);

    const char* order[] = {"_S", "_V3", "_V4", "_Row", "_Mat"};
    ASSERT_EQ(table.values.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(table.values[i].nameId, Id(order[i]).index) << i;
    EXPECT_EQ(table.scalarCount, 1u);
    EXPECT_EQ(table.vectorCount, 2u);
    EXPECT_EQ(table.matrixCount, 2u);
    EXPECT_EQ(table.values[4].columnCount, 4);
    EXPECT_EQ(table.values[4].flags, kValueParamMatrix);
    EXPECT_EQ(table.valueBufferSize, 4u + 24 + 20 + 20 + 68 + 132 + 12);
}

TEST_F(GpuProgramParamTableTest, ConstantBuffersCountTheirOwnValuesAndOnlyOrdinaryOnesAreSized)
{
    GpuProgramParamTable table;
    table.constantBuffers.push_back(Buffer("Globals", kConstantBufferOrdinary, 32));
    table.constantBuffers.push_back(Buffer("VexalInstancing_Props", kConstantBufferInstancing, 256));
    AddVectorParam(table, "_A", 0, 0, kGpuValueFloat, 1, 0, -1, nullptr);
    AddVectorParam(table, "_B", 16, 0, kGpuValueFloat, 4, 0, -1, nullptr);
    AddVectorParam(table, "_C", 0, 0, kGpuValueFloat, 4, 1, -1, nullptr);
    AddSerializedMatrixParam(table, "_D", 16, 0, kGpuValueFloat, 4, 1, -1, nullptr);
    FinalizeParameterTable(table);

    EXPECT_TRUE(table.values.empty());
    const ConstantBuffer& globals = table.constantBuffers[0];
    const ConstantBuffer& instancing = table.constantBuffers[1];
    EXPECT_EQ(globals.values.size(), 2u);
    EXPECT_EQ(globals.scalarCount, 1u);
    EXPECT_EQ(globals.vectorCount, 1u);
    EXPECT_EQ(instancing.vectorCount, 1u);
    EXPECT_EQ(instancing.matrixCount, 1u);
    // Loose 4, globals 4 + 8 + 20, instancing skip word 4, fixed 12.
    EXPECT_EQ(table.valueBufferSize, 4u + 32 + 4 + 12);
}

TEST_F(GpuProgramParamTableTest, TexturesBuffersAndSamplersAddToTheSize)
{
    GpuProgramParamTable table;
    AddTextureParam(table, "_MainTex", 2, 1, true, 2, nullptr);
    AddTextureParam(table, "_Mask", 3, -1, false, 3, nullptr);
    AddBufferParam(table, "_Data", 5, nullptr, -1, -1);
    AddUAVParam(table, "_Out", 1, 4, nullptr);
    table.samplers.push_back({7, 0x1234});
    FinalizeParameterTable(table);
    EXPECT_EQ(table.valueBufferSize, 4u + 32 + 4 + 20 + 8 + 4 + 4);
    ASSERT_EQ(table.textures.size(), 2u);
    EXPECT_EQ(table.textures[0].index, 2);
    EXPECT_EQ(table.textures[0].samplerIndex, 1);
    EXPECT_TRUE(table.textures[0].multisampled);
    EXPECT_EQ(table.textures[1].dimension, 3);
    ASSERT_EQ(table.uavs.size(), 1u);
    EXPECT_EQ(table.uavs[0].originalIndex, 4);
    ASSERT_EQ(table.buffers.size(), 1u);
    EXPECT_EQ(table.buffers[0].index, 5);
    EXPECT_EQ(table.buffers[0].counterBinding, -1);
}

TEST_F(GpuProgramParamTableTest, PerObjectMatricesFillTheirSlotAndOnlyTheViewOnesBecomeValues)
{
    GpuProgramParamTable table;
    table.constantBuffers.push_back(Buffer("PerDraw", kConstantBufferOrdinary, 128));
    SortedIntVector used;
    AddSerializedMatrixParam(table, "vexal_ObjectToWorld", 0, 0, kGpuValueFloat, 4, 0, -1, &used);
    AddMatrixParam(table, "vexal_MatrixV", 7, 0, kGpuValueFloat, 4, 3, -1, -1, kValueParamMatrix | kValueParamVectorisedMatrix, &used);

    const BuiltinMatrixParam& world = table.builtinMatrices[0];
    EXPECT_EQ(world.index, 0);
    EXPECT_EQ(world.rowCount, 4);
    EXPECT_EQ(world.columnCount, 4);
    EXPECT_EQ(world.bufferNameId, Id("PerDraw").index);
    EXPECT_EQ(world.bufferSize, 128);
    EXPECT_FALSE(world.vectorised);
    EXPECT_TRUE(table.constantBuffers[0].values.empty());

    const BuiltinMatrixParam& view = table.builtinMatrices[2];
    EXPECT_EQ(view.index, 7);
    EXPECT_EQ(view.columnCount, 3);
    EXPECT_EQ(view.bufferNameId, 0); // loose: no holding buffer
    EXPECT_TRUE(view.vectorised);
    ASSERT_EQ(table.values.size(), 1u);
    EXPECT_EQ(table.values[0].nameId, Id("vexal_MatrixV").index);
    EXPECT_EQ(table.values[0].flags, kValueParamMatrix | kValueParamVectorisedMatrix);

    for (int slot : {1, 3, 4, 5})
        EXPECT_EQ(table.builtinMatrices[slot].index, -1) << slot;
    // Neither is a user name: one is consumed by its slot, the other is a built-in id.
    EXPECT_TRUE(used.empty());
}

TEST_F(GpuProgramParamTableTest, UsedNamesRecordUserIdsFromEveryAddButNotBuiltinOnes)
{
    GpuProgramParamTable table;
    table.constantBuffers.push_back(Buffer("Props", kConstantBufferInstancing, 64));
    table.constantBuffers[0].structs.push_back({});
    SortedIntVector used;
    AddVectorParam(table, "_Color", 0, 0, kGpuValueFloat, 4, -1, -1, &used);
    AddVectorParam(table, "_Member", 16, 8, kGpuValueFloat, 2, 0, 0, &used);
    AddSerializedMatrixParam(table, "_Bone", 32, 0, kGpuValueFloat, 4, 0, 0, &used);
    AddTextureParam(table, "_MainTex", 0, -1, false, 2, &used);
    AddUAVParam(table, "_Out", 0, 0, &used);
    AddBufferParam(table, "_Data", 0, &used, -1, -1);
    AddVectorParam(table, "vexal_LightColor0", 0, 0, kGpuValueFloat, 4, -1, -1, &used); // a built-in vector
    ASSERT_TRUE(Id("vexal_LightColor0").IsBuiltin());

    for (const char* name : {"_Color", "_Member", "_Bone", "_MainTex", "_Out", "_Data"})
        EXPECT_TRUE(used.Contains(Id(name).index)) << name;
    EXPECT_EQ(used.size(), 6u);

    // Struct members keep offset, type and shape; the array size is not kept.
    const dynamic_array<StructMember>& members = table.constantBuffers[0].structs[0].members;
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].offset, 16);
    EXPECT_EQ(members[0].rowCount, 1);
    EXPECT_EQ(members[0].columnCount, 2);
    EXPECT_EQ(members[1].rowCount, 4);
    EXPECT_EQ(members[1].columnCount, 4);
    EXPECT_TRUE(table.constantBuffers[0].values.empty());
}
} // namespace
