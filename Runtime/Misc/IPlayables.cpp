#include "Runtime/Misc/IPlayables.h"

Slot<IPlayables> gPlayables("IPlayables");
