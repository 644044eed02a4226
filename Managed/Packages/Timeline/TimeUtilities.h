// The timeline's exact integer time, its shared time tolerances and the hash mixer that tracks
// and clips detect their changes with.
#pragma once
#include <cstdint>
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace VexalEngine::Timeline
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;
// The kit's references are checked, as scripts' are: a null one raises NullReferenceException.
inline constexpr bool kVxCheckedReferences = true;

inline constexpr const char* kTimelineAssembly = "VexalEngine.Timeline.dll";

struct TimelineTimeConstants
{
    static constexpr double kTimeEpsilon = 1e-14;
    static constexpr double kFrameRateEpsilon = 1e-6;
    // Extrapolation spans shorter than this are dropped.
    static constexpr double kMinimumSpan = 1000 * kTimeEpsilon;
};
// The largest time value of a clip, and how long an endless element lasts.
inline constexpr double kLongestTimeline = 1000000;

// Picoseconds in a signed 64-bit count, so time ranges compare without floating-point drift.
#define VX_MEMBERS_TickTime(F, S, M, X) \
    F(int64_t, m_Value, FieldAttr::Private) \
    M("FromSeconds", static_cast<TickTime (*)(double)>(&TickTime::FromSeconds), MethodAttr::Public) \
    M("FromSeconds", static_cast<TickTime (*)(int32_t)>(&TickTime::FromSeconds), MethodAttr::Public) \
    M("op_Explicit", static_cast<TickTime (*)(double)>(&TickTime::FromSeconds), MethodAttr::Public | MethodAttr::SpecialName) \
    M("ToSeconds", &TickTime::ToSeconds, MethodAttr::Public) \
    M("Next", &TickTime::Next, MethodAttr::Public) \
    M("Previous", &TickTime::Previous, MethodAttr::Public) \
    M("Max", &TickTime::Max, MethodAttr::Public) \
    M("Equals", static_cast<bool (TickTime::*)(TickTime) const>(&TickTime::Equals), MethodAttr::Public) \
    M("Equals", static_cast<bool (TickTime::*)(vexrt::Object*) const>(&TickTime::Equals), MethodAttr::Public | MethodAttr::Virtual) \
    M("CompareTo", &TickTime::CompareTo, MethodAttr::Public) \
    M("GetHashCode", &TickTime::GetHashCode, MethodAttr::Public | MethodAttr::Virtual) \
    M("ToString", &TickTime::ToString, MethodAttr::Public | MethodAttr::Virtual)
struct TickTime
{
    VX_STRUCT(TickTime, "VexalEngine.Timeline", "TickTime", "VexalEngine.Timeline.dll", TypeAttr::Public | TypeAttr::Serializable)
    static constexpr double kTickDuration = 1e-12;

    static constexpr TickTime FromTicks(int64_t ticks) { return TickTime{ticks}; }
    static constexpr TickTime MaxValue() { return TickTime{INT64_MAX}; }
    static double tickDuration() { return kTickDuration; }
    // Rounds half up on both sides of zero; a value outside the int64 range raises
    // ArgumentOutOfRangeException.
    static TickTime FromSeconds(double seconds);
    static TickTime FromSeconds(int32_t seconds) { return FromSeconds(double(seconds)); }
    double ToSeconds() const { return double(m_Value) * kTickDuration; }
    int64_t Ticks() const { return m_Value; }

    TickTime Next() const { return TickTime{m_Value + 1}; }
    TickTime Previous() const { return TickTime{m_Value - 1}; }
    static TickTime Max(TickTime a, TickTime b) { return a.m_Value >= b.m_Value ? a : b; }
    friend int64_t operator-(TickTime a, TickTime b) { return a.m_Value - b.m_Value; }
    friend bool operator<=(TickTime a, TickTime b) { return a.m_Value <= b.m_Value; }
    friend bool operator==(TickTime a, TickTime b) { return a.m_Value == b.m_Value; }

    bool Equals(TickTime other) const { return m_Value == other.m_Value; }
    bool Equals(vexrt::Object* other) const;
    int32_t CompareTo(vexrt::Object* other) const; // 1 for null or another type
    int32_t GetHashCode() const { return int32_t(uint32_t(uint64_t(m_Value)) ^ uint32_t(uint64_t(m_Value) >> 32)); }
    vexrt::String* ToString() const;
};

// Mixes 32-bit hashes with wrap-around; the folds combine left to right.
#define VX_MEMBERS_HashCombiner(F, S, M, X) \
    M("Combine", static_cast<int32_t (*)(int32_t, int32_t)>(&HashCombiner::Combine), MethodAttr::Public) \
    M("Combine", static_cast<int32_t (*)(int32_t, int32_t, int32_t)>(&HashCombiner::Combine), MethodAttr::Public) \
    M("Combine", static_cast<int32_t (*)(int32_t, int32_t, int32_t, int32_t)>(&HashCombiner::Combine), MethodAttr::Public) \
    M("Combine", static_cast<int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t)>(&HashCombiner::Combine), MethodAttr::Public) \
    M("Combine", static_cast<int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>(&HashCombiner::Combine), MethodAttr::Public)
class HashCombiner : public vexrt::Object
{
    VX_CLASS(HashCombiner, vexrt::Object, "VexalEngine.Timeline", "HashCombiner", "VexalEngine.Timeline.dll",
             TypeAttr::NotPublic | TypeAttr::Abstract | TypeAttr::Sealed)
    static int32_t Combine(int32_t a, int32_t b)
    {
        uint32_t mixed = uint32_t(b) + 0x9E3779B9u + (uint32_t(a) << 6) + uint32_t(a >> 2);
        return int32_t(uint32_t(a) ^ mixed);
    }
    static int32_t Combine(int32_t a, int32_t b, int32_t c) { return Combine(Combine(a, b), c); }
    static int32_t Combine(int32_t a, int32_t b, int32_t c, int32_t d) { return Combine(Combine(a, b, c), d); }
    static int32_t Combine(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) { return Combine(Combine(a, b, c, d), e); }
    static int32_t Combine(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) { return Combine(Combine(a, b, c, d, e), f); }

    // The hashes of stored values: a float's bit pattern (both zeros 0), a double's two halves
    // exclusive-ored.
    static int32_t HashOf(float value);
    static int32_t HashOf(double value);
};
} // namespace VexalEngine::Timeline
