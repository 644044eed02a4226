#pragma once
// Tears a game object down with its children and components, as the checked destruction
// would, for tests and benchmarks that stand in for it.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

inline void DeleteGameObjectHierarchy(GameObject& gameObject)
{
    if (Transform* transform = gameObject.QueryComponent<Transform>())
        while (transform->GetChildrenCount() != 0)
        {
            Transform* child = transform->GetChild(0);
            child->SetParent(nullptr, 0);
            DeleteGameObjectHierarchy(child->GetGameObject());
        }
    gameObject.Deactivate(DeactivateForGameObjectDestroy);
    gameObject.WillDestroyGameObject();
    dynamic_array<Object*> components(kMemTempAlloc);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        components.push_back(gameObject.GetComponentPtrAtIndex(i));
    for (Object* component : components)
        DeleteObjectInternal(component);
    DeleteObjectInternal(&gameObject);
}
