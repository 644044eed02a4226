#pragma once
// The arithmetic of a source's 3D mix, apart from the objects that feed it: distance rolloff,
// the reverb room level of a zone mix, the doppler pitch and the speaker count of a mode.
#include <cstdint>

enum AudioRolloffMode : int32_t
{
    kRolloffLogarithmic = 0,
    kRolloffLinear = 1,
    kRolloffCustom = 2,
};

// Logarithmic and linear rolloff at distance x, clamped to [0, 1] (custom curves are read by
// the caller: they need the curve).
float LogarithmicRolloff(float x, float minDistance, float rolloffScale);
float LinearRolloff(float x, float minDistance, float maxDistance);
float ClampAttenuation(float value);

// Millibels for a reverb zone mix in [0, 1.1]: -10000 silent, 0 at 1, up to +1000 above 1.
int32_t ReverbRoomLevel(float mix);

// Pitch factor of a source whose listener-to-source vector is `toSource` and whose velocity
// relative to the listener is `relativeVelocity`, blended by the spatial blend.
float DopplerPitch(const float toSource[3], const float relativeVelocity[3], float dopplerFactor, float dopplerLevel, float spatialBlend);

// Output channels of the manager's speaker mode (1-6); 2 otherwise.
int32_t SpeakerChannelCount(int32_t speakerMode);
