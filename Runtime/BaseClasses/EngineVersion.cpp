#include "Runtime/BaseClasses/EngineVersion.h"

#define VX_ENGINE_VERSION "2018.4.10v1"
#define VX_ENGINE_REVISION "z0470569o97v"

const char* GetEngineBranch() { return "2018.4/release"; }
const char* GetFullEngineVersionString() { return VX_ENGINE_VERSION " (" VX_ENGINE_REVISION ")"; }
const char* GetEngineVersionAndRevision() { return VX_ENGINE_VERSION "_" VX_ENGINE_REVISION; }
