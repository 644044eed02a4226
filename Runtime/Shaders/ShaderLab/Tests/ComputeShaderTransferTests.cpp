#include <cstring>
#include "Runtime/Shaders/ShaderLab/ComputeShader.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderLabTestSupport.h"

namespace
{
class ComputeShaderTransferTest : public ShaderNamesTest
{
protected:
    void SetUp() override
    {
        ShaderNamesTest::SetUp();
        if (!ObjectRegistryExists())
        {
            InitializeObjectModel();
            AssignTypeIndices();
        }
        shader = static_cast<ComputeShader*>(Object::Produce(ComputeShader::GetTypeStatic(), ComputeShader::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
    }
    void TearDown() override
    {
        DeleteObjectInternal(shader);
        ShaderNamesTest::TearDown();
    }
    // One kernel "CSMain" with a texture and a built-in sampler, 5 code bytes and the given
    // thread-group values; one constant buffer "CB" of 32 bytes holding a vector "_Val".
    static HandLaidBytes Laid(std::initializer_list<uint32_t> groupSize)
    {
        HandLaidBytes b;
        b.Text("Compute");                                   // 4 + 7 + 1 padding byte
        b.U32(1);                                            // variants
        b.U32(11).U32(3);                                    // renderer, level
        b.U32(1).Text("CSMain");                             // kernels
        b.U32(0);                                            // cbs: the count alone
        b.U32(1).Text("_Tex").Text("").U32(2).U32(3).U32(2); // textures
        b.U32(1).U32(5).U32(1);                              // builtinSamplers
        b.U32(0).U32(0);                                     // inBuffers, outBuffers
        b.U32(5).U8(1).U8(2).U8(3).U8(4).U8(5).Align();      // code and its 3 zero bytes
        b.U32(uint32_t(groupSize.size()));
        for (uint32_t v : groupSize)
            b.U32(v);
        b.U32(1).Text("CB").U32(32).U32(1).Text("_Val").U32(0).U32(16).U32(0).U32(1).U32(4); // constantBuffers
        b.U8(1).Align();                                                                     // resourcesResolved
        return b;
    }

    ComputeShader* shader = nullptr;
};
} // namespace

TEST_F(ComputeShaderTransferTest, AShaderLaidOutByHandReadsFieldByFieldAndWritesBackByteExact)
{
    const HandLaidBytes b = Laid({8, 8, 1});
    ASSERT_EQ(b.data.size() % 4, 0u);
    ASSERT_EQ(ReadDirectBytes(*shader, b.data.data(), b.data.size()), b.data.size());
    EXPECT_STREQ(shader->GetName(), "Compute");
    ASSERT_EQ(shader->GetVariants().size(), 1u);
    const ComputeShaderVariant& variant = shader->GetVariants()[0];
    EXPECT_EQ(variant.targetRenderer, 11);
    EXPECT_EQ(variant.targetLevel, 3);
    EXPECT_TRUE(variant.resourcesResolved);
    ASSERT_EQ(variant.kernels.size(), 1u);
    const ComputeShaderKernel& kernel = variant.kernels[0];
    EXPECT_EQ(kernel.name, Property("CSMain"));
    EXPECT_TRUE(kernel.cbs.empty());
    ASSERT_EQ(kernel.textures.size(), 1u);
    EXPECT_EQ(kernel.textures[0].name, Property("_Tex"));
    EXPECT_EQ(kernel.textures[0].bindPoint, 2);
    EXPECT_EQ(kernel.textures[0].samplerBindPoint, 3);
    EXPECT_EQ(kernel.textures[0].texDimension, 2);
    EXPECT_EQ(kernel.textures[0].deviceWords[0], -1) << "not stored";
    ASSERT_EQ(kernel.builtinSamplers.size(), 1u);
    EXPECT_EQ(kernel.builtinSamplers[0].sampler, 5u);
    EXPECT_EQ(kernel.code.size(), 5u);
    EXPECT_EQ(kernel.threadGroupSize.count, 3u);
    EXPECT_EQ(kernel.threadGroupSize.values[1], 8u);
    ASSERT_EQ(variant.constantBuffers.size(), 1u);
    EXPECT_EQ(variant.constantBuffers[0].byteSize, 32);
    ASSERT_EQ(variant.constantBuffers[0].params.size(), 1u);
    EXPECT_EQ(variant.constantBuffers[0].params[0].offset, 16);
    EXPECT_EQ(variant.constantBuffers[0].params[0].colCount, 4);
    ExpectBytes(*shader, b);
}

TEST_F(ComputeShaderTransferTest, AFourthThreadGroupValueIsReadPastAndDropped)
{
    const HandLaidBytes b = Laid({4, 2, 1, 9});
    ASSERT_EQ(ReadDirectBytes(*shader, b.data.data(), b.data.size()), b.data.size()) << "every stored value is read";
    const ComputeThreadGroupSize& size = shader->GetVariants()[0].kernels[0].threadGroupSize;
    EXPECT_EQ(size.count, 3u);
    EXPECT_EQ(size.values[0], 4u);
    EXPECT_EQ(size.values[2], 1u);
    EXPECT_EQ(shader->GetVariants()[0].constantBuffers[0].byteSize, 32) << "the fields after it are read in place";
}
