#pragma once
// The check of a start index and count that a binding receives beside a managed array: the
// elements it reads must all lie in the array.
#include <cstdint>
#include "Runtime/Scripting/ScriptingApi.h"

// Raises ArgumentOutOfRangeException naming the parameter unless [start, start + count) lies in
// an array of `length` elements.
void RequireRangeInArray(int64_t start, int64_t count, int64_t length, const char* parameterName);
inline void RequireRangeInArray(ScriptingArrayPtr array, int64_t start, int64_t count, const char* parameterName)
{
    RequireRangeInArray(start, count, int64_t(GetScriptingArraySize(array)), parameterName);
}

// ArgumentOutOfRangeException naming the parameter, with the message given.
[[noreturn]] void RaiseArgumentOutOfRangeForBinding(const char* parameterName, const char* message);
// Raises ArgumentOutOfRangeException naming the parameter unless 0 <= index < count.
void RequireIndexBelow(int64_t index, int64_t count, const char* parameterName);
