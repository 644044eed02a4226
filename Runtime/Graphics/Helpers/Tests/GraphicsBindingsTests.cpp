#include <algorithm>
#include <optional>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Graphics/Helpers/GraphicsBindings.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Graphics/Mesh/Tests/MeshDeviceTestSupport.h"
#include "Runtime/Graphics/TextureClasses/ArrayTextures.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/FakeEngineAssemblies.h"

namespace
{
// Keeps what each blit was asked, as text.
struct RecordingBlit : IGraphicsBlit
{
    std::vector<std::string> calls;
    GUITextureDraw lastDraw{};
    void Blit(Texture* source, RenderTexture* destination, int32_t slice, Vector2f scale, Vector2f offset, uint32_t flags) override
    {
        calls.push_back("Blit " + std::to_string(source != nullptr) + " " + std::to_string(destination != nullptr) + " slice " + std::to_string(slice) +
                        " scale " + std::to_string(int(scale.x)) + "," + std::to_string(int(scale.y)) + " offset " + std::to_string(int(offset.x)) + "," +
                        std::to_string(int(offset.y)) + " flags " + std::to_string(flags));
    }
    void BlitWithMaterial(Texture*, RenderTexture*, int32_t slice, Material* material, int32_t pass, uint32_t flags, int32_t face, Vector2f, Vector2f) override
    {
        calls.push_back("BlitWithMaterial slice " + std::to_string(slice) + " material " + std::to_string(material != nullptr) + " pass " +
                        std::to_string(pass) + " flags " + std::to_string(flags) + " face " + std::to_string(face));
    }
    Material* GetBlitMaterial(int32_t) override { return nullptr; }
    void DrawGUITexture(const GUITextureDraw& draw) override
    {
        calls.push_back("DrawGUITexture");
        lastDraw = draw;
    }
};

class GraphicsBindingsTest : public MeshDeviceTest
{
protected:
    RecordingBlit blit;
    std::optional<ScopedSlotInstall<IGraphicsBlit>> install;
    std::vector<Object*> objects;
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        install.emplace(gGraphicsBlit, &blit);
        device.Caps().maxTextureSize = 64;
        device.Caps().textureArraySupport = 3;
        device.Caps().maxTextureArraySlices = 8;
    }
    void TearDown() override
    {
        for (Object* o : objects)
            DeleteObjectInternal(o);
        install.reset();
        MeshDeviceTest::TearDown();
    }
    template <class T>
    ScriptingObjectPtr Wrapped(T*& made)
    {
        made = CreateObjectFromCode<T>(kInitAfterLoadInstantiate, kMemTexture);
        objects.push_back(made);
        return Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineObject>(), made);
    }
};
} // namespace

TEST_F(GraphicsBindingsTest, BlitsAskEverySliceOnlyForAnArraySource)
{
    Texture2D* flat;
    Texture2DArray* array;
    RenderTexture* target;
    ScriptingObjectPtr flatWrapper = Wrapped(flat), arrayWrapper = Wrapped(array), targetWrapper = Wrapped(target);
    ASSERT_TRUE(array->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    GraphicsBindings::Blit2(flatWrapper, targetWrapper);
    GraphicsBindings::Blit2(arrayWrapper, targetWrapper);
    GraphicsBindings::Blit2(flatWrapper, flatWrapper); // not a render texture: the back buffer
    EXPECT_EQ(blit.calls, (std::vector<std::string>{"Blit 1 1 slice 0 scale 1,1 offset 0,0 flags 1", "Blit 1 1 slice -1 scale 1,1 offset 0,0 flags 1",
                                                    "Blit 1 0 slice 0 scale 1,1 offset 0,0 flags 1"}));
    EXPECT_EQ(GraphicsBindings::Internal_GetMaxDrawMeshInstanceCount(), 1023);
}

TEST_F(GraphicsBindingsTest, DrawTextureTurnsTheColourIntoClampedRoundedBytes)
{
    Texture2D* texture;
    Internal_DrawTextureArguments arguments{};
    arguments.texture = Wrapped(texture);
    const float colour[4] = {-0.5f, 0.5f, 1.5f, 0.2f};
    std::copy_n(colour, 4, arguments.color);
    arguments.screenRect[2] = 32;
    arguments.pass = 2;
    GraphicsBindings::Internal_DrawTexture(&arguments);
    ASSERT_EQ(blit.calls, (std::vector<std::string>{"DrawGUITexture"}));
    // Each channel clamped to 0..1, times 255, plus 0.5, truncated.
    EXPECT_EQ(blit.lastDraw.color.r, 0);
    EXPECT_EQ(blit.lastDraw.color.g, 128);
    EXPECT_EQ(blit.lastDraw.color.b, 255);
    EXPECT_EQ(blit.lastDraw.color.a, 51);
    EXPECT_EQ(blit.lastDraw.texture, texture);
    EXPECT_EQ(blit.lastDraw.material, nullptr);
    EXPECT_EQ(blit.lastDraw.screenRect[2], 32.0f);
    EXPECT_EQ(blit.lastDraw.pass, 2);
}
