// End to end on the OpenGL ES device over the host's GL (Mesa): a quad mesh over the left half
// of a 16 x 16 target, uploaded through the device (its quads as a triangle list), drawn with a
// flat-colour GLSL program the device made, after GraphicsHelper::Clear with another colour.
// The device's own draw call comes with its GLSL draws; until then the mesh's device buffers
// are bound through the device's attribute set-up and drawn with one GL call.
#include <GLES3/gl3.h>
#include <optional>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceOnMesaTest.h"
#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshGfxServices.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/MainContextGLES.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
constexpr int kSize = 16;

class MeshOnGLESTest : public GfxDeviceGLESOnMesaTest
{
protected:
    MeshOnGLESTest() : GfxDeviceGLESOnMesaTest(kSize, kSize) {}

    void SetUp() override
    {
        GfxDeviceGLESOnMesaTest::SetUp();
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        InstallMeshGfxServices();
    }
    void TearDown() override
    {
        UninstallMeshGfxServices();
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        GfxDeviceGLESOnMesaTest::TearDown();
    }
};

GLuint NameOf(GfxBuffer* buffer) { return static_cast<BufferGLES*>(buffer)->GetData()->GetName(); }
} // namespace

TEST_F(MeshOnGLESTest, AQuadMeshDrawnAfterAClearShowsBothColours)
{
    device->BeginFrame();
    device->SetViewport(RectInt{0, 0, kSize, kSize});
    const ColorRGBAf clear(0.2f, 0.4f, 0.6f, 1.0f);
    GraphicsHelper::Clear(kClearTargetColor, clear, 1.0f, 0, nullptr);

    Mesh* mesh = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate);
    const Vector3f corners[4] = {{-1, -1, 0}, {-1, 1, 0}, {0, 1, 0}, {0, -1, 0}};
    mesh->SetVertices(corners, 4);
    const uint32_t quad[4] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(quad, 4, 0, kPrimitiveQuads));
    mesh->UploadMeshData(false);
    MeshDrawBuffers draw;
    ASSERT_TRUE(mesh->GetMeshBuffers(draw, 0x1));
    ASSERT_EQ(draw.streamCount, 1u);
    const GfxDrawArgs range = mesh->GetSubMeshDrawRange(0, false);
    ASSERT_EQ(range.indexCount, 6u);

    const char* source = "#version 300 es\n#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = vec4(in_POSITION0.xyz, 1.0); }\n#endif\n"
                         "#ifdef FRAGMENT\nout lowp vec4 colour;\nvoid main() { colour = vec4(0.0, 1.0, 0.0, 1.0); }\n#endif\n";
    GpuProgramCreateInfo info;
    info.name = "Test/Flat";
    GpuProgram* program = nullptr;
    for (int32_t type = 2; type <= 8 && program == nullptr; ++type)
        program = device->CreateGpuProgram(type, source, &info);
    ASSERT_NE(program, nullptr);
    const GlslProgramVariant* variant = static_cast<GlslGpuProgramGLES*>(program)->GetCurrentVariant();
    ASSERT_NE(variant, nullptr);
    ASSERT_NE(variant->program, 0u);

    glUseProgram(variant->program);
    VertexChannelsInfo layout;
    std::memcpy(static_cast<void*>(layout.channels), mesh->GetMeshBuffersRecord().vertexFormat->GetChannels(), sizeof(layout.channels));
    SetupVertexAttributes(0x1, layout, draw.streams, draw.strides, int32_t(draw.streamCount), 0, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, NameOf(draw.indexBuffer));
    glDrawElements(GL_TRIANGLES, GLsizei(range.indexCount), GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(uintptr_t(range.firstIndexByte)));
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    ASSERT_TRUE(device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
    // The quad covers clip x -1..0: pixel columns 0-7; the rest keeps the clear colour.
    const uint8_t green[4] = {0, 255, 0, 255};
    const uint8_t cleared[4] = {uint8_t(0.2f * 255 + 0.5f), uint8_t(0.4f * 255 + 0.5f), uint8_t(0.6f * 255 + 0.5f), 255};
    int wrong = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const uint8_t* expected = x < kSize / 2 ? green : cleared;
            for (int c = 0; c < 4; ++c)
                wrong += std::abs(int(pixels[(size_t(y) * kSize + x) * 4 + c]) - int(expected[c])) > 1;
        }
    EXPECT_EQ(wrong, 0) << "first pixel " << int(pixels[0]) << "," << int(pixels[1]) << "," << int(pixels[2]) << " last " << int(pixels[pixels.size() - 4]);
    device->DestroyGpuProgram(program);
    DeleteObjectInternal(mesh);
}
