#include <cstring>
#include <map>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Renderer/LineRenderer.h"
#include "Runtime/Graphics/Renderer/RendererAnimationBindings.h"
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Tests/Fixtures/RecordingAnimationModule.h"

namespace
{
class FakeEnlighten : public IEnlighten
{
public:
    bool SetRendererEmissive(Renderer&, const Vector4f& emission) override
    {
        ++calls;
        last = emission;
        return true;
    }
    int calls = 0;
    Vector4f last;
};

class RendererBindingTest : public RendererTest
{
protected:
    RecordingAnimationModule animation;
    void SetUp() override
    {
        RendererTest::SetUp();
        gIAnimation.Install(&animation);
        RegisterRendererAnimationBindings();
    }
    void TearDown() override
    {
        UnregisterRendererAnimationBindings();
        gIAnimation.Uninstall(&animation);
        RendererTest::TearDown();
    }
    Renderer& MakeRenderer() { return Add<LineRenderer>(MakeGameObject("renderer")); }
};
} // namespace

TEST_F(RendererBindingTest, RegisteredUnderTheirIndicesOnlyWithTheAnimationModule)
{
    EXPECT_EQ(animation.bindings[21], GetRendererAnimationBinding());
    EXPECT_EQ(animation.bindings[22], GetRendererMaterialAnimationBinding());
    ASSERT_EQ(animation.bindings[26], GetRendererGenericBinding());
    for (int32_t index : {21, 22, 26})
        EXPECT_EQ(animation.types[index], Renderer::GetTypeStatic()) << index;
    ASSERT_EQ(GetRendererGenericBinding()->GetCount(), 2u);
    EXPECT_EQ(GetRendererGenericBinding()->Get(0).nameHash, ComputeCrc32("m_ReceiveShadows", 16));
    EXPECT_TRUE(GetRendererGenericBinding()->Get(1).isIntCurve);
    EXPECT_EQ(GetRendererGenericBinding()->Get(1).valueType, &MessageParameterTypes::Int);
}

TEST_F(RendererBindingTest, MaterialSlotWords)
{
    const RendererAnimationBinding& slots = *GetRendererAnimationBinding();
    struct Case
    {
        const char* attribute;
        bool objectCurve;
        bool binds;
        uint32_t index;
    };
    for (const Case& c : {Case{"m_Materials.Array.data[2]", true, true, 2}, Case{"m_Materials.Array.data[2]", false, false, 0},
                          Case{"m_Materials.Array.data[]", true, true, 0}, Case{"m_Materials.Array.data[-1]", true, false, 0},
                          Case{"m_Materials.Array.data[3", true, false, 0}, Case{"m_Other.Array.data[1]", true, false, 0}, Case{"", true, false, 0}})
    {
        GenericBinding out;
        EXPECT_EQ(slots.GenerateBinding(c.attribute, c.objectCurve, out), c.binds) << c.attribute;
        if (c.binds)
        {
            EXPECT_EQ(out.attribute, c.index) << c.attribute;
        }
    }

    Renderer& renderer = MakeRenderer();
    renderer.SetMaterialCount(3);
    BoundCurve bound;
    GenericBinding word;
    word.attribute = 5;
    EXPECT_EQ(slots.BindValue(renderer, word, bound), Material::GetTypeStatic());
    slots.SetPPtrValue(bound, 1234);
    EXPECT_EQ(slots.GetPPtrValue(bound), 0) << "slot 5 of 3";
    SetBoundWord(bound, 1);
    slots.SetPPtrValue(bound, 1234);
    EXPECT_EQ(renderer.GetMaterialInstanceID(1), 1234);
    EXPECT_EQ(slots.GetPPtrValue(bound), 1234);
}

TEST_F(RendererBindingTest, MaterialPropertyWords)
{
    const RendererMaterialAnimationBinding& properties = *GetRendererMaterialAnimationBinding();
    struct Case
    {
        const char* attribute;
        const char* name;
        bool binds;
        uint32_t kind, component;
    };
    for (const Case& c : {Case{"material._Color.a", "_Color", true, 1, 3}, Case{"material._MainTex_ST.z", "_MainTex_ST", true, 0, 2},
                          Case{"material._MainTex", "_MainTex", true, 2, 0}, Case{"material._Color.g", "_Color", true, 1, 1},
                          Case{"material._Color.rgb", "", false, 0, 0}, Case{"material._Color.q", "", false, 0, 0}, Case{"_Color.a", "", false, 0, 0}})
    {
        GenericBinding out;
        ASSERT_EQ(properties.GenerateBinding(c.attribute, false, out), c.binds) << c.attribute;
        if (!c.binds)
            continue;
        EXPECT_EQ(out.attribute & 0x0FFFFFFFu, ComputeCrc32(c.name, std::strlen(c.name)) & 0x0FFFFFFFu) << c.attribute;
        EXPECT_EQ(RendererMaterialAnimationBinding::KindOf(out.attribute), c.kind) << c.attribute;
        EXPECT_EQ(RendererMaterialAnimationBinding::ComponentOf(out.attribute), c.component) << c.attribute;
    }
    GenericBinding out;
    EXPECT_FALSE(properties.GenerateBinding("material._Color.a", true, out)) << "object curves never bind";
}

TEST_F(RendererBindingTest, ComponentWritesGoToTheAnimatedSheetAndEmissionIsReported)
{
    const RendererMaterialAnimationBinding& properties = *GetRendererMaterialAnimationBinding();
    Renderer& renderer = MakeRenderer();
    renderer.GetWritableRendererData().dynamicLightmapIndex = 3;
    FakeEnlighten enlighten;
    gIEnlighten.Install(&enlighten);
    auto bind = [&](const char* attribute) {
        GenericBinding word;
        EXPECT_TRUE(properties.GenerateBinding(attribute, false, word));
        BoundCurve bound;
        properties.BindValue(renderer, word, bound);
        return bound;
    };
    const BoundCurve y = bind("material._Offset.y");
    properties.SetFloatValue(y, 0.75f);
    EXPECT_EQ(properties.GetFloatValue(y), 0.75f);
    const int index = renderer.GetCustomProperties()->FindVectorPropertyIndex(ResolveFastPropertyName("_Offset"));
    ASSERT_GE(index, 0);
    EXPECT_EQ(renderer.GetCustomProperties()->GetVector(index).x, 0.0f) << "a new vector starts at zero";

    properties.SetFloatValue(bind("material._EmissionColor.r"), 0.5f);
    EXPECT_EQ(enlighten.calls, 0) << "only the b component informs";
    properties.SetFloatValue(bind("material._EmissionColor.b"), 0.25f);
    EXPECT_EQ(enlighten.calls, 1);
    EXPECT_EQ(enlighten.last.z, 0.25f);
    renderer.GetWritableRendererData().dynamicLightmapIndex = 0xFFFE;
    properties.SetFloatValue(bind("material._EmissionColor.b"), 0.5f);
    EXPECT_EQ(enlighten.calls, 1) << "no realtime lightmap";
    gIEnlighten.Uninstall(&enlighten);

    const BoundCurve f = bind("material._Glossiness");
    EXPECT_EQ(properties.GetFloatValue(f), 0.0f) << "no sheet entry, no material";
    properties.SetFloatValue(f, 2.0f);
    EXPECT_EQ(properties.GetFloatValue(f), 2.0f);
}

TEST_F(RendererBindingTest, SortingOrderRoundsAndReceiveShadowsHasADeadZone)
{
    Renderer& renderer = MakeRenderer();
    const GenericPropertyBindingT<16>& generic = *GetRendererGenericBinding();
    const auto& receive = generic.Get(0);
    const auto& order = generic.Get(1);
    struct Case
    {
        float value;
        int16_t stored;
    };
    for (const Case& c : {Case{2.5f, 3}, Case{-2.5f, -2}, Case{7.49f, 7}, Case{0.0f, 0}})
    {
        order.setter(renderer, c.value);
        EXPECT_EQ(renderer.GetSortingOrder(), c.stored) << c.value;
        EXPECT_EQ(order.getter(renderer), float(c.stored));
    }
    receive.setter(renderer, 1.0f);
    EXPECT_EQ(receive.getter(renderer), 1.0f);
    receive.setter(renderer, 0.0005f);
    EXPECT_EQ(receive.getter(renderer), 0.0f);
    receive.setter(renderer, -0.01f);
    EXPECT_EQ(receive.getter(renderer), 1.0f);
}
