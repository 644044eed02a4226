#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Memory/MemoryMacros.h"

AnimatedPropertyEvaluator::AnimatedPropertyEvaluator(const AnimationClip& clip, ScriptingObjectPtr object)
{
    for (const FloatCurve& curve : clip.GetFloatCurves())
    {
        ManagedFieldBinding field{};
        if (!ResolveManagedFieldPath(curve.attribute.c_str(), object, field))
            continue;
        m_Items.push_back(VX_NEW(Item, kMemAnimation, Item{field, curve.curve}));
    }
}

AnimatedPropertyEvaluator::~AnimatedPropertyEvaluator()
{
    for (Item* item : m_Items)
        VX_DELETE(item, kMemAnimation);
}

void AnimatedPropertyEvaluator::Evaluate(ScriptingObjectPtr data, double time)
{
    if (data == nullptr)
        return;
    for (Item* item : m_Items)
    {
        AnimationCurve& curve = item->curve;
        const float value = curve.GetKeyCount() == 1 ? curve.GetKey(0).value : curve.Evaluate(float(time));
        item->field.SetValue(data, value);
    }
}

IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object* clip, ScriptingObjectPtr object)
{
    if (clip == nullptr || !clip->Is<AnimationClip>())
        return nullptr;
    return VX_NEW(AnimatedPropertyEvaluator, kMemAnimation, static_cast<AnimationClip&>(*clip), object);
}

void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** evaluator)
{
    if (evaluator == nullptr || *evaluator == nullptr)
        return;
    VX_DELETE(*evaluator, kMemAnimation);
    *evaluator = nullptr;
}
