#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

int TestThing::s_Destroyed = 0;
int TestThing::s_Cleanups = 0;
void (*TestThing::s_OnCleanup)(TestThing&) = nullptr;

VX_IMPLEMENT_OBJECT_OWN_RECORD(TestThing, "TestThing", kTestThingClassID, kTypeFlagsNone);
VX_IMPLEMENT_OBJECT_OWN_RECORD(TestShape, "TestShape", kTestShapeClassID, kTypeAbstract);
VX_IMPLEMENT_OBJECT_OWN_RECORD(TestCircle, "TestCircle", kTestCircleClassID, kTypeFlagsNone);
VX_IMPLEMENT_OBJECT_OWN_RECORD(TestSquare, "TestSquare", kTestSquareClassID, kTypeFlagsNone);
VX_IMPLEMENT_OBJECT_OWN_RECORD(TestManager, "TestManager", kTestManagerClassID, kTypeFlagsNone);
VX_IMPLEMENT_OBJECT_OWN_RECORD(TestOtherManager, "TestOtherManager", kTestOtherManagerClassID, kTypeFlagsNone);
VX_IMPLEMENT_OBJECT_OWN_RECORD(TestNamed, "TestNamed", kTestNamedClassID, kTypeFlagsNone);

namespace
{
std::vector<std::string>* s_CaptureLines = nullptr;

void CaptureWriter(LogType, const char* format, va_list args)
{
    if (s_CaptureLines == nullptr)
        return;
    char buffer[4096];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    s_CaptureLines->push_back(buffer);
}

// Starts the object model the way engine initialisation does, once for the test run.
class ObjectModelEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModelAsTheEngineDoes();
    }
};

[[maybe_unused]] testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);
}

LogCapture::LogCapture()
{
    s_CaptureLines = &lines;
    AddLogWriter(&CaptureWriter);
}

LogCapture::~LogCapture()
{
    RemoveLogWriter(&CaptureWriter);
    s_CaptureLines = nullptr;
}

int LogCapture::Count(const std::string& fragment) const
{
    int n = 0;
    for (const std::string& line : lines)
        if (line.find(fragment) != std::string::npos)
            ++n;
    return n;
}

FakePersistentManager::FakePersistentManager() = default;

FakePersistentManager::~FakePersistentManager() { DestroyLoadedFileObjects(*this); }

void FakePersistentManager::AddFileObject(const char* path, int64_t localID, const RuntimeTypeInfo* type)
{
    int32_t id = IDFor(path, localID);
    for (FileObject& o : objects)
        if (o.instanceID == id)
            o.type = type;
}

int32_t FakePersistentManager::IDFor(const char* path, int64_t localID)
{
    for (FileObject& o : objects)
        if (o.path == path && o.localID == localID)
            return o.instanceID;
    objects.push_back({path, localID, nullptr, nextID});
    nextID += 2;
    return objects.back().instanceID;
}

Object* FakePersistentManager::LoadObject(int32_t instanceID)
{
    loadRequests.push_back(instanceID);
    if (std::find(unreadable.begin(), unreadable.end(), instanceID) != unreadable.end())
        return nullptr;
    for (FileObject& o : objects)
        if (o.instanceID == instanceID && o.type)
        {
            Object* object = Object::Produce(Object::GetTypeStatic(), o.type, instanceID, kMemBaseObject, CreationMode::Default);
            if (object)
                object->SetIsPersistent(true);
            return object;
        }
    return nullptr;
}

bool FakePersistentManager::IsObjectAvailable(int32_t instanceID)
{
    for (FileObject& o : objects)
        if (o.instanceID == instanceID && o.type && !o.type->isAbstract)
            return true;
    return false;
}

void FakePersistentManager::MakeObjectUnpersistent(int32_t instanceID, int32_t mode)
{
    unpersistCalls.push_back({instanceID, mode});
    if (Object* o = FindObjectInMap(instanceID))
        o->SetIsPersistent(false);
}

void DestroyLoadedFileObjects(FakePersistentManager& pm)
{
    for (auto& o : pm.objects)
        if (Object* live = FindObjectInMap(o.instanceID))
            DeleteObjectInternal(live);
}
