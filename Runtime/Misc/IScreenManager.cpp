#include "Runtime/Misc/IScreenManager.h"

Slot<IScreenManager> gScreenManager("IScreenManager");
