#include <cmath>
#include <limits>
#include "Runtime/GfxDevice/GfxRenderStates.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderHelpers.h"
#include "Runtime/Graphics/SpriteFrame/Tests/SpriteTestSupport.h"

namespace
{
int LinearSpace() { return 1; }
int GammaSpace() { return 0; }

uint8_t Packed(float v) { return uint8_t(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f); }

// Keeps the descriptions the states were made from.
struct StencilDevice : RecordingGfxDevice
{
    struct State : DeviceStencilState
    {
        GfxStencilState desc;
    };
    std::vector<std::unique_ptr<State>> states;
    DeviceStencilState* CreateStencilState(const GfxStencilState& desc) override
    {
        RecordingGfxDevice::CreateStencilState(desc);
        states.push_back(std::make_unique<State>());
        states.back()->desc = desc;
        return states.back().get();
    }
};
} // namespace

TEST(SpriteRenderHelpers, ColoursGoToTheActiveSpaceThenEightBits)
{
    {
        ScopedSlotInstall<ActiveColorSpaceQuery> linear(gActiveColorSpaceQuery, &LinearSpace);
        const ColorRGBA32 c = GammaToActiveColorSpaceRGBA32(ColorRGBAf(0.5f, 0.04045f, 1.0f, 0.3f));
        // ((0.5 + 0.055) / 1.055)^2.4 is about 0.214; at most 0.04045 divides by 12.92.
        EXPECT_EQ(c.r, Packed(float(std::pow((0.5 + 0.055) / 1.055, 2.4))));
        EXPECT_EQ(c.r, 55);
        EXPECT_EQ(c.g, Packed(0.04045f / 12.92f));
        EXPECT_EQ(c.b, 255);
        EXPECT_EQ(c.a, Packed(0.3f)); // alpha is never converted
        // Above 1 a channel follows the 2.2 power, then clamps; NaN packs as 0.
        const ColorRGBA32 bright = GammaToActiveColorSpaceRGBA32(ColorRGBAf(2.0f, std::numeric_limits<float>::quiet_NaN(), -1.0f, 1.0f));
        EXPECT_EQ(bright.r, 255);
        EXPECT_EQ(bright.g, 0);
        EXPECT_EQ(bright.b, 0);
    }
    ScopedSlotInstall<ActiveColorSpaceQuery> gamma(gActiveColorSpaceQuery, &GammaSpace);
    const ColorRGBA32 c = GammaToActiveColorSpaceRGBA32(ColorRGBAf(0.5f, 0.04045f, 1.0f, 0.3f));
    EXPECT_EQ(c.r, 128);
    EXPECT_EQ(c.g, Packed(0.04045f));
    EXPECT_EQ(c.a, Packed(0.3f));
    EXPECT_EQ(GammaToActiveColorSpaceRGBA32(ColorRGBAf(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0)).r, 0);
}

TEST(SpriteRenderHelpers, MaskInteractionsMakeTheirStencilStates)
{
    StencilDevice device;
    struct Case
    {
        int32_t interaction;
        uint8_t enabled, readMask, writeMask, compare;
    } cases[] = {{0, 0, 255, 255, 8}, {1, 1, 255, 0, 4}, {2, 1, 255, 0, 5}};
    for (const Case& c : cases)
    {
        DeviceStencilState* state = CreateSpriteMaskStencilState(device, c.interaction);
        ASSERT_NE(state, nullptr) << c.interaction;
        const GfxStencilState& desc = device.states.back()->desc;
        EXPECT_EQ(desc.enabled, c.enabled) << c.interaction;
        EXPECT_EQ(desc.readMask, c.readMask) << c.interaction;
        EXPECT_EQ(desc.writeMask, c.writeMask) << c.interaction;
        for (const uint8_t* face : {desc.front, desc.back})
        {
            EXPECT_EQ(face[0], c.compare) << c.interaction;
            EXPECT_EQ(face[1] | face[2] | face[3], 0) << c.interaction;
        }
    }
    device.ClearLog();
    EXPECT_EQ(CreateSpriteMaskStencilState(device, 3), nullptr);
    EXPECT_EQ(CreateSpriteMaskStencilState(device, -1), nullptr);
    EXPECT_EQ(device.Count("CreateStencilState"), 0);
    SetSpriteMaskStencilState(device, nullptr);
    EXPECT_EQ(device.Table({"SetStencilState"}), (std::vector<std::string>{"SetStencilState(null, 1)"}));
}

TEST(SpriteRenderHelpers, UVsOverAnOffsetPivotAndPaddedRectangle)
{
    // A sprite of 40 x 20 pixels whose packed rectangle (30 x 10) starts 4 and 6 pixels in,
    // pivot (0.25, 0.5), at pixel (100, 50) of a 256 x 128 texture, 10 pixels a unit.
    SpriteAtlasData data;
    data.textureRect = Rectf{104, 56, 30, 10};
    data.textureRectOffset = Vector2f(4, 6);
    data.uvTransform = Vector4f(10, 110, 10, 60);
    const Rectf rect{0, 0, 40, 20};
    const Vector2f pivot(0.25f, 0.5f);
    // Local (-0.6, -0.4) is the packed rectangle's lower left: pixel (104, 56).
    Vector2f positions[2] = {{-0.6f, -0.4f}, {2.4f, 0.6f}};
    Vector2f uvs[2];
    auto run = [&](uint32_t rotation) {
        data.settingsRaw = rotation << kSpriteSettingRotationShift;
        StrideIterator<Vector2f> out{reinterpret_cast<uint8_t*>(uvs), sizeof(Vector2f)};
        StrideIterator<Vector2f> end{reinterpret_cast<uint8_t*>(uvs + 2), sizeof(Vector2f)};
        GenerateSpriteUVs(out, end, StrideIterator<Vector2f>{reinterpret_cast<uint8_t*>(positions), sizeof(Vector2f)}, 256, 128, pivot, rect, data);
    };
    run(0);
    ExpectNear(uvs[0], Vector2f(104.0f / 256, 56.0f / 128), "lower left");
    ExpectNear(uvs[1], Vector2f(134.0f / 256, 66.0f / 128), "upper right");
    run(3);
    ExpectNear(uvs[0], Vector2f(134.0f / 256, 66.0f / 128), "lower left to upper right");
    ExpectNear(uvs[1], Vector2f(104.0f / 256, 56.0f / 128), "upper right to lower left");
    uvs[0] = Vector2f(9, 9);
    run(5);
    ExpectNear(uvs[0], Vector2f(9, 9), "untouched");
}
