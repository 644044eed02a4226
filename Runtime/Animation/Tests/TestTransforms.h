#pragma once
// The animation tests' targets: a game object with a transform, below `parent` when given;
// both are appended to `objects`, which the test deletes in reverse order.
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

inline Transform& MakeTestTransform(std::vector<Object*>& objects, const char* name, Transform* parent)
{
    GameObject* go = CreateObjectFromCode<GameObject>();
    go->SetName(name);
    Transform* t = CreateObjectFromCode<Transform>();
    go->AddComponentInternal(t);
    if (parent)
        t->SetParent(parent);
    objects.push_back(go);
    objects.push_back(t);
    return *t;
}
