#pragma once
// Shared set-up of the 3D physics tests: the object model started as the engine starts it (which
// starts the kit through the physics manager's class), a manager in its slot for the length of a
// test, and a log recorder that keeps whole texts with their kind.
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/PhysicsGlue.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsScene.h"
#include "Runtime/Logging/LogAssert.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

class PhysicsTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
};
inline testing::Environment* const gPhysicsTestEnvironment = testing::AddGlobalTestEnvironment(new PhysicsTestEnvironment);

// Every log text of its lifetime, whole, with its kind.
class LogRecorder
{
public:
    struct Entry
    {
        LogType type;
        std::string text;
    };
    LogRecorder()
    {
        s_Entries = &entries;
        AddLogWriter(&Writer);
    }
    ~LogRecorder()
    {
        RemoveLogWriter(&Writer);
        s_Entries = nullptr;
    }
    int Count(LogType type, const std::string& fragment) const
    {
        int n = 0;
        for (const Entry& e : entries)
            n += e.type == type && e.text.find(fragment) != std::string::npos;
        return n;
    }
    std::vector<Entry> entries;

private:
    static void Writer(LogType type, const char* format, va_list args)
    {
        if (s_Entries == nullptr)
            return;
        std::vector<char> buffer(32768);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        s_Entries->push_back(Entry{type, buffer.data()});
    }
    static inline std::vector<Entry>* s_Entries = nullptr;
};

// A physics manager in slot 9 for the test; it goes with the test.
class PhysicsManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetPhysicsSDK(), nullptr) << "the kit starts with the object model";
        manager = CreateObjectFromCode<PhysicsManager>();
        GetManagerContext().managers[kPhysicsManagerSlot] = manager;
    }
    void TearDown() override
    {
        GetManagerContext().managers[kPhysicsManagerSlot] = nullptr;
        DeleteObjectInternal(manager);
    }
    PhysicsScene& DefaultScene() { return *GetPhysicsScene(manager->GetDefaultPhysicsSceneHandle()); }

    PhysicsManager* manager = nullptr;
};
