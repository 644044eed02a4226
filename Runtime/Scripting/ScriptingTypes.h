#pragma once
// Opaque handles of the managed-code runtime as the engine holds them; null means none.
// The runtime owns what they designate and the engine never frees them.
#include "Runtime/BaseClasses/ScriptingGCHandle.h"

struct ScriptingClass;
struct ScriptingMethod;
struct ScriptingField;
struct ScriptingType;
struct ScriptingString;
struct ScriptingArray;
struct ScriptingException;
struct ScriptingImage;
struct ScriptingDomain;

// ScriptingObjectPtr comes from the GC-handle record so both layers agree on it.
typedef ScriptingClass* ScriptingClassPtr;
typedef ScriptingMethod* ScriptingMethodPtr;
typedef ScriptingField* ScriptingFieldPtr;
typedef ScriptingType* ScriptingTypePtr;
typedef ScriptingString* ScriptingStringPtr;
typedef ScriptingArray* ScriptingArrayPtr;
typedef ScriptingException* ScriptingExceptionPtr;
typedef ScriptingImage* ScriptingImagePtr;
typedef ScriptingDomain* ScriptingDomainPtr;
