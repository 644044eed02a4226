#include "Managed/Engine/AnimationCurve.h"

namespace VexalEngine
{
namespace
{
// One key when the times coincide, else two joined by the given slope.
AnimationCurve* TwoKeyCurve(float timeStart, float valueStart, float timeEnd, float valueEnd, bool linear)
{
    if (timeStart == timeEnd)
    {
        KeyframeArray* keys = KeyframeArray::New(1);
        keys->Elements()[0] = Keyframe::Make(timeStart, valueStart);
        return AnimationCurve::Make(keys);
    }
    float slope = linear ? (valueEnd - valueStart) / (timeEnd - timeStart) : 0.0f;
    KeyframeArray* keys = KeyframeArray::New(2);
    keys->Elements()[0] = Keyframe::Make(timeStart, valueStart, 0.0f, slope);
    keys->Elements()[1] = Keyframe::Make(timeEnd, valueEnd, slope, 0.0f);
    return AnimationCurve::Make(keys);
}
} // namespace

void AnimationCurve::Finalize()
{
    // The base finaliser runs also when the release raises.
    struct Base
    {
        AnimationCurve* self;
        ~Base() { self->vexrt::Object::Finalize(); }
    } base{this};
    // Cleared first: a second run, or a call after it, finds no handle to release or use.
    void* native = m_Ptr;
    m_Ptr = nullptr;
    if (native)
        icalls::AnimationCurve_Internal_Destroy(native);
}

AnimationCurve* AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd)
{
    return TwoKeyCurve(timeStart, valueStart, timeEnd, valueEnd, true);
}

AnimationCurve* AnimationCurve::EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd)
{
    return TwoKeyCurve(timeStart, valueStart, timeEnd, valueEnd, false);
}

bool AnimationCurve::Equals(vexrt::Object* o)
{
    if (!o)
        return false;
    if (o == this)
        return true;
    return o->GetClass() == GetClass() && Equals(static_cast<AnimationCurve*>(o));
}

bool AnimationCurve::Equals(AnimationCurve* other)
{
    if (!other)
        return false;
    if (other == this || other->m_Ptr == m_Ptr)
        return true;
    return icalls::AnimationCurve_Internal_Equals(this, other->m_Ptr) != 0;
}

int32_t AnimationCurve::GetHashCode()
{
    // The core library's hash of a pointer-sized integer: its two halves folded together.
    uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(m_Ptr));
    return int32_t(uint32_t(bits) ^ uint32_t(bits >> 32));
}

} // namespace VexalEngine
