#include "Host/Media/CoreMedia.h"
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

namespace host::media
{
const CMTime kCMTimeZero = {0, 1, kCMTimeFlags_Valid, 0};
const CMTime kCMTimeInvalid = {0, 0, 0, 0};
const CMTime kCMTimePositiveInfinity = {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0};
const CMTime kCMTimeNegativeInfinity = {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity, 0};
const CMTimeRange kCMTimeRangeInvalid = {kCMTimeInvalid, kCMTimeInvalid};

namespace
{
constexpr uint32_t kNonNumeric = kCMTimeFlags_PositiveInfinity | kCMTimeFlags_NegativeInfinity | kCMTimeFlags_Indefinite;

// Rounds half away from zero; values past the 64-bit range saturate to an infinity.
CMTime FromScaled(long double value, int32_t timescale, uint32_t extraFlags)
{
    const long double rounded = std::round(value);
    if (rounded >= 9.2e18L)
        return kCMTimePositiveInfinity;
    if (rounded <= -9.2e18L)
        return kCMTimeNegativeInfinity;
    CMTime t{int64_t(rounded), timescale, kCMTimeFlags_Valid | extraFlags, 0};
    if (rounded != value)
        t.flags |= kCMTimeFlags_HasBeenRounded;
    return t;
}

// The common scale of two: their least common multiple when it fits, else the larger.
int32_t CommonScale(int32_t a, int32_t b)
{
    const int64_t l = std::lcm(int64_t(a), int64_t(b));
    return l <= std::numeric_limits<int32_t>::max() ? int32_t(l) : std::max(a, b);
}

CMTime AddSigned(CMTime a, CMTime b, int sign)
{
    if (!CMTimeIsValid(a) || !CMTimeIsValid(b))
        return kCMTimeInvalid;
    const bool aPos = a.flags & kCMTimeFlags_PositiveInfinity, aNeg = a.flags & kCMTimeFlags_NegativeInfinity;
    bool bPos = b.flags & kCMTimeFlags_PositiveInfinity, bNeg = b.flags & kCMTimeFlags_NegativeInfinity;
    if (sign < 0)
        std::swap(bPos, bNeg);
    if ((a.flags | b.flags) & kCMTimeFlags_Indefinite)
        return {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0};
    if ((aPos && bNeg) || (aNeg && bPos))
        return kCMTimeInvalid;
    if (aPos || bPos)
        return kCMTimePositiveInfinity;
    if (aNeg || bNeg)
        return kCMTimeNegativeInfinity;
    const int32_t scale = CommonScale(a.timescale, b.timescale);
    const long double av = (long double)a.value * scale / a.timescale;
    const long double bv = (long double)b.value * scale / b.timescale;
    CMTime r = FromScaled(av + sign * bv, scale, (a.flags | b.flags) & kCMTimeFlags_HasBeenRounded);
    r.epoch = a.epoch;
    return r;
}
} // namespace

CMTime CMTimeMake(int64_t value, int32_t timescale)
{
    if (timescale <= 0)
        return kCMTimeInvalid;
    return {value, timescale, kCMTimeFlags_Valid, 0};
}

CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale)
{
    if (std::isnan(seconds) || preferredTimescale <= 0)
        return kCMTimeInvalid;
    if (std::isinf(seconds))
        return seconds > 0 ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
    return FromScaled((long double)seconds * preferredTimescale, preferredTimescale, 0);
}

double CMTimeGetSeconds(CMTime time)
{
    if (!CMTimeIsValid(time) || (time.flags & kCMTimeFlags_Indefinite))
        return std::numeric_limits<double>::quiet_NaN();
    if (time.flags & kCMTimeFlags_PositiveInfinity)
        return std::numeric_limits<double>::infinity();
    if (time.flags & kCMTimeFlags_NegativeInfinity)
        return -std::numeric_limits<double>::infinity();
    return double(time.value) / double(time.timescale);
}

bool CMTimeIsValid(CMTime time)
{
    return (time.flags & kCMTimeFlags_Valid) != 0 && (time.timescale > 0 || (time.flags & kNonNumeric) != 0);
}

bool CMTimeIsNumeric(CMTime time)
{
    return CMTimeIsValid(time) && (time.flags & kNonNumeric) == 0;
}

int32_t CMTimeCompare(CMTime a, CMTime b)
{
    auto rank = [](CMTime t) {
        if (!CMTimeIsValid(t))
            return 0;
        if (t.flags & kCMTimeFlags_NegativeInfinity)
            return 1;
        if (t.flags & kCMTimeFlags_PositiveInfinity)
            return 3;
        if (t.flags & kCMTimeFlags_Indefinite)
            return 4;
        return 2;
    };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra != 2)
        return 0;
    if (a.epoch != b.epoch)
        return a.epoch < b.epoch ? -1 : 1;
    // Cross-multiplied in 128 bits, so no scale conversion rounds.
    const __int128 l = (__int128)a.value * b.timescale, r = (__int128)b.value * a.timescale;
    return l < r ? -1 : (l > r ? 1 : 0);
}

CMTime CMTimeAdd(CMTime a, CMTime b)
{
    return AddSigned(a, b, 1);
}

CMTime CMTimeSubtract(CMTime a, CMTime b)
{
    return AddSigned(a, b, -1);
}

CMTime CMTimeMultiplyByFloat64(CMTime time, double multiplier)
{
    if (!CMTimeIsNumeric(time) || std::isnan(multiplier))
        return CMTimeIsValid(time) ? time : kCMTimeInvalid;
    CMTime r = FromScaled((long double)time.value * multiplier, time.timescale, time.flags & kCMTimeFlags_HasBeenRounded);
    r.epoch = time.epoch;
    return r;
}

CMTime CMTimeConvertScale(CMTime time, int32_t newTimescale)
{
    if (!CMTimeIsNumeric(time) || newTimescale <= 0)
        return newTimescale <= 0 ? kCMTimeInvalid : time;
    CMTime r = FromScaled((long double)time.value * newTimescale / time.timescale, newTimescale, time.flags & kCMTimeFlags_HasBeenRounded);
    r.epoch = time.epoch;
    return r;
}

CMTime CMTimeMinimum(CMTime a, CMTime b)
{
    return CMTimeCompare(a, b) <= 0 ? a : b;
}

CMTime CMTimeMaximum(CMTime a, CMTime b)
{
    return CMTimeCompare(a, b) >= 0 ? a : b;
}

CMTime CMTimeAbsoluteValue(CMTime time)
{
    if (time.flags & kCMTimeFlags_NegativeInfinity)
        return kCMTimePositiveInfinity;
    if (CMTimeIsNumeric(time) && time.value < 0)
        time.value = -time.value;
    return time;
}

CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration)
{
    return {start, duration};
}

CMTime CMTimeRangeGetEnd(CMTimeRange range)
{
    return CMTimeAdd(range.start, range.duration);
}

uint32_t CMFormatDescriptionGetMediaType(const CMFormatDescription& description)
{
    return description.mediaType;
}

uint32_t CMFormatDescriptionGetMediaSubType(const CMFormatDescription& description)
{
    return description.mediaSubType;
}

CMVideoDimensions CMVideoFormatDescriptionGetDimensions(const CMFormatDescription& description)
{
    return description.dimensions;
}

void CMVideoFormatDescriptionGetPresentationDimensions(const CMFormatDescription& description, bool, bool, double& width, double& height)
{
    width = description.dimensions.width;
    height = description.dimensions.height;
}

int32_t CMFormatDescriptionGetDepth(const CMFormatDescription& description)
{
    return description.depth;
}

const AudioStreamBasicDescription* CMAudioFormatDescriptionGetStreamBasicDescription(const CMFormatDescription& description)
{
    return description.mediaType == kCMMediaType_Audio ? &description.audio : nullptr;
}
} // namespace host::media
