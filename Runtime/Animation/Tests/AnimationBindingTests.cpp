// The binding registry and the generic road: curve descriptions become bindings, bindings are
// resolved against components and their values read and written through the bound curves.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Evaluation/AnimationSetBindingNames.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/GenericPropertyBinding.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Animation/Tests/TestTransforms.h"
#include "Tests/Fixtures/ObjectModelTestEnvironment.h"

// A component class and a subclass of it, as a renderer and a sprite renderer are.
class BindingTestWidget : public Vexal::Component
{
    VX_DECLARE_OBJECT(BindingTestWidget, Vexal::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    BindingTestWidget(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode) {}
    struct Tint
    {
        float r = 0, g = 0;
        DECLARE_SERIALIZE(Tint)
    };
    float m_Speed = 0;
    bool m_On = false;
    int32_t m_Count = 0;
    uint8_t m_Flag = 0;
    uint8_t m_Level = 0;
    float m_Hidden = 0;
    Tint m_Tint;
    core::string m_Label;
};
template <class TransferFunction>
void BindingTestWidget::Tint::Transfer(TransferFunction& transfer)
{
    TRANSFER(r);
    TRANSFER(g);
}
template <class TransferFunction>
void BindingTestWidget::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Speed);
    TRANSFER(m_On);
    transfer.Align();
    TRANSFER(m_Count);
    transfer.Transfer(m_Flag, "m_Flag", kTreatIntegerValueAsBoolean);
    TRANSFER(m_Level);
    transfer.Align();
    transfer.Transfer(m_Hidden, "m_Hidden", 0x800000);
    TRANSFER(m_Tint);
    TRANSFER(m_Label);
}
VX_IMPLEMENT_OBJECT_OWN_RECORD(BindingTestWidget, "BindingTestWidget", 911001, kTypeFlagsNone);
IMPLEMENT_OBJECT_SERIALIZE(BindingTestWidget)

class BindingTestSubWidget : public BindingTestWidget
{
    VX_DECLARE_OBJECT(BindingTestSubWidget, BindingTestWidget)
public:
    BindingTestSubWidget(MemLabelId label, CreationMode mode) : BindingTestWidget(label, mode) {}
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(BindingTestSubWidget, "BindingTestSubWidget", 911002, kTypeFlagsNone);

namespace
{
uint32_t Hash(const char* text) { return ComputeCrc32(text, std::strlen(text)); }

// Recognises one attribute name and says which binding answered.
class NamedBinding : public IAnimationBinding
{
public:
    NamedBinding(const char* name, std::vector<std::string>& asked) : m_Name(name), m_Asked(asked) {}
    float GetFloatValue(const BoundCurve& bound) const override { return float(BoundWord(bound)); }
    void SetFloatValue(const BoundCurve&, float value) const override { m_Asked.push_back(std::string("set ") + std::to_string(value)); }
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const core::string& attribute, bool isPPtrCurve, GenericBinding& out) const override
    {
        m_Asked.push_back(m_Name + " " + attribute.c_str());
        if (isPPtrCurve || attribute != m_Name.c_str())
            return false;
        out.attribute = 77;
        out.isIntCurve = 1;
        return true;
    }
    const RuntimeTypeInfo* BindValue(Object& target, const GenericBinding&, BoundCurve& bound) const override
    {
        SetBoundWord(bound, 5);
        return &MessageParameterTypes::Float;
    }

private:
    std::string m_Name;
    std::vector<std::string>& m_Asked;
};

class AnimationBindingTest : public testing::Test
{
protected:
    void SetUp() override { registry = CreateAnimationBindingRegistry(); }
    void TearDown() override
    {
        DestroyAnimationBindingRegistry(registry);
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DeleteObjectInternal(*it);
    }
    // A game object with a transform, below `parent` when given.
    Transform& MakeTransform(const char* name, Transform* parent = nullptr) { return MakeTestTransform(objects, name, parent); }
    template <class T>
    T& Add(Transform& t)
    {
        T* component = CreateObjectFromCode<T>();
        t.GetGameObject().AddComponentInternal(component);
        objects.push_back(component);
        return *component;
    }
    GenericBinding Binding(const RuntimeTypeInfo* type, const char* attribute, bool pptr = false, const char* path = "child")
    {
        GenericBinding b;
        CreateGenericBinding(*registry, path, type, 0, attribute, pptr, b);
        return b;
    }

    AnimationBindingRegistry* registry = nullptr;
    std::vector<Object*> objects;
};
} // namespace

TEST_F(AnimationBindingTest, ACurveIsOfferedToTheBindingsOfItsClassAndItsBasesInRegistrationOrder)
{
    std::vector<std::string> asked;
    NamedBinding base("m_Base", asked), sub("m_Sub", asked);
    RegisterCustomBinding(*registry, BindingTestWidget::GetTypeStatic(), 21, &base);
    RegisterCustomBinding(*registry, BindingTestSubWidget::GetTypeStatic(), 23, &sub);

    GenericBinding b = Binding(BindingTestSubWidget::GetTypeStatic(), "m_Sub");
    EXPECT_EQ(b.customType, 23);
    EXPECT_EQ(b.attribute, 77u);
    EXPECT_EQ(b.isIntCurve, 1);
    EXPECT_EQ(asked, (std::vector<std::string>{"m_Base m_Sub", "m_Sub m_Sub"}));

    asked.clear();
    EXPECT_EQ(Binding(BindingTestSubWidget::GetTypeStatic(), "m_Base").customType, 21);
    EXPECT_EQ(asked, (std::vector<std::string>{"m_Base m_Base"}));
    // The base class is not offered its subclass's binding.
    asked.clear();
    GenericBinding onBase = Binding(BindingTestWidget::GetTypeStatic(), "m_Sub");
    EXPECT_EQ(onBase.customType, 0);
    EXPECT_EQ(onBase.attribute, Hash("m_Sub"));
    EXPECT_EQ(onBase.path, Hash("child"));
    EXPECT_EQ(asked, (std::vector<std::string>{"m_Base m_Sub"}));
}

TEST_F(AnimationBindingTest, AStoredBindingIndexBeyondTheTableOrWithNothingThereIsNotBound)
{
    std::vector<std::string> asked;
    NamedBinding base("m_Base", asked);
    {
        ScopedLogCapture log;
        RegisterCustomBinding(*registry, BindingTestWidget::GetTypeStatic(), 40, &base);
        EXPECT_EQ(log.Count("An animation binding index must lie below 40; 40 is not registered."), 1);
    }
    EXPECT_TRUE(registry->customTypes.empty());
    RegisterCustomBinding(*registry, BindingTestWidget::GetTypeStatic(), 21, &base);

    Transform& root = MakeTransform("root");
    Transform& child = MakeTransform("child", &root);
    Add<BindingTestWidget>(child);
    GenericBinding b = Binding(BindingTestWidget::GetTypeStatic(), "m_Base");
    BoundCurve bound;
    ASSERT_EQ(BindCurve(*registry, b, child, bound), &MessageParameterTypes::Float);
    EXPECT_EQ(bound.bindType, 21);
    EXPECT_EQ(bound.customBinding, &base);
    EXPECT_EQ(BoundWord(bound), 5u);
    EXPECT_FLOAT_EQ(GetBoundCurveFloatValue(bound), 5.0f);
    EXPECT_FALSE(SetBoundCurveFloatValue(bound, 2.0f)) << "custom writes report unchanged";
    EXPECT_EQ(asked.back(), "set 2.000000");

    for (uint8_t stored : {uint8_t(22), uint8_t(40), uint8_t(255)})
    {
        b.customType = stored;
        BoundCurve none;
        EXPECT_EQ(BindCurve(*registry, b, child, none), nullptr) << int(stored);
        EXPECT_EQ(BindPPtrCurve(*registry, b, child, none), nullptr) << int(stored);
        EXPECT_EQ(none.customBinding, nullptr);
    }
}

TEST_F(AnimationBindingTest, NativeFieldsBindByTheirDottedPathsWhatEverTheirHashesTopBit)
{
    Transform& root = MakeTransform("root");
    Transform& child = MakeTransform("child", &root);
    BindingTestWidget& widget = Add<BindingTestWidget>(child);
    struct Case
    {
        const char* attribute;
        void* field;
        int32_t kind;
        const RuntimeTypeInfo* type;
    } cases[] = {
        {"m_Speed", &widget.m_Speed, 5, &MessageParameterTypes::Float},
        {"m_On", &widget.m_On, 6, &MessageParameterTypes::Bool},
        {"m_Count", &widget.m_Count, 10, &MessageParameterTypes::Int},
        {"m_Flag", &widget.m_Flag, 6, &MessageParameterTypes::Bool},
        {"m_Tint.r", &widget.m_Tint.r, 5, &MessageParameterTypes::Float},
        {"m_Tint.g", &widget.m_Tint.g, 5, &MessageParameterTypes::Float},
    };
    bool topBitSet = false, topBitClear = false;
    for (const Case& c : cases)
    {
        BoundCurve bound;
        const GenericBinding b = Binding(BindingTestWidget::GetTypeStatic(), c.attribute);
        (b.attribute & 0x80000000u ? topBitSet : topBitClear) = true;
        EXPECT_EQ(BindCurve(*registry, b, child, bound), c.type) << c.attribute;
        EXPECT_EQ(bound.targetPtr, c.field) << c.attribute;
        EXPECT_EQ(bound.bindType, c.kind) << c.attribute;
        EXPECT_EQ(bound.targetObject, &widget) << c.attribute;
    }
    ASSERT_TRUE(topBitSet && topBitClear) << "the cases cover both halves of the unsigned order";

    // Not animatable, not a float, bool or int, a byte not shown as a bool, an object-reference curve.
    for (const char* attribute : {"m_Hidden", "m_Label", "m_Level", "m_Tint", "m_Missing"})
    {
        BoundCurve bound;
        EXPECT_EQ(BindCurve(*registry, Binding(BindingTestWidget::GetTypeStatic(), attribute), child, bound), nullptr) << attribute;
        EXPECT_EQ(bound.bindType, 0) << attribute;
    }
    BoundCurve bound;
    EXPECT_EQ(BindPPtrCurve(*registry, Binding(BindingTestWidget::GetTypeStatic(), "m_Speed", true), child, bound), nullptr);
    // No such component at the path.
    EXPECT_EQ(BindCurve(*registry, Binding(BindingTestWidget::GetTypeStatic(), "m_Speed"), root, bound), nullptr);
}

TEST_F(AnimationBindingTest, WrittenValuesAreRoundedOrSwitchedAsTheirKindAsks)
{
    int32_t stored = 0;
    BoundCurve number{&stored, kBindInt, nullptr, nullptr};
    const struct
    {
        float value;
        int32_t result;
    } ints[] = {{2.5f, 3},
                {-2.5f, -2},
                {-2.6f, -3},
                {2.49f, 2},
                {-0.4f, 0},
                {-0.5f, 0},
                {-0.6f, -1},
                {-1.5f, -1},
                {8388607.5f, 8388608},
                {-8388607.5f, -8388607},
                {16777216.0f, 16777216},
                {-1e9f, -1000000000},
                {2147483520.0f, 2147483520},
                {-2147483520.0f, -2147483520},
                // Beyond the int range: the nearest int, not a wrapped or undefined conversion;
                // NaN: 0.
                {3e9f, INT32_MAX},
                {2147483648.0f, INT32_MAX},
                {std::numeric_limits<float>::infinity(), INT32_MAX},
                {-3e9f, INT32_MIN},
                {-2147483648.0f, INT32_MIN},
                {std::nanf(""), 0}};
    for (const auto& c : ints)
    {
        SetBoundCurveFloatValue(number, c.value);
        EXPECT_EQ(stored, c.result) << c.value;
        EXPECT_EQ(GetBoundCurveFloatValue(number), float(c.result)) << c.value;
    }
    EXPECT_TRUE(SetBoundCurveFloatValue(number, -2.6f));
    EXPECT_FALSE(SetBoundCurveFloatValue(number, -3.4f)) << "the same whole number";

    uint8_t flag = 0;
    BoundCurve onOff{&flag, kBindBool, nullptr, nullptr};
    const struct
    {
        float value;
        uint8_t result;
    } bools[] = {{0.0011f, 1}, {0.001f, 0}, {-0.0011f, 1}, {-0.001f, 0}, {-0.0f, 0}, {std::nanf(""), 0}, {-1e30f, 1}};
    for (const auto& c : bools)
    {
        SetBoundCurveFloatValue(onOff, c.value);
        EXPECT_EQ(flag, c.result) << c.value;
    }

    float speed = 1.0f;
    BoundCurve plain{&speed, kBindFloat, nullptr, nullptr};
    EXPECT_FALSE(SetBoundCurveFloatValue(plain, 1.0f));
    EXPECT_TRUE(SetBoundCurveFloatValue(plain, 1.5f));
    EXPECT_EQ(speed, 1.5f);
}

namespace
{
float s_Written[2];
float ReadFirst(Object&) { return s_Written[0]; }
float ReadSecond(Object&) { return s_Written[1]; }
void WriteFirst(Object&, float v) { s_Written[0] = v; }
void WriteSecond(Object&, float v) { s_Written[1] = v + 100.0f; }
} // namespace

TEST_F(AnimationBindingTest, APropertyTableCurveWritesThroughTheSetterOfItsOwnProperty)
{
    GenericPropertyBindingT<16> table;
    ASSERT_TRUE(table.Register("first", &ReadFirst, &WriteFirst, &MessageParameterTypes::Float, false));
    ASSERT_TRUE(table.Register("second", &ReadSecond, &WriteSecond, &MessageParameterTypes::Float, false));
    Transform& root = MakeTransform("root");
    BindingTestWidget& widget = Add<BindingTestWidget>(root);
    GenericBinding binding;
    ASSERT_TRUE(table.GenerateBinding("second", false, binding));
    BoundCurve bound;
    bound.bindType = 21;
    bound.customBinding = &table;
    ASSERT_EQ(table.BindValue(widget, binding, bound), &MessageParameterTypes::Float);

    s_Written[0] = s_Written[1] = 0;
    EXPECT_FALSE(SetBoundCurveFloatValue(bound, 2.0f)) << "custom writes report unchanged";
    EXPECT_EQ(s_Written[0], 0.0f);
    EXPECT_EQ(s_Written[1], 102.0f);
    EXPECT_EQ(GetBoundCurveFloatValue(bound), 102.0f);
    // The table's own entry point writes the same property.
    table.SetFloatValue(bound, 3.0f);
    EXPECT_EQ(s_Written[1], 103.0f);
}

TEST_F(AnimationBindingTest, ActiveStateCurvesSwitchAChildButNeverTheAnimatedRoot)
{
    Transform& root = MakeTransform("root");
    Transform& child = MakeTransform("child", &root);
    root.GetGameObject().Activate();
    BoundCurve bound;
    EXPECT_EQ(BindCurve(*registry, Binding(GameObject::GetTypeStatic(), "m_IsActive", false, ""), root, bound), nullptr);
    ASSERT_EQ(BindCurve(*registry, Binding(GameObject::GetTypeStatic(), "m_IsActive"), child, bound), &MessageParameterTypes::Bool);
    EXPECT_EQ(bound.bindType, 7);
    EXPECT_EQ(bound.targetObject, &child.GetGameObject());
    EXPECT_FALSE(SetBoundCurveFloatValue(bound, 0.0005f)) << "reported unchanged";
    EXPECT_FALSE(child.GetGameObject().IsActive());
    EXPECT_EQ(GetBoundCurveFloatValue(bound), 0.0f);
    SetBoundCurveFloatValue(bound, -0.002f);
    EXPECT_TRUE(child.GetGameObject().IsActive());
    EXPECT_EQ(GetBoundCurveFloatValue(bound), 1.0f);
    EXPECT_EQ(BindCurve(*registry, Binding(GameObject::GetTypeStatic(), "m_Name"), child, bound), nullptr);
}

TEST_F(AnimationBindingTest, AnimatorCurvesOnItsChannelsBecomeAnimatorAttributes)
{
    if (GetAnimationSetBindingNames().empty())
        BuildAnimationSetBindingNames();
    GenericBinding motion = Binding(Animator::GetTypeStatic(), "MotionT.x", false, "");
    EXPECT_EQ(motion.customType, kBindAnimatorAttribute);
    EXPECT_EQ(motion.attribute, 0u);
    EXPECT_TRUE(IsAnimatorBinding(motion));
    EXPECT_EQ(Binding(Animator::GetTypeStatic(), "RootQ.w").attribute, 13u);
    // A parameter's curve keeps its name's hash and takes the generic road.
    GenericBinding parameter = Binding(Animator::GetTypeStatic(), "Speed");
    EXPECT_EQ(parameter.customType, 0);
    EXPECT_EQ(parameter.attribute, Hash("Speed"));
    EXPECT_FALSE(IsAnimatorBinding(parameter));
    Transform& root = MakeTransform("root");
    Animator& animator = Add<Animator>(root);
    BoundCurve bound{&animator, 3, nullptr, &animator};
    EXPECT_EQ(BindCurve(*registry, parameter, root, bound), &MessageParameterTypes::Float);
    EXPECT_EQ(bound.bindType, 3) << "left as it was";
}

TEST_F(AnimationBindingTest, TransformAndAnimatorBindingsAreRecognised)
{
    GenericBinding t;
    CreateTransformBinding("a/b", kBindTransformEuler, t);
    EXPECT_EQ(t.path, Hash("a/b"));
    EXPECT_EQ(t.attribute, 4u);
    EXPECT_TRUE(IsTransformBinding(t));
    CreateTransformBinding("", kBindTransformPosition, t);
    EXPECT_EQ(t.path, 0u);
    EXPECT_FALSE(IsAnimatorBinding(t));

    GenericBinding animator = t;
    animator.typeID = kAnimatorClassID;
    animator.customType = kBindAnimatorAttribute;
    EXPECT_TRUE(IsAnimatorBinding(animator));
    EXPECT_FALSE(IsTransformBinding(animator));
}
