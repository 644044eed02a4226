#pragma once
// Opaque handles of the managed-code runtime as the engine holds them; null means none.
// The runtime owns what they designate and the engine never frees them.
#include <cstddef>
#include "Runtime/BaseClasses/ScriptingGCHandle.h"

struct ScriptingClass;
struct ScriptingMethod;
struct ScriptingField;
struct ScriptingType;
struct ScriptingString;
struct ScriptingArray;
struct ScriptingException;
struct ScriptingImage;
struct ScriptingAssembly;
struct ScriptingDomain;
struct ScriptingThread;

// ScriptingObjectPtr comes from the GC-handle record so both layers agree on it.
typedef ScriptingClass* ScriptingClassPtr;
typedef ScriptingMethod* ScriptingMethodPtr;
typedef ScriptingField* ScriptingFieldPtr;
typedef ScriptingType* ScriptingTypePtr;
typedef ScriptingString* ScriptingStringPtr;
typedef ScriptingArray* ScriptingArrayPtr;
typedef ScriptingException* ScriptingExceptionPtr;
typedef ScriptingImage* ScriptingImagePtr;
typedef ScriptingAssembly* ScriptingAssemblyPtr;
typedef ScriptingDomain* ScriptingDomainPtr;
typedef ScriptingThread* ScriptingThreadPtr;

// Weakness values of a ScriptingGCHandle record.
enum ScriptingGCHandleWeakness : int32_t
{
    kGCHandleReleased = 0,
    kGCHandleWeak = 1,
    kGCHandleStrong = 2,
};

// Byte offsets inside managed memory that native code computes itself.
inline constexpr size_t kScriptingObjectHeaderSize = 16;
inline constexpr size_t kScriptingCachedPtrOffset = 16;
inline constexpr size_t kScriptingArrayLengthOffset = 24;
inline constexpr size_t kScriptingArrayDataOffset = 32;
inline constexpr size_t kScriptingStringLengthOffset = 16;
inline constexpr size_t kScriptingStringCharsOffset = 20;
