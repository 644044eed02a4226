// The flare asset: its stored form from hand-laid bytes, and what the flare manager reads of it.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Camera/RenderLoops/Flares/Flare.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
class FlareAssetTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
    void TearDown() override
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DeleteObjectInternal(*it);
    }
    template <class T>
    T& Make()
    {
        T* o = CreateObjectFromCode<T>();
        objects.push_back(o);
        return *o;
    }
    std::vector<Object*> objects;
};

// A flare of two elements, field by field: name, texture, layout, elements, fog.
StoredBytes LayFlare(int32_t texture)
{
    StoredBytes b;
    b.String("Sun");
    b.Int32(texture).Int64(0); // m_FlareTexture, in memory
    b.Int32(2);                // m_TextureLayout
    b.Int32(2);                // m_Elements: count
    b.Int32(0).Float(0.0f).Float(20.0f).Float(1).Float(0.5f).Float(0.25f).Float(1).UInt8(1).UInt8(0).UInt8(1).UInt8(0);
    b.Int32(3).Float(0.5f).Float(5.0f).Float(0).Float(1).Float(0).Float(0.5f).UInt8(0).UInt8(1).UInt8(0).UInt8(1);
    b.UInt8(0).Pad(); // m_UseFog
    return b;
}

TEST_F(FlareAssetTest, StoredFormReadsFromHandLaidBytesAndWritesThemBack)
{
    Texture2D& texture = Make<Texture2D>();
    const StoredBytes stored = LayFlare(texture.GetInstanceID());
    Flare& flare = Make<Flare>();
    ASSERT_EQ(ReadObject(flare, stored.bytes, kTransferSkipObjectLinks), stored.bytes.size());
    EXPECT_STREQ(flare.GetName(), "Sun");
    EXPECT_EQ(flare.m_FlareTexture.GetInstanceID(), texture.GetInstanceID());
    EXPECT_EQ(flare.m_TextureLayout, 2);
    ASSERT_EQ(flare.m_Elements.size(), 2u);
    const FlareElement& e = flare.m_Elements[1];
    EXPECT_EQ(e.imageIndex, 3);
    EXPECT_EQ(e.position, 0.5f);
    EXPECT_EQ(e.size, 5.0f);
    EXPECT_EQ(e.color.g, 1.0f);
    EXPECT_EQ(e.color.a, 0.5f);
    EXPECT_FALSE(e.useLightColor);
    EXPECT_TRUE(e.rotate);
    EXPECT_FALSE(e.zoom);
    EXPECT_TRUE(e.fade);
    EXPECT_TRUE(flare.m_Elements[0].useLightColor);
    EXPECT_TRUE(flare.m_Elements[0].zoom);
    EXPECT_FALSE(flare.m_UseFog);
    EXPECT_EQ(WriteObject(flare, kTransferSkipObjectLinks), stored.bytes);
}

TEST_F(FlareAssetTest, TheManagerResolvesOnlyALiveFlareAndReadsWhatItStores)
{
    Flare& flare = Make<Flare>();
    flare.m_TextureLayout = 1;
    flare.m_Elements.push_back(FlareElement{2, 0.25f, 10.0f, ColorRGBAf(1, 1, 1, 1), true, false, true, false});
    FlareAssetView view;
    auto* resolve = &ResolveFlareAsset; // what the flare manager reads assets through
    ASSERT_TRUE(resolve(flare.GetInstanceID(), view));
    EXPECT_EQ(view.textureLayout, 1);
    EXPECT_TRUE(view.useFog) << "the default";
    ASSERT_EQ(view.elementCount, 1);
    EXPECT_EQ(view.elements[0].imageIndex, 2);
    EXPECT_EQ(view.elements[0].size, 10.0f);
    Texture2D& other = Make<Texture2D>();
    EXPECT_FALSE(resolve(other.GetInstanceID(), view)) << "not a flare";
    EXPECT_FALSE(resolve(0, view));
}

TEST_F(FlareAssetTest, NegativeLayoutsAndImagesAreReadAsZero)
{
    Flare& flare = Make<Flare>();
    flare.m_TextureLayout = -4;
    flare.m_Elements.push_back(FlareElement{-7, 0, 1, ColorRGBAf(1, 1, 1, 1), false, false, false, false});
    flare.CheckConsistency();
    EXPECT_EQ(flare.m_TextureLayout, 0);
    EXPECT_EQ(flare.m_Elements[0].imageIndex, 0);
}
} // namespace
