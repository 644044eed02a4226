// Compiled on its own by a test that reads the compiler's output: code naming the touch module
// is told to move to the standalone module.
#include "Managed/Packages/UI/EventSystem/TouchInputModule.h"

bool TouchModuleIsSupported(VexalEngine::EventSystems::TouchInputModule* module) { return module->IsModuleSupported(); }
