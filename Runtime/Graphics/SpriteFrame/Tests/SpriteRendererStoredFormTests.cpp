#include "Runtime/2D/SpriteMask/SpriteMask.h"
#include "Runtime/Graphics/SpriteFrame/Tests/SpriteRendererTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Tests/Fixtures/HandLaidBytes.h"

namespace
{
// A component on no game object, as the stored bytes say.
template <class T>
T& Standalone(std::vector<int32_t>& owned)
{
    T* c = CreateObjectFromCode<T>();
    owned.push_back(c->GetInstanceID());
    return *c;
}

// The renderer base of a component without a game object: enabled, shadows off, one empty
// material slot, no static batch, layer value 2 and order -3 on sorting layer 0.
HandLaidBytes RendererBase()
{
    HandLaidBytes b;
    b.U32(0).U32(0).U32(0);                                    // no game object
    b.U8(1).U8(0).U8(0).U8(1).U8(1).U8(1).U8(1).Align();       // enabled, shadows, occludee, motion, probes
    b.U32(1).U32(0);                                           // rendering layer mask, priority
    b.U32(0xFFFFFFFFu);                                        // no lightmaps
    b.F32(1).F32(1).F32(0).F32(0).F32(1).F32(1).F32(0).F32(0); // lightmap scale and offset, twice
    b.U32(1).U32(0).U32(0).U32(0).Align();                     // one empty material slot
    b.U32(0);                                                  // no static batch
    for (int i = 0; i < 9; ++i)                                // batch root, probe anchor, volume override
        b.U32(0);
    b.Align().U32(0).U8(2).U8(0).U8(0xFD).U8(0xFF); // sorting layer 0, value 2, order -3
    return b;
}
} // namespace

// The fields after the renderer base in their stored order, laid by hand from the field list.
TEST_F(SpriteRendererTest, TheStoredFormLaysTheSpriteRendererFieldsOutInOrder)
{
    HandLaidBytes b = RendererBase();
    b.U32(0).U32(0).U32(0);               // no sprite
    b.F32(1).F32(0.5f).F32(0.25f).F32(1); // colour
    b.U8(1).U8(0).Align();                // flipX, not flipY
    b.U32(2);                             // tiled
    b.F32(3).F32(1.5f);                   // size
    b.F32(0.75f);                         // adaptive threshold
    b.U32(1);                             // adaptive tile mode
    b.U8(1).Align();                      // sprite assigned
    b.U32(2).U32(1);                      // visible outside masks, sort point pivot
    SpriteRenderer& r = Standalone<SpriteRenderer>(owned);
    ASSERT_EQ(ReadDirectBytes(r, b.data.data(), b.data.size()), b.data.size());
    EXPECT_EQ(r.GetColor().g, 0.5f);
    EXPECT_TRUE(r.GetFlipX());
    EXPECT_FALSE(r.GetFlipY());
    EXPECT_EQ(r.GetDrawMode(), kSpriteDrawModeTiled);
    EXPECT_EQ(r.GetSize(), Vector2f(3, 1.5f));
    EXPECT_EQ(r.GetAdaptiveModeThreshold(), 0.75f);
    EXPECT_EQ(r.GetTileMode(), 1);
    EXPECT_TRUE(r.WasSpriteAssigned());
    EXPECT_EQ(r.GetMaskInteraction(), 2);
    EXPECT_EQ(r.GetSpriteSortPoint(), 1);
    EXPECT_EQ(r.GetSortingOrder(), -3);
    const dynamic_array<uint8_t> written = WriteDirectBytes(r);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), b.data);
}

TEST_F(SpriteRendererTest, TheStoredFormLaysTheSpriteMaskFieldsOutInOrder)
{
    HandLaidBytes b = RendererBase();
    b.U32(0).U32(0).U32(0);          // no sprite
    b.F32(0.5f);                     // alpha cutoff
    b.U32(7).U32(9);                 // front and back sorting layer IDs
    b.U8(3).U8(0).U8(1).U8(0);       // front layer value 3, back 1
    b.U8(0xFB).U8(0xFF).U8(4).U8(0); // front order -5, back 4
    b.U8(1).Align();                 // custom range
    b.U32(1);                        // sort point pivot
    SpriteMask& mask = Standalone<SpriteMask>(owned);
    ASSERT_EQ(ReadDirectBytes(mask, b.data.data(), b.data.size()), b.data.size());
    EXPECT_EQ(mask.GetAlphaCutoff(), 0.5f);
    EXPECT_EQ(mask.GetFrontSortingLayer(), 3);
    EXPECT_EQ(mask.GetBackSortingLayer(), 1);
    EXPECT_EQ(mask.GetFrontSortingOrder(), -5);
    EXPECT_EQ(mask.GetBackSortingOrder(), 4);
    EXPECT_TRUE(mask.IsCustomRangeActive());
    EXPECT_EQ(mask.GetSpriteSortPoint(), 1);
    const dynamic_array<uint8_t> written = WriteDirectBytes(mask);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), b.data);
}
