#pragma once
// The object-model half of engine start-up, for test executables that need the classes
// initialised and the message handler table built as the engine has them.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

// Over a registry that exists: every class initialised and the message table built.
inline void InitializeClassesAsTheEngineDoes()
{
    GetManagerContext().InitializeClasses();
    GetMessageHandlerTable().Initialize(Object::GetTypeStatic());
    InitializeAllClasses();
    PostInitializeAllClasses();
    GetMessageHandlerTable().Build();
}

inline void StartObjectModelAsTheEngineDoes()
{
    InitializeObjectModel();
    AssignTypeIndices();
    InitializeClassesAsTheEngineDoes();
}

#include <gtest/gtest.h>
// For a test executable's global environment: the object model started as the engine starts
// it (classes initialised too), once, if nothing has.
class EngineObjectModelTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
};
