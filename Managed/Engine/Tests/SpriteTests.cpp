#include <gtest/gtest.h>
#include "Managed/Engine/Sprite.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace VexalEngine;

namespace
{
// These stand in for a native sprite (the natives have tests of their own), so only the
// managed rules are under test.
int32_t s_Packed = 0, s_PackingMode = 0, s_BorderReads = 0;
void Border(ScriptingObjectPtr, Vector4f* out)
{
    ++s_BorderReads;
    *out = Vector4f(10, 4, 6, 2);
}
int32_t Packed(ScriptingObjectPtr) { return s_Packed; }
int32_t PackingMode(ScriptingObjectPtr) { return s_PackingMode; }
void TextureRect(ScriptingObjectPtr, Rectf* out) { *out = Rectf{32, 64, 16, 8}; }

class ManagedSpriteTest : public testing::Test
{
protected:
    // The fakes go when the suite ends, so a later suite over the real natives calls those.
    static void SetUpTestSuite()
    {
        s_Fakes = new vexrt::ScopedInternalCalls;
        vexrt::RegisterInternalCall(icalls::Sprite_get_border_Injected.Signature(), reinterpret_cast<const void*>(&Border), typeid(&Border));
        vexrt::RegisterInternalCall(icalls::Sprite_GetPacked.Signature(), reinterpret_cast<const void*>(&Packed), typeid(&Packed));
        vexrt::RegisterInternalCall(icalls::Sprite_GetPackingMode.Signature(), reinterpret_cast<const void*>(&PackingMode), typeid(&PackingMode));
        vexrt::RegisterInternalCall(icalls::Sprite_GetTextureRect_Injected.Signature(), reinterpret_cast<const void*>(&TextureRect), typeid(&TextureRect));
    }
    static void TearDownTestSuite()
    {
        delete s_Fakes;
        s_Fakes = nullptr;
    }
    static inline vexrt::ScopedInternalCalls* s_Fakes = nullptr;
};
} // namespace

TEST_F(ManagedSpriteTest, TheMinimumSizeAddsTheBordersReadOncePerComponent)
{
    s_BorderReads = 0;
    const Vector2 size = Sprites::DataUtility::GetMinSize(vexrt::New<Sprite>());
    EXPECT_EQ(size.x, 16.0f);
    EXPECT_EQ(size.y, 6.0f);
    EXPECT_EQ(s_BorderReads, 4);
    vexrt::Exception* e = managedtests::RaisedBy([] { Sprites::DataUtility::GetMinSize(nullptr); });
    EXPECT_EQ(managedtests::ClassNameOf(e), "System.NullReferenceException");
    EXPECT_EQ(s_BorderReads, 4); // refused before any engine call
}

TEST_F(ManagedSpriteTest, ATightlyPackedSpriteHasNoTextureRectangle)
{
    struct Case
    {
        int32_t packed, mode;
        bool empty;
    };
    for (const Case c : {Case{1, 0, true}, Case{1, 1, false}, Case{0, 0, false}})
    {
        s_Packed = c.packed;
        s_PackingMode = c.mode;
        const Rect rect = vexrt::New<Sprite>()->get_textureRect();
        EXPECT_EQ(rect.width, c.empty ? 0.0f : 16.0f) << c.packed << "/" << c.mode;
        EXPECT_EQ(rect.x, c.empty ? 0.0f : 32.0f) << c.packed << "/" << c.mode;
    }
}
