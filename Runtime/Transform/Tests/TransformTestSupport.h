#pragma once
// Fixtures of the transform tests: transforms and game objects built for one test and
// destroyed at its end, and a check of every invariant of a block.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

class TransformTest : public testing::Test
{
protected:
    void SetUp() override { Transform::InstallGameObjectHierarchy(); }
    void TearDown() override;

    template <class T = Transform>
    T& Make(Transform* parent = nullptr)
    {
        T* t = CreateObjectFromCode<T>();
        transforms.push_back(t->GetInstanceID());
        if (parent)
            t->SetParent(parent, 0);
        return *t;
    }
    // An active game object named `name` with a Transform.
    template <class T = Transform>
    T& MakeNamed(const char* name, Transform* parent = nullptr, bool active = true)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        go->SetName(name);
        gameObjects.push_back(go->GetInstanceID());
        T& t = Make<T>();
        go->AddComponentInternal(&t);
        if (parent)
            t.SetParent(parent, 0);
        if (active)
            go->Activate();
        return t;
    }

    std::vector<int32_t> transforms;
    std::vector<int32_t> gameObjects;
};

// Every invariant of the block of `root`'s tree; empty when all hold.
std::string CheckBlockInvariants(Transform& root);
// Chain order of the block, as the transforms' positions in `order`.
std::vector<Transform*> ChainOrder(TransformHierarchy& h);
