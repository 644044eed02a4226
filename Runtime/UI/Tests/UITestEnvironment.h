#pragma once
// The object model started as the engine starts it (the canvas classes' set-up makes the canvas
// manager and installs its hooks), with the start-up nodes run, once per test executable.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

class UITestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
        ExecuteRuntimeInitializations();
        UI::GetUIDrawCallProperties();
    }
};
inline testing::Environment* const gUITestEnvironment = testing::AddGlobalTestEnvironment(new UITestEnvironment);
