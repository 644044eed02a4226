#pragma once
// Game objects for the 3D physics tests: boxes and bodies made as scripts make them, destroyed
// with the test, and a shortcut to a body's kit actor.
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Transform/Transform.h"

class PhysicsWorldTest : public PhysicsManagerTest
{
protected:
    void TearDown() override
    {
        for (size_t i = objects.size(); i-- > 0;)
            if (Object::IDToPointer(ids[i]) != nullptr)
                DestroyObjectHighLevel(objects[i]);
        objects.clear();
        ids.clear();
        PhysicsManagerTest::TearDown();
    }
    GameObject& Make(const char* name, std::initializer_list<const char*> components, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        std::vector<const char*> names{"Transform"};
        names.insert(names.end(), components.begin(), components.end());
        names.push_back(nullptr);
        GameObject& go = CreateGameObject(name, names.data());
        objects.push_back(&go);
        ids.push_back(go.GetInstanceID());
        TransformOf(go).SetPosition(position);
        return go;
    }
    // A body with a unit box on one game object.
    Rigidbody& MakeBody(const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject& go = Make("Body", {"Rigidbody", "BoxCollider"}, position);
        manager->SyncTransforms();
        return *go.QueryComponent<Rigidbody>();
    }
    static Transform& TransformOf(GameObject& go) { return *static_cast<Transform*>(go.QueryTransform()); }
    static Transform& TransformOf(Vexal::Component& c) { return TransformOf(c.GetGameObject()); }

    std::vector<GameObject*> objects;
    std::vector<int32_t> ids;
};
