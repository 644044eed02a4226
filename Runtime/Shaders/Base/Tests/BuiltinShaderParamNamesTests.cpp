#include <gtest/gtest.h>
#include "Runtime/Shaders/Base/BuiltinShaderParamNames.h"

namespace
{
bool BuiltinParamNamesExist() { return FindBuiltinVectorParam("vexal_LightColor0"); }

// The lists for a case, destroyed after it only when it made them: the property names' start-up
// (another suite's) makes them for the rest of the run.
class BuiltinShaderParamNamesTest : public testing::Test
{
protected:
    bool made = false;
    void SetUp() override
    {
        made = !BuiltinParamNamesExist();
        CreateBuiltinParamNames();
    }
    void TearDown() override
    {
        if (made)
            DestroyBuiltinParamNames();
    }
};

TEST_F(BuiltinShaderParamNamesTest, LookupsFindNamesAliasesAndArrayNamesWithTheirCounts)
{
    enum List
    {
        kInstance,
        kVector,
        kMatrix,
        kTexture
    };
    struct Case
    {
        List list;
        const char* name;
        int index; // -1: not found
        int count; // element count at that index (vectors and matrices)
    };
    const Case cases[] = {
        {kVector, "vexal_LightColor", 0, 8},
        {kVector, "vexal_LightColor3", 3, 1},
        {kVector, "glstate_light2_attenuation", 26, 1},
        {kVector, "_ShadowOffsets", 48, 4},
        {kVector, "vexal_CameraWorldClipPlanes", 90, 6},
        {kVector, "vexal_HalfStereoSeparation", 120, 1},
        {kVector, "vexal_lightcolor0", -1, 0},
        {kInstance, "_Object2World", 0, 0},
        {kInstance, "_object2world", -1, 0},
        {kInstance, "vexal_MatrixVP", 5, 0},
        {kMatrix, "vexal_WorldToShadow", 6, 4},
        {kMatrix, "vexal_World2Shadow3", 9, 1},
        {kMatrix, "_LightMatrix0", 15, 1},
        {kMatrix, "vexal_MatrixPreviousMI", 20, 1},
        {kTexture, "white", 0, 0},
        {kTexture, "vexal_ProbeVolumeSH", 24, 0},
        {kTexture, "vexal_LightColor0", -1, 0},
    };
    for (const Case& c : cases)
    {
        int index = -7;
        bool found = false;
        switch (c.list)
        {
            case kInstance: found = FindBuiltinInstanceMatrixParam(c.name, &index); break;
            case kVector: found = FindBuiltinVectorParam(c.name, &index); break;
            case kMatrix: found = FindBuiltinMatrixParam(c.name, &index); break;
            case kTexture: found = FindBuiltinTextureParam(c.name, &index); break;
        }
        EXPECT_EQ(found, c.index >= 0) << c.name;
        EXPECT_EQ(index, c.index >= 0 ? c.index : -7) << c.name << ": the index is written only when found";
        if (c.index >= 0 && c.list == kVector)
        {
            EXPECT_EQ(GetBuiltinVectorParamCount(c.index), c.count) << c.name;
        }
        if (c.index >= 0 && c.list == kMatrix)
        {
            EXPECT_EQ(GetBuiltinMatrixParamCount(c.index), c.count) << c.name;
        }
    }
}

TEST_F(BuiltinShaderParamNamesTest, EveryCanonicalNameFindsItsOwnIndex)
{
    int index = -1;
    for (int i = 0; i < kBuiltinVectorParamCount; ++i)
        ASSERT_TRUE(FindBuiltinVectorParam(GetBuiltinVectorParamName(i), &index) && index == i) << i;
    for (int i = 0; i < kBuiltinMatrixParamCount; ++i)
        ASSERT_TRUE(FindBuiltinMatrixParam(GetBuiltinMatrixParamName(i), &index) && index == i) << i;
    for (int i = 0; i < kBuiltinTextureParamCount; ++i)
        ASSERT_TRUE(FindBuiltinTextureParam(GetBuiltinTextureParamName(i), &index) && index == i) << i;
    for (int i = 0; i < kBuiltinInstanceMatrixParamCount; ++i)
        ASSERT_TRUE(FindBuiltinInstanceMatrixParam(GetBuiltinInstanceMatrixParamName(i), &index) && index == i) << i;
}

TEST_F(BuiltinShaderParamNamesTest, NamesOfIndicesOutsideTheListsAreNonInit)
{
    EXPECT_EQ(kBuiltinVectorParamCount, 121);
    EXPECT_EQ(kBuiltinMatrixParamCount, 21);
    EXPECT_EQ(kBuiltinTextureParamCount, 25);
    EXPECT_EQ(kBuiltinInstanceMatrixParamCount, 6);
    EXPECT_STREQ(GetBuiltinVectorParamName(121), "<noninit>");
    EXPECT_STREQ(GetBuiltinVectorParamName(-1), "<noninit>");
    EXPECT_STREQ(GetBuiltinVectorParamName(33), "glstate_lightmodel_ambient");
    EXPECT_STREQ(GetBuiltinMatrixParamName(21), "<noninit>");
    EXPECT_STREQ(GetBuiltinMatrixParamName(14), "vexal_GUIClipTextureMatrix");
    EXPECT_STREQ(GetBuiltinTextureParamName(25), "<noninit>");
    EXPECT_STREQ(GetBuiltinTextureParamName(6), "linearGrey");
    EXPECT_STREQ(GetBuiltinInstanceMatrixParamName(6), "<noninit>");
    EXPECT_STREQ(GetBuiltinInstanceMatrixParamName(4), "glstate_matrix_projection");
}

TEST(BuiltinShaderParamNames, NothingIsFoundBeforeTheListsExist)
{
    const bool existed = BuiltinParamNamesExist();
    DestroyBuiltinParamNames();
    int index = -3;
    EXPECT_FALSE(FindBuiltinVectorParam("vexal_LightColor0", &index));
    EXPECT_EQ(index, -3);
    EXPECT_STREQ(GetBuiltinVectorParamName(0), "vexal_LightColor0");
    if (existed)
        CreateBuiltinParamNames();
}
} // namespace
