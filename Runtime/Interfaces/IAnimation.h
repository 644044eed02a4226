#pragma once
// What the engine asks of the animation module, reached through GetIAnimation(); absent until
// the module installs itself.
#include <cstdint>

class IAnimationBinding;
class Object;
struct RuntimeTypeInfo;
typedef void* ScriptingObjectPtr;

// Writes a clip's float curves into fields of one managed object at a time.
class IAnimatedPropertyEvaluator
{
public:
    virtual ~IAnimatedPropertyEvaluator() = default;
    virtual void Evaluate(ScriptingObjectPtr data, double time) = 0;
};

class IAnimation
{
public:
    IAnimation() = default;
    IAnimation(const IAnimation&) = delete;
    IAnimation& operator=(const IAnimation&) = delete;
    virtual ~IAnimation() = default;

    // Makes `binding` animate objects of `type` (and its subclasses) for curves whose
    // binding names `customIndex`.
    virtual void RegisterBinding(const RuntimeTypeInfo* type, int32_t customIndex, IAnimationBinding* binding) = 0;
    // An evaluator of the clip's float curves over `object`'s fields; null when `clip` is no
    // animation clip.
    virtual IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object* clip, ScriptingObjectPtr object) = 0;
    // Deletes *evaluator and clears it; a null pointer only stays null.
    virtual void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** evaluator) = 0;
};
