#pragma once
// The one checked path by which scripts and engine code destroy objects: a validation
// that logs why an object may not go now, then the removal of a component, the tear-down
// of a game object with its hierarchy, or the deletion of any other object.
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Slot.h"

class Object;
class GameObject;
struct EngineMessage;
struct MessageData;
struct RuntimeTypeInfo;
namespace Vexal
{
class Component;
}

void DestroyObjectHighLevel(Object* object, bool skipDependencyCheck = false);
// False, after logging, when the object's hide flags forbid destroying it.
bool IsDestroyAllowedNow(Object* object);
bool ValidateDestroyObject(Object* object, bool skipDependencyCheck);
// The dependency test: false with the reason in `error` (may stay empty); true empties it.
bool CanRemoveComponent(Vexal::Component& component, core::string* error);
void RemoveAndDeleteObject(Object& object);
// Sends the message to every game object active in the hierarchy, in no set order.
void SendMessageToEveryone(const EngineMessage& message, MessageData& argument);

// Called with each game object about to be destroyed; none by default.
typedef void GameObjectDestroyHook(GameObject& gameObject);
extern Slot<GameObjectDestroyHook> gGameObjectDestroyHook;

// What destruction needs of the asset-bundle module; null until it installs itself.
class IAssetBundleDestruction
{
public:
    virtual ~IAssetBundleDestruction() = default;
    virtual bool IsAssetBundleClass(const RuntimeTypeInfo* type) const = 0;
    // True when the module took care of the object.
    virtual bool DestroyObject(Object& object) = 0;
};
extern Slot<IAssetBundleDestruction> gAssetBundleDestruction;

// Makes the object model's delayed destroy and other callers go through this path.
void InstallDestroyObjectHighLevel();
