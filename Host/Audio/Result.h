#pragma once
// The text of every kit result code.
#include "Host/Audio/AudioTypes.h"

namespace host::audio
{
// One of the 96 result texts; codes outside 0..95 give "Unknown error.".
const char* ErrorString(RESULT result);
} // namespace host::audio
