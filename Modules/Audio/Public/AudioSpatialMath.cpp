#include "Modules/Audio/Public/AudioSpatialMath.h"
#include <algorithm>
#include <cmath>

float ClampAttenuation(float value) { return std::clamp(value, 0.0f, 1.0f); }

float LogarithmicRolloff(float x, float minDistance, float rolloffScale)
{
    if (minDistance < x && rolloffScale != 1.0f)
        x = minDistance + rolloffScale * (x - minDistance);
    return ClampAttenuation(minDistance / std::max(x, 0.000001f));
}

float LinearRolloff(float x, float minDistance, float maxDistance)
{
    const float range = maxDistance - minDistance;
    if (range <= 0.0f)
        return 1.0f;
    return ClampAttenuation((maxDistance - x) / range);
}

int32_t ReverbRoomLevel(float mix)
{
    if (mix > 1.0f)
        return int32_t((mix - 1.0f) * 10000.0f);
    if (mix <= 0.0f)
        return -10000;
    return int32_t(std::log10(mix) * 2000.0f);
}

float DopplerPitch(const float toSource[3], const float relativeVelocity[3], float dopplerFactor, float dopplerLevel, float spatialBlend)
{
    if (!(dopplerLevel > 0.0f && spatialBlend > 0.0f))
        return 1.0f;
    const float length = std::sqrt(toSource[0] * toSource[0] + toSource[1] * toSource[1] + toSource[2] * toSource[2]);
    const float dot = toSource[0] * relativeVelocity[0] + toSource[1] * relativeVelocity[1] + toSource[2] * relativeVelocity[2];
    const float towards = length > 0.0f ? dot / length : 0.0f;
    const float f = (340.0f - dopplerFactor * dopplerLevel * towards) / 340.0f;
    return 1.0f - spatialBlend + spatialBlend * std::max(f, 0.000001f);
}

int32_t SpeakerChannelCount(int32_t speakerMode)
{
    static const int32_t kCounts[] = {1, 2, 4, 5, 6, 8};
    return speakerMode >= 1 && speakerMode <= 6 ? kCounts[speakerMode - 1] : 2;
}
