#pragma once
// Game-object queries shared by the scripting API and engine modules: tags, hierarchy
// paths, component walks and the primitive-shape factory slot.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

class Object;
class MonoScript;

void FindActiveGameObjectsWithTag(uint16_t tag, dynamic_array<GameObject*>& out);
// The camera class belongs to the graphics module, which names it here; until then
// there is no main camera.
extern Slot<const RuntimeTypeInfo> gCameraType;
// The first enabled camera on an active game object tagged "MainCamera", or null.
Vexal::Component* FindMainCamera();
// -1 (after logging an error against `context`) for an empty or undefined name.
int32_t StringToTagChecked(const core::string& name, const Object* context);
core::string DescribeObject(const Object* object);

core::string GetHierarchyPath(const Object* object);
core::string GetSceneHierarchyPathText(const Object* object);

Transform* GetTransformOfObject(Object* object);
Vexal::Component* FindAncestorComponent(GameObject& gameObject, const RuntimeTypeInfo* type);
// For MonoBehaviour the first script component whose class is or derives from the script's.
Vexal::Component* FindComponentByTypeOrScript(GameObject& gameObject, const RuntimeTypeInfo* type, MonoScript* script);
void CollectComponentsInChildren(GameObject& gameObject, bool includeInactive, const RuntimeTypeInfo* type, dynamic_array<Vexal::Component*>& out);

// Primitive shapes need meshes and renderers, which live in the graphics modules; they
// install a factory here. Without one every kind gives null.
enum PrimitiveType
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule,
    kPrimitiveCylinder,
    kPrimitiveCube,
    kPrimitivePlane,
    kPrimitiveQuad,
};
// The game-object name of a kind, or null for an unknown kind.
const char* GetPrimitiveName(int kind);
typedef GameObject* PrimitiveFactory(int kind, const char* name);
extern Slot<PrimitiveFactory> gPrimitiveFactory;
GameObject* CreatePrimitive(int kind);
