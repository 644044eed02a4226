// The default records that renderer kinds register for following transform changes.
#include <gtest/gtest.h>
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererTransformChangeRecord.h"

namespace
{
class RendererWithProperties : public IntermediateRenderer
{
public:
    explicit RendererWithProperties(ShaderPropertySheet* sheet) { m_CustomProperties = sheet; }
    ~RendererWithProperties() override { m_CustomProperties = nullptr; }
};

ShaderPropertySheet* FakeSheet(uintptr_t n) { return reinterpret_cast<ShaderPropertySheet*>(n * 64); }

TEST(RendererTransformChangeRecord, CreateAndCloneFillFromTheRendererAlone)
{
    RendererWithProperties first(FakeSheet(1)), second(FakeSheet(2));
    RendererTransformChangeRecord* made = CreateRendererTransformChangeRecord(first, kMemRenderer);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(made) % 8, 0u);
    EXPECT_EQ(made->customProperties, FakeSheet(1));
    EXPECT_EQ(made->lastUpdate, -1);
    EXPECT_EQ(made->changeMask, 0u);

    made->lastUpdate = 12;
    made->changeMask = 0xFF;
    RendererTransformChangeRecord* cloned = CloneRendererTransformChangeRecord(second, made, kMemRenderer);
    ASSERT_NE(cloned, made);
    EXPECT_EQ(cloned->customProperties, FakeSheet(2));
    EXPECT_EQ(cloned->lastUpdate, -1) << "the source record is not read";
    EXPECT_EQ(cloned->changeMask, 0u);

    DestroyRendererTransformChangeRecord(made, kMemRenderer);
    DestroyRendererTransformChangeRecord(cloned, kMemRenderer);
}
} // namespace
