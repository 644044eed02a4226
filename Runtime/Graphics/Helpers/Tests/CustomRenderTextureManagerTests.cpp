#include "Runtime/Graphics/Helpers/CustomRenderTextureManager.h"
#include "Runtime/Graphics/Mesh/Tests/MeshDeviceTestSupport.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Misc/ITextureSystem.h"
#include "Runtime/Shaders/ShaderLab/Material.h"

namespace
{
class CustomRenderTextureManagerTest : public MeshDeviceTest
{
protected:
    std::vector<Material*> materials;
    void TearDown() override
    {
        for (Material* m : materials)
            DeleteObjectInternal(m);
        MeshDeviceTest::TearDown();
    }
    void Keep(CustomRenderTextureManager& manager)
    {
        if (manager.GetBlitMaterial() != nullptr && (materials.empty() || materials.back() != manager.GetBlitMaterial()))
            materials.push_back(manager.GetBlitMaterial());
    }
};
} // namespace

TEST_F(CustomRenderTextureManagerTest, TheBlitResourcesAreMadeOnceAFrameUnlessForcedOrReinitialised)
{
    CustomRenderTextureManager manager;
    EXPECT_EQ(manager.GetPropertyID(0), ResolveFastPropertyName("CustomRenderTextureCenters"));
    EXPECT_EQ(manager.GetPropertyID(7), ResolveFastPropertyName("_SelfTextureCube"));
    EXPECT_FALSE(manager.IsInitialized());

    manager.UpdateCustomRenderTextures(false);
    Keep(manager);
    ASSERT_TRUE(manager.IsInitialized());
    Material* first = manager.GetBlitMaterial();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetHideFlags(), 61u);
    EXPECT_EQ(device.Count("CreateDepthState"), 1);

    manager.UpdateCustomRenderTextures(false); // the same frame: nothing
    manager.UpdateCustomRenderTextures(true);  // forced: processed again, resources kept
    EXPECT_EQ(manager.GetBlitMaterial(), first);
    EXPECT_EQ(device.Count("CreateDepthState"), 1);

    manager.ReinitializeCustomRenderTextures();
    Keep(manager);
    EXPECT_NE(manager.GetBlitMaterial(), first) << "a new material; the old one stays with the object system";
    EXPECT_EQ(device.Count("CreateDepthState"), 2);
}

TEST_F(CustomRenderTextureManagerTest, TheStepSlotAndTheGraphicsCallbackReachTheGlobalManager)
{
    const bool existed = GetCustomRenderTextureManager() != nullptr;
    if (!existed)
        CreateCustomRenderTextureManager();
    CustomRenderTextureManager* manager = GetCustomRenderTextureManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(gUpdateCustomRenderTextures.Get(), nullptr);
    gUpdateCustomRenderTextures.Get()(true);
    // A manager made before this case keeps its material past it: only this case's own are freed.
    if (!existed)
        Keep(*manager);
    Material* made = manager->GetBlitMaterial();
    ASSERT_NE(made, nullptr);
    // By instance ID: the new material may take the freed one's memory.
    const int32_t madeID = made->GetInstanceID();
    GlobalCallbacks::Get().graphicsResourcesReinitialized.Invoke();
    if (!existed)
        Keep(*manager);
    ASSERT_NE(manager->GetBlitMaterial(), nullptr);
    EXPECT_NE(manager->GetBlitMaterial()->GetInstanceID(), madeID);
    if (!existed)
    {
        DestroyCustomRenderTextureManager();
        EXPECT_EQ(gUpdateCustomRenderTextures.Get(), nullptr);
    }
}
