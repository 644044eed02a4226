#include "Runtime/Scripting/ManagedList.h"
#include <cstring>

bool ManagedListHoldsElementsOf(ScriptingObjectPtr list, ScriptingClassPtr elementClass)
{
    if (list == nullptr || elementClass == nullptr)
        return false;
    ScriptingClassPtr klass = ScriptingObjectGetClass(list);
    if (std::strcmp(ScriptingClassGetName(klass), "List`1") != 0 || std::strcmp(ScriptingClassGetNamespace(klass), "System.Collections.Generic") != 0)
        return false;
    ScriptingFieldPtr items = ScriptingClassGetFieldByName(klass, "_items");
    return items != nullptr && ScriptingFieldGetOffset(items) == kScriptingObjectHeaderSize &&
           ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(items)) == elementClass;
}
