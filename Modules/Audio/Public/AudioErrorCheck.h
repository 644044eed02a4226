#pragma once
// The one check that follows every kit call whose failure is not handled otherwise: a
// non-zero result logs the source, line, call text and the kit's error text, then goes on.
#include "Host/Audio/AudioTypes.h"

namespace audio = host::audio;

// The kit's text for a result; "Unknown error." above its published codes.
const char* FMODErrorText(audio::RESULT result);

// Logs a failed call; the check below keeps the common success path inline.
audio::RESULT ReportFMODFailure(audio::RESULT result, const char* sourcePath, int line, const char* callText);
inline audio::RESULT CheckFMODResult(audio::RESULT result, const char* sourcePath, int line, const char* callText)
{
    return result == audio::OK ? result : ReportFMODFailure(result, sourcePath, line, callText);
}

// `sourcePath` is the engine path of the calling unit, e.g. "Modules/Audio/Public/AudioManager".
#define VX_FMOD_CHECK(sourcePath, call) CheckFMODResult((call), (sourcePath), __LINE__, #call)
