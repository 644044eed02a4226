#include "Managed/Packages/Timeline/TimeUtilities.h"
#include <cmath>
#include <cstring>
#include <string>

namespace VexalEngine::Timeline
{
TickTime TickTime::FromSeconds(double seconds)
{
    // Flooring after the half keeps negative times symmetric with positive ones: truncation
    // would read -3 ticks back as -2.
    double scaled = seconds / kTickDuration + 0.5;
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (!(scaled > -kLimit && scaled < kLimit))
        vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentOutOfRangeException>(),
                                                    ("The time " + std::to_string(seconds) + " s is outside the range of ticks.").c_str(), "seconds"));
    return TickTime{int64_t(std::floor(scaled))};
}

bool TickTime::Equals(vexrt::Object* other) const
{
    return other && other->GetClass() == vexrt::ClassOf<TickTime>() && vexrt::UnboxAs<TickTime>(other).m_Value == m_Value;
}

int32_t TickTime::CompareTo(vexrt::Object* other) const
{
    if (!other || other->GetClass() != vexrt::ClassOf<TickTime>())
        return 1;
    int64_t theirs = vexrt::UnboxAs<TickTime>(other).m_Value;
    return m_Value < theirs ? -1 : (m_Value > theirs ? 1 : 0);
}

vexrt::String* TickTime::ToString() const { return vexrt::NewStringUTF8(std::to_string(m_Value).c_str()); }

int32_t HashCombiner::HashOf(float value)
{
    if (value == 0.0f)
        return 0;
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

int32_t HashCombiner::HashOf(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return int32_t(uint32_t(bits) ^ uint32_t(bits >> 32));
}
} // namespace VexalEngine::Timeline
