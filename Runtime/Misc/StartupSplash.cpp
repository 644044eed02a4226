#include "Runtime/Misc/StartupSplash.h"

Slot<IStartupSplash> gStartupSplash("IStartupSplash");
