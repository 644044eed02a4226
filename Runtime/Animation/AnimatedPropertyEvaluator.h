#pragma once
// Writes an animation clip's float curves into fields of a script playable's own managed
// object, outside any animator: one resolved field and a copy of its curve per item.
#include "Runtime/Director/Core/PlayableScripting.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Utilities/DynamicArray.h"

class AnimationClip;

class AnimatedPropertyEvaluator : public IAnimatedPropertyEvaluator
{
public:
    struct Item
    {
        ManagedFieldBinding field;
        AnimationCurve curve;
    };

    // Curves whose attribute names no float or bool field of `object` add no item.
    AnimatedPropertyEvaluator(const AnimationClip& clip, ScriptingObjectPtr object);
    ~AnimatedPropertyEvaluator() override;
    // `data` is the managed object the fields were resolved on; null does nothing.
    void Evaluate(ScriptingObjectPtr data, double time) override;

    const dynamic_array<Item*>& GetItems() const { return m_Items; }

private:
    dynamic_array<Item*> m_Items{kMemDynamicArray};
};

// Null for a null clip or an object that is no animation clip.
IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object* clip, ScriptingObjectPtr object);
void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** evaluator);
