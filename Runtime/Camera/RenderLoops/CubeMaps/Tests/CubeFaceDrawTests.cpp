// A cube face drawn on the recording device: the face made active and the quad's corner
// directions, read from the face table by hand. The shader system starts every start-up node
// of the executable, so these run in a process of their own.
#include <gtest/gtest.h>
#include "Runtime/Camera/RenderLoops/CubeMaps/CubeFaceDraw.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandBufferTestSupport.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
class CubeFaceTest : public RenderTargetShaderTest
{
protected:
    ShaderStateContext context;
    void TearDown() override
    {
        SetActiveRenderTexture(nullptr, 0, -1, 0, 0);
        RenderTargetShaderTest::TearDown();
    }
    Material* OnePassMaterial()
    {
        Shader* s = NewShader("Test/Cube");
        AddPass(s, "Face");
        Parse(s);
        Material* m = Material::CreateMaterial(s, 0);
        made.push_back(m);
        return m;
    }
};
} // namespace

TEST_F(CubeFaceTest, AFaceQuadCarriesItsCornerDirectionsInTheOrderC0C3C2C1)
{
    CubeFaceDrawState state;
    state.material = OnePassMaterial();
    device.ClearLog();
    DrawCubeFace(device, context, state, nullptr, 0, 2, 0.5f);
    // Face 2 (+Y): c0 (-1, 1, -1), c1 (1, 1, -1), c2 (1, 1, 1), c3 (-1, 1, 1).
    EXPECT_EQ(device.Table({"ImmediateBegin", "ImmediateTexCoord", "ImmediateVertex", "ImmediateEnd"}),
              (std::vector<std::string>{"ImmediateBegin(2, 17)", "ImmediateTexCoord(0, -1, 1, -1)", "ImmediateVertex(0, 0, 0.5)",
                                        "ImmediateTexCoord(0, -1, 1, 1)", "ImmediateVertex(0, 1, 0.5)", "ImmediateTexCoord(0, 1, 1, 1)",
                                        "ImmediateVertex(1, 1, 0.5)", "ImmediateTexCoord(0, 1, 1, -1)", "ImmediateVertex(1, 0, 0.5)", "ImmediateEnd()"}));
}

TEST_F(CubeFaceTest, AFaceOutsideTheCubeOrAPassThatDoesNotApplyDrawsNothing)
{
    CubeFaceDrawState state;
    state.material = OnePassMaterial();
    device.ClearLog();
    DrawCubeFace(device, context, state, nullptr, 0, 6, 1);
    state.pass = 3;
    DrawCubeFace(device, context, state, nullptr, 0, 0, 1);
    EXPECT_EQ(device.Count("ImmediateBegin"), 0);
}
