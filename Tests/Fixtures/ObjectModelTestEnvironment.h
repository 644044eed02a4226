#pragma once
// Starts the object model once per test executable, before its first test, unless something
// already has; every file of the executable that includes this shares the one registration.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

class ObjectModelTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (ObjectRegistryExists())
            return;
        InitializeObjectModel();
        AssignTypeIndices();
    }
};

inline testing::Environment* const gObjectModelTestEnvironment = testing::AddGlobalTestEnvironment(new ObjectModelTestEnvironment);
