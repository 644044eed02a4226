#include "Modules/Audio/Public/AudioErrorCheck.h"
#include <cstdio>
#include "Host/Audio/Result.h"
#include "Runtime/Logging/LogAssert.h"

const char* FMODErrorText(audio::RESULT result) { return (audio::ErrorString)(result); } // the kit's, not the log macro

audio::RESULT ReportFMODFailure(audio::RESULT result, const char* sourcePath, int line, const char* callText)
{
    char message[1024];
    std::snprintf(message, sizeof(message), "%s(%d) : Error executing %s (%s)", sourcePath, line, callText, FMODErrorText(result));
    ErrorString(message);
    return result;
}
