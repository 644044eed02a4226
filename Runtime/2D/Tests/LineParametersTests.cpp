#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/2D/LineParameters.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Transform/RectTransformPropertyBinding.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Tests/Fixtures/RecordingAnimationModule.h"

namespace
{
LineParameters* MakeBlock()
{
    LineParameters* p = LineParameters::Create(kMemDefault);
    p->widthMultiplier = 2.5f;
    p->widthCurve.AddKey(AnimationCurve::KeyframeType(0.0f, 1.0f));
    p->widthCurve.AddKey(AnimationCurve::KeyframeType(1.0f, 0.25f));
    const GradientColorKey keys[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    p->colorGradient.SetColorKeys(keys, 2);
    p->numCornerVertices = 3;
    p->numCapVertices = 4;
    p->alignment = 1;
    p->textureMode = 2;
    p->shadowBias = 0.5f;
    p->generateLightingData = true;
    return p;
}

// A renderer is only its block here.
struct FakeTrail
{
    LineParameters* parameters;
};
LineParameters*& AccessBlock(Object& renderer) { return reinterpret_cast<FakeTrail&>(renderer).parameters; }
Object& AsObject(FakeTrail& t) { return reinterpret_cast<Object&>(t); }

const int kTrailTypeTag = 0;
const RuntimeTypeInfo* TrailType() { return reinterpret_cast<const RuntimeTypeInfo*>(&kTrailTypeTag); }

} // namespace

TEST(LineParameters, UnshareKeepsASoleBlockAndCopiesASharedOne)
{
    LineParameters* block = MakeBlock();
    EXPECT_EQ(LineParameters::Unshare(block), block);

    block->AddRef(); // a second renderer holds it
    LineParameters* copy = LineParameters::Unshare(block);
    ASSERT_NE(copy, block);
    EXPECT_EQ(block->refCount.load(), 1);
    EXPECT_EQ(copy->refCount.load(), 1);
    EXPECT_EQ(copy->label.identifier, block->label.identifier);
    EXPECT_EQ(copy->widthMultiplier, 2.5f);
    ASSERT_EQ(copy->widthCurve.GetKeyCount(), 2);
    EXPECT_EQ(copy->widthCurve.GetKey(1).value, 0.25f);
    EXPECT_TRUE(copy->colorGradient == block->colorGradient);
    EXPECT_EQ(copy->numCornerVertices, 3);
    EXPECT_EQ(copy->numCapVertices, 4);
    EXPECT_EQ(copy->alignment, 1);
    EXPECT_EQ(copy->textureMode, 2);
    EXPECT_EQ(copy->shadowBias, 0.5f);
    EXPECT_TRUE(copy->generateLightingData);

    copy->widthCurve.GetKey(1).value = 9.0f; // the keyframes are the copy's own
    EXPECT_EQ(block->widthCurve.GetKey(1).value, 0.25f);
    copy->Release();
    block->Release();
}

// Both renderers' bindings, each under its own bound-type index.
class LineWidthBinding : public testing::TestWithParam<LineWidthBindingKind>
{
};
INSTANTIATE_TEST_SUITE_P(Renderers, LineWidthBinding, testing::Values(kLineRendererWidthBinding, kTrailRendererWidthBinding));

TEST_P(LineWidthBinding, NeedsTheAnimationModule)
{
    ScopedSlotInstall<IAnimation> none(gIAnimation, nullptr);
    RegisterLineWidthBinding(GetParam(), TrailType(), &AccessBlock);
    EXPECT_EQ(GetLineWidthBinding(GetParam()), nullptr);
    UnregisterLineWidthBinding(GetParam());
}

TEST_P(LineWidthBinding, ReadsAndUnsharesTheRenderersBlock)
{
    RecordingAnimationModule animation;
    ScopedSlotInstall<IAnimation> installed(gIAnimation, &animation);
    RegisterLineWidthBinding(GetParam(), TrailType(), &AccessBlock);
    GenericPropertyBindingT<16>* binding = GetLineWidthBinding(GetParam());
    ASSERT_NE(binding, nullptr);
    const int32_t index = GetParam() == kLineRendererWidthBinding ? 29 : 30;
    ASSERT_EQ(animation.bindings.size(), 1u);
    EXPECT_EQ(animation.bindings[index], binding);
    EXPECT_EQ(animation.types[index], TrailType());
    ASSERT_EQ(binding->GetCount(), 1u);
    const char* name = "m_Parameters.widthMultiplier";
    EXPECT_EQ(binding->Get(0).nameHash, ComputeCrc32(name, std::strlen(name)));

    LineParameters* shared = MakeBlock();
    shared->AddRef();
    FakeTrail a{shared}, b{shared};
    EXPECT_EQ(binding->Get(0).getter(AsObject(a)), 2.5f);
    binding->Get(0).setter(AsObject(a), 7.0f);
    EXPECT_NE(a.parameters, shared);
    EXPECT_EQ(a.parameters->widthMultiplier, 7.0f);
    EXPECT_EQ(b.parameters->widthMultiplier, 2.5f);
    EXPECT_EQ(shared->refCount.load(), 1);

    LineParameters* own = a.parameters;
    binding->Get(0).setter(AsObject(a), 8.0f); // held once now: written in place
    EXPECT_EQ(a.parameters, own);
    EXPECT_EQ(binding->Get(0).getter(AsObject(a)), 8.0f);

    a.parameters->Release();
    b.parameters->Release();
    UnregisterLineWidthBinding(GetParam());
    EXPECT_EQ(GetLineWidthBinding(GetParam()), nullptr);
}

TEST(LineParameters, TheTwoWidthBindingsAreSeparate)
{
    RecordingAnimationModule animation;
    ScopedSlotInstall<IAnimation> installed(gIAnimation, &animation);
    RegisterLineWidthBinding(kLineRendererWidthBinding, TrailType(), &AccessBlock);
    EXPECT_EQ(GetLineWidthBinding(kTrailRendererWidthBinding), nullptr);
    UnregisterLineWidthBinding(kTrailRendererWidthBinding); // frees nothing of the other
    EXPECT_NE(GetLineWidthBinding(kLineRendererWidthBinding), nullptr);
    UnregisterLineWidthBinding(kLineRendererWidthBinding);
}
