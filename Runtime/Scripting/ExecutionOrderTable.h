#pragma once
// Per runtime type: the post-load queue it goes to and its execution order; script hosts
// take their script's order instead.
#include <cstdint>
#include "Runtime/BaseClasses/RuntimeTypeInfo.h"
#include "Runtime/Utilities/CoreString.h"

class Object;

inline constexpr int32_t kExecutionOrderQueueUnassigned = 21;

void CreateExecutionOrderTable();
void DestroyExecutionOrderTable();
void SetTypeOrder(const RuntimeTypeInfo* type, int32_t queueIndex, int32_t executionOrder);
int32_t GetTypeQueueIndex(const RuntimeTypeInfo* type);
int32_t GetExecutionOrder(int32_t instanceID);
int32_t GetExecutionOrderOfType(int32_t instanceID, const RuntimeTypeInfo* type);
int32_t GetObjectExecutionOrder(Object& object, const RuntimeTypeInfo* type);
bool CompareExecutionOrder(int32_t a, int32_t b);
// Puts the table behind the post-load queue's order hooks and the scripted-type query.
void InstallExecutionOrderHooks();
// The full class name of the script a host names, when that script is loaded or its read has
// completed (it is never loaded for this).
bool GetLoadedScriptName(Object& object, core::string& name);
