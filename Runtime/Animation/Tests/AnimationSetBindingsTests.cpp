// The set bindings of a controller's clips: one layout for every value they animate, the
// transform channels that stay constant across them, and each clip's maps into the layout.
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/AnimationMemory.h"
#include "Runtime/Animation/Evaluation/ClipMuscleConstant.h"
#include "Runtime/Animation/Evaluation/ClipSampling.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tests/Fixtures/ObjectModelTestEnvironment.h"

namespace
{
GenericBinding TransformBinding(const char* path, uint32_t kind, uint8_t order = 0)
{
    GenericBinding b;
    CreateTransformBinding(path, int32_t(kind), b);
    b.customType = order;
    return b;
}

GenericBinding FloatBinding(const char* attribute, int32_t typeID = 23)
{
    GenericBinding b;
    b.attribute = ComputeCrc32(attribute, std::strlen(attribute));
    b.typeID = typeID;
    return b;
}

struct AnimationSetBindingsTest : testing::Test
{
    tessik::memory::HeapAllocator allocator{kMemAnimation};
    std::vector<AnimationClip*> clips;
    AnimationSetBindings* record = nullptr;

    ~AnimationSetBindingsTest() override
    {
        DestroyAnimationSetBindings(record, allocator);
        for (AnimationClip* clip : clips)
            DeleteObjectInternal(clip);
    }
    // A compiled clip: `varying` dense curves first, then constant curves of these values.
    AnimationClip* MakeClip(std::initializer_list<GenericBinding> bindings, uint32_t varying, std::initializer_list<float> constants)
    {
        AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
        clip->SetName(("clip" + std::to_string(clips.size())).c_str());
        clips.push_back(clip);
        RuntimeBaseAllocator& a = clip->GetMuscleClipAllocator();
        ::Clip* data = CreateClip(a);
        data->m_DenseClip.m_CurveCount = varying;
        data->m_ConstantClip.curveCount = uint32_t(constants.size());
        float* values = static_cast<float*>(a.Allocate(sizeof(float) * constants.size() + 4, 4));
        std::copy(constants.begin(), constants.end(), values);
        data->m_ConstantClip.data.Set(values);
        clip->SetMuscleClip(CreateDefaultClipMuscleConstant(data, a));
        clip->GetBindingConstant().genericBindings.assign(bindings.begin(), bindings.end());
        return clip;
    }
    const AnimationSetClip& Entry(size_t c) const { return record->animationSet->m_ClipConstant[c]; }
    std::vector<float> Constants() const { return std::vector<float>(record->constantValues, record->constantValues + record->constantValueCount); }
};
} // namespace

TEST_F(AnimationSetBindingsTest, ATransformChannelIsConstantOnlyWhileEveryClipHoldsTheSameValue)
{
    const GenericBinding hips = TransformBinding("hips", kBindTransformPosition);
    MakeClip({hips}, 0, {1, 2, 3});
    MakeClip({hips}, 0, {1, 2, 3.0000005f});
    record = CreateAnimationSetBindings(clips.data(), clips.size(), allocator);
    ASSERT_EQ(record->transformBindingCount, 1u);
    EXPECT_EQ(record->firstConstantTransformIndex, 0);
    EXPECT_EQ(Constants(), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(Entry(0).m_CurveCount, 0) << "nothing to sample";
    DestroyAnimationSetBindings(record, allocator);

    MakeClip({hips}, 0, {1, 2, 3.01f});
    record = CreateAnimationSetBindings(clips.data(), clips.size(), allocator);
    EXPECT_EQ(record->firstConstantTransformIndex, 1);
    EXPECT_TRUE(Constants().empty());
    for (size_t c = 0; c < 3; ++c)
    {
        ASSERT_NE(Entry(c).m_Bindings.m_PositionIndex, nullptr);
        EXPECT_EQ(Entry(c).m_Bindings.m_PositionIndex[0], 0) << c;
        EXPECT_EQ(Entry(c).m_CurveCount, 3) << c;
    }
    const ValueConstant& value = record->animationSet->m_AdditionalValues->m_ValueArray.Get()[0];
    EXPECT_EQ(value.m_ID, ComputeCrc32("hips", 4));
    EXPECT_EQ(value.m_Type, 6u);
    EXPECT_EQ(value.m_Index, 0u);
}

TEST_F(AnimationSetBindingsTest, QuaternionAndEulerCurvesOfOneRotationShareItsSlot)
{
    MakeClip({TransformBinding("arm", kBindTransformPosition), TransformBinding("arm", kBindTransformRotation)}, 7, {});
    MakeClip({TransformBinding("arm", kBindTransformEuler, 4)}, 3, {});
    record = CreateAnimationSetBindings(clips.data(), clips.size(), allocator);
    ASSERT_EQ(record->transformBindingCount, 2u);
    EXPECT_EQ(record->transformBindings[0].kind, 1u) << "positions before rotations";
    EXPECT_EQ(record->transformBindings[1].kind, 2u);
    EXPECT_EQ(record->firstConstantTransformIndex, 2);

    const ClipBindings& quaternion = Entry(0).m_Bindings;
    EXPECT_EQ(quaternion.m_QuaternionIndex[0], 3);
    EXPECT_EQ(quaternion.m_QuaternionEulerIndex[0], -1);
    const ClipBindings& euler = Entry(1).m_Bindings;
    EXPECT_EQ(euler.m_QuaternionIndex[0], -1);
    EXPECT_EQ(euler.m_QuaternionEulerIndex[0], 0);
    EXPECT_EQ(euler.m_QuaternionRotationOrder[0], 4);
    EXPECT_EQ(euler.m_PositionIndex[0], -1) << "the second clip leaves the position unfed";
    EXPECT_EQ(Entry(0).m_CurveCount, 7);
    EXPECT_EQ(Entry(1).m_CurveCount, 3);
}

TEST_F(AnimationSetBindingsTest, FloatIntAndObjectValuesGetSlotsAndTheGravityWeightIsFound)
{
    GenericBinding order = FloatBinding("m_SortingOrder");
    order.isIntCurve = 1;
    GenericBinding sprite = FloatBinding("m_Sprite");
    sprite.isPPtrCurve = 1;
    GenericBinding gravity = FloatBinding("GravityWeight", 95);
    MakeClip({FloatBinding("m_Color.r"), sprite, order, gravity}, 4, {});
    record = CreateAnimationSetBindings(clips.data(), clips.size(), allocator);
    EXPECT_EQ(record->floatBindingCount, 2u);
    EXPECT_EQ(record->intBindingCount, 1u);
    EXPECT_EQ(record->objectBindingCount, 1u);
    const ValueArrayConstant& values = *record->animationSet->m_AdditionalValues;
    ASSERT_EQ(values.m_Count, 4u);
    struct Expected
    {
        uint32_t id, type, index;
    };
    // Floats by class ID: the stand-in animator's 95 after 23.
    const Expected expected[] = {{FloatBinding("m_Color.r").attribute, 1, 0},
                                 {gravity.attribute, 1, 1},
                                 {order.attribute, 3, 0},
                                 {sprite.attribute, 3, 1}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(values.m_ValueArray.Get()[i].m_ID, expected[i].id) << i;
        EXPECT_EQ(values.m_ValueArray.Get()[i].m_Type, expected[i].type) << i;
        EXPECT_EQ(values.m_ValueArray.Get()[i].m_Index, expected[i].index) << i;
    }
    EXPECT_EQ(record->animationSet->m_GravityWeightIndex, FindValueIndex(&values, gravity.attribute));
    EXPECT_NE(record->animationSet->m_GravityWeightIndex, -1);
    const ClipBindings& maps = Entry(0).m_Bindings;
    EXPECT_EQ(maps.m_FloatIndex[0], 0);
    EXPECT_EQ(maps.m_FloatIndex[1], 3);
    EXPECT_EQ(maps.m_IntIndex[0], 2);
    EXPECT_EQ(maps.m_IntIndex[1], 1);
    EXPECT_EQ(maps.m_IntIsObjectReference[0], 0);
    EXPECT_EQ(maps.m_IntIsObjectReference[1], 1);
    EXPECT_EQ(maps.m_PositionIndex, nullptr) << "no slot of that kind";
}

TEST_F(AnimationSetBindingsTest, TransformsSortByKindThenPathAndOtherValuesByClassKindCustomTypePathAndAttribute)
{
    const GenericBinding scale = TransformBinding("Hips", kBindTransformScale);
    const GenericBinding rotation = TransformBinding("Hips/Spine", kBindTransformRotation);
    const GenericBinding euler = TransformBinding("Hips/Tail", kBindTransformEuler);
    const GenericBinding position = TransformBinding("Hips", kBindTransformPosition);
    GenericBinding custom = FloatBinding("m_Color.r");
    custom.customType = 21;
    GenericBinding reference = FloatBinding("m_Color.r");
    reference.isPPtrCurve = 1;
    GenericBinding onLeg = FloatBinding("m_Color.r");
    onLeg.path = ComputeCrc32("Leg", 3);
    const GenericBinding green = FloatBinding("m_Color.g");
    const GenericBinding red = FloatBinding("m_Color.r");
    // Curves: 3 + 4 + 3 + 3 + one each of the five others = 18, all varying.
    MakeClip({scale, rotation, custom, euler, reference, onLeg, green, position, red}, 18, {});
    // The muscle index array names curve 24: the clip needs 25 curves sampled.
    const_cast<ClipMuscleConstant*>(clips[0]->GetMuscleClip())->m_IndexArray[3] = 24;
    record = CreateAnimationSetBindings(clips.data(), clips.size(), allocator);

    ASSERT_EQ(record->transformBindingCount, 4u);
    const bool spineFirst = rotation.path < euler.path;
    const AnimationSetTransformBinding transforms[] = {{position.path, kBindTransformPosition},
                                                       {spineFirst ? rotation.path : euler.path, spineFirst ? kBindTransformRotation : kBindTransformEuler},
                                                       {spineFirst ? euler.path : rotation.path, spineFirst ? kBindTransformEuler : kBindTransformRotation},
                                                       {scale.path, kBindTransformScale}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(record->transformBindings[i].path, transforms[i].path) << i;
        EXPECT_EQ(record->transformBindings[i].kind, transforms[i].kind) << i;
    }
    // Floats: the generic road (custom type 0) first; on it the root path 0 before "Leg";
    // on the root the attributes by hash.
    ASSERT_EQ(record->floatBindingCount, 4u);
    const bool redFirst = red.attribute < green.attribute;
    const GenericBinding* floats[] = {redFirst ? &red : &green, redFirst ? &green : &red, &onLeg, &custom};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(record->floatBindings[i].attribute, floats[i]->attribute) << i;
        EXPECT_EQ(record->floatBindings[i].path, floats[i]->path) << i;
        EXPECT_EQ(record->floatBindings[i].customType, floats[i]->customType) << i;
    }
    EXPECT_EQ(record->objectBindingCount, 1u);
    EXPECT_EQ(Entry(0).m_CurveCount, 25);
}

TEST_F(AnimationSetBindingsTest, NoClipsGiveEmptyListsAndAMissingOrMismatchedClipGivesNoMaps)
{
    record = CreateAnimationSetBindings(clips.data(), 0, allocator);
    EXPECT_EQ(record->floatBindingCount + record->transformBindingCount + record->constantValueCount, 0u);
    EXPECT_EQ(record->animationSet->m_AdditionalValues->m_Count, 0u);
    EXPECT_EQ(record->animationSet->m_GravityWeightIndex, -1);
    DestroyAnimationSetBindings(record, allocator);

    // Two bindings of four values over three curves.
    MakeClip({TransformBinding("a", kBindTransformPosition), FloatBinding("m_Alpha")}, 3, {});
    AnimationClip* list[] = {nullptr, clips[0]};
    ScopedLogCapture log;
    record = CreateAnimationSetBindings(list, 2, allocator);
    EXPECT_EQ(log.Count("The animation clip \"clip0\" has 3 curves but its bindings describe 4"), 1);
    EXPECT_EQ(Entry(0).m_Clip, nullptr);
    EXPECT_EQ(Entry(1).m_Clip, clips[0]);
    EXPECT_EQ(Entry(1).m_Bindings.m_PositionIndex, nullptr);
    EXPECT_EQ(record->transformBindingCount, 0u);
    EXPECT_EQ(GetBindingCurveCount(2), 4u);
    EXPECT_EQ(GetBindingCurveCount(4), 3u);
    EXPECT_EQ(GetBindingCurveCount(7), 1u);
}
