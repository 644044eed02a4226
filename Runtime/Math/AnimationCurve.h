#pragma once
// Keyframed curves of floats, vectors and quaternions: cubic Hermite segments (Bezier where
// tangent weights are on), wrap modes at both ends, and a cache of the last segment's cubic.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

inline constexpr float kDefaultKeyWeight = 1.0f / 3.0f;

enum KeyframeWeightedMode : int32_t
{
    kNotWeighted = 0,
    kInWeighted = 1,
    kOutWeighted = 2,
    kBothWeighted = 3,
};

// The stored wrap modes.
enum InternalWrapMode : int32_t
{
    kInternalWrapModePingPong = 0,
    kInternalWrapModeRepeat = 1,
    kInternalWrapModeClamp = 2,
    kInternalWrapModeDefault = 3,
};

template <class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;
    int32_t weightedMode;
    T inWeight;
    T outWeight;

    // A grown key: all zero, weights 1/3.
    KeyframeTpl();
    KeyframeTpl(float t, const T& v) : KeyframeTpl() { Init(t, v); }
    void Init(float t, const T& v);
};

typedef KeyframeTpl<float> Keyframe;
typedef KeyframeTpl<Vector3f> KeyframeVec3;
typedef KeyframeTpl<Quaternionf> KeyframeQuat;
static_assert(sizeof(Keyframe) == 28 && sizeof(KeyframeVec3) == 68 && sizeof(KeyframeQuat) == 88, "stored key records");

template <class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> KeyframeType;

    // The cubic of one segment, valid for time <= t < timeEnd.
    struct Cache
    {
        int32_t index;
        float time;
        float timeEnd;
        T coeff[4]; // a, b, c, d

        Cache();
        void Invalidate();
    };

    AnimationCurveTpl();

    // ---- evaluation ----
    T Evaluate(float time, Cache* cache = nullptr);
    T EvaluateClamp(float time, Cache* cache = nullptr);
    T EvaluateWithoutCache(float time) const;
    void FillCache(Cache& cache, int lhs, int rhs, float timeOffset) const;
    void FindIndex(const Cache& cache, float time, int& lhs, int& rhs) const;
    float WrapTime(float time) const;
    // (first key time, last key time); (+inf, -inf) without keys.
    void GetRange(float& begin, float& end) const;

    // ---- editing ----
    int AddKey(const KeyframeType& key);
    void RemoveKeys(size_t first, size_t last);
    void Assign(const KeyframeType* first, const KeyframeType* last);
    void RemoveNonFiniteKeys();
    void Sort();
    void InvalidateCache();
    void ScaleTime(float factor);
    int GetKeyCount() const { return int(m_Curve.size()); }
    KeyframeType& GetKey(int index) { return m_Curve[index]; }
    const KeyframeType& GetKey(int index) const { return m_Curve[index]; }

    // Wrap modes in the scripting numbering.
    void SetPreInfinity(int scriptingMode);
    void SetPostInfinity(int scriptingMode);
    int GetPreInfinity() const;
    int GetPostInfinity() const;

    // False with an empty destination when there is no weighted segment, or when the
    // bake would need more than 2^20 samples: the source then plays as it is.
    bool BakeWeightedSegments(AnimationCurveTpl& destination, float sampleRate) const;
    void SetLinearSlopes(int index);
    void SetAllLinearSlopes();
    bool HasWeightedKeys() const;

    bool operator==(const AnimationCurveTpl& other) const;
    bool operator!=(const AnimationCurveTpl& other) const { return !(*this == other); }

    Cache m_Cache;
    Cache m_ClampCache;
    dynamic_array<KeyframeType> m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder;
};

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;

// Scripting-side wrap-mode numbers to the stored ones and back.
int32_t ScriptingWrapModeToInternal(int scriptingMode);
int InternalWrapModeToScripting(int32_t internalMode);

// Value of one segment between two keys at time t (no cache).
template <class T>
T InterpolateKeyframe(const KeyframeTpl<T>& k0, const KeyframeTpl<T>& k1, float t);
// The Bezier parameter whose x equals u for control points 0, x1, x2, 1.
float FindBezierParameter(float u, float x1, float x2);

// What the scripting class's internal calls do with a native curve.
namespace AnimationCurveBindings
{
AnimationCurve* Internal_Create(const Keyframe* keys, size_t count);
void Internal_Destroy(AnimationCurve* curve);
bool Internal_Equals(const AnimationCurve* a, const AnimationCurve* b);
// Out of range: a default key, and *failure is set to "GetKey" for an index-out-of-range error.
Keyframe GetKey(const AnimationCurve& curve, int index, const char** failure);
struct KeyView
{
    const Keyframe* keys;
    size_t count;
};
KeyView GetKeys(const AnimationCurve& curve);
} // namespace AnimationCurveBindings
