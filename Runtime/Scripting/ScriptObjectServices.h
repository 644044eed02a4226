#pragma once
// What scripts do to objects as a whole: messages by name to a game object's scripts, delayed
// calls by name, destruction, scriptable-object creation and finding loaded objects of a class.
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/Slot.h"

class GameObject;
class MonoBehaviour;
class Object;

bool SendMessageToScripts(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument);

void InvokeDelayedByName(MonoBehaviour& behaviour, const char* methodName, float delay, float repeatRate);
void CancelInvokeByName(MonoBehaviour& behaviour, const char* methodName);
void CancelAllInvokes(MonoBehaviour& behaviour);
bool IsInvokingByName(MonoBehaviour& behaviour, const char* methodName);
bool IsInvokingAny(MonoBehaviour& behaviour);

// instanceID 0 stands for a null or unbound wrapper.
void DestroyObjectFromScript(int32_t instanceID, float delay);
void DestroyObjectImmediateFromScript(Object* object, bool allowDestroyingAssets, ScriptingExceptionPtr* exception);

ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr typeObject, bool reset);
void CreateScriptableObjectForNew(ScriptingObjectPtr instance);

ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr typeObject, int32_t mode);

// The scene system's test of whether an object may be destroyed now; it logs its own refusal.
// Empty until the scene system installs it: every object may then be destroyed.
extern Slot<bool(Object* object)> gCanDestroyObjectNow;
bool CanDestroyObjectNow(Object* object);
