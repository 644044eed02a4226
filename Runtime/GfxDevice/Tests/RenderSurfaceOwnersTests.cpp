// The map from render surfaces to the render textures that own them.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderSurfaceOwners.h"

namespace
{
RenderTexture* Owner(uintptr_t n) { return reinterpret_cast<RenderTexture*>(n * 16); }

TEST(RenderSurfaceOwners, RegisterReplacesUnregisterForgetsAndNullIsNeverEntered)
{
    RenderSurfaceOwners owners;
    RenderSurfaceBase a{}, b{};
    EXPECT_EQ(owners.Find(&a), nullptr) << "an unregistered surface has no owner";

    owners.Register(&a, Owner(1));
    owners.Register(&b, Owner(2));
    owners.Register(&a, Owner(3));
    EXPECT_EQ(owners.Find(&a), Owner(3)) << "a second registration replaces the owner";
    EXPECT_EQ(owners.Find(&b), Owner(2));

    owners.Register(nullptr, Owner(4));
    EXPECT_EQ(owners.size(), 2u);
    EXPECT_EQ(owners.Find(nullptr), nullptr);

    owners.Unregister(&a);
    owners.Unregister(&a); // absent: nothing to do
    EXPECT_EQ(owners.Find(&a), nullptr);
    EXPECT_EQ(owners.Find(&b), Owner(2));
}

TEST(RenderSurfaceOwners, TheProcessRegistryLivesBetweenCreateAndDestroy)
{
    ASSERT_EQ(GetRenderSurfaceOwners(), nullptr);
    CreateRenderSurfaceOwners();
    RenderSurfaceOwners* first = GetRenderSurfaceOwners();
    ASSERT_NE(first, nullptr);
    CreateRenderSurfaceOwners();
    EXPECT_EQ(GetRenderSurfaceOwners(), first) << "a second creation keeps the registry";
    DestroyRenderSurfaceOwners();
    EXPECT_EQ(GetRenderSurfaceOwners(), nullptr);
}
} // namespace

// Work handed an alias goes to the surface it stands for; other surfaces and null pass as they are.
TEST(RenderSurfaceAlias, AnAliasResolvesToTheSurfaceItStandsFor)
{
    RenderSurfaceBase real{}, alias{}, plain{};
    alias.isAlias = 1;
    alias.aliasedSurface = &real;
    plain.aliasedSurface = &real; // without the mark the pointer means nothing
    EXPECT_EQ(ResolveSurfaceAlias(&alias), &real);
    EXPECT_EQ(ResolveSurfaceAlias(&plain), &plain);
    EXPECT_EQ(ResolveSurfaceAlias(nullptr), nullptr);
}
