#include "Runtime/Interfaces/IScriptingObjectBridge.h"

Slot<IScriptingObjectBridge> gScriptingObjectBridge("IScriptingObjectBridge");
