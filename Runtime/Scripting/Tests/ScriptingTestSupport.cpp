#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/LogHooks.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

VX_IMPLEMENT_OBJECT_OWN_RECORD(ScriptTestWidget, "ScriptTestWidget", 910001, kTypeFlagsNone);

namespace
{
std::vector<CapturedLogEntry>* s_Entries = nullptr;

void Listen(const LogEntry& e, LogType, bool)
{
    if (!s_Entries)
        return;
    s_Entries->push_back(CapturedLogEntry{e.message ? e.message : "", e.strippedStacktrace ? e.strippedStacktrace : "",
                                          e.longStacktrace ? e.longStacktrace : "", e.file ? e.file : "", e.line, e.mode, e.instanceID});
}

MonoManager* s_Manager = nullptr;
std::string s_LoadMarkers;

class ScriptingEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModelAsTheEngineDoes();
        InitializeScriptingRuntime("Data/Managed", "Data/Managed", 0, nullptr);
    }
};
[[maybe_unused]] testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new ScriptingEnvironment);
} // namespace

ScriptLogCapture::ScriptLogCapture()
{
    s_Entries = &entries;
    GetLogListeners().Register(&Listen);
}

ScriptLogCapture::~ScriptLogCapture()
{
    GetLogListeners().Unregister(&Listen);
    s_Entries = nullptr;
}

int ScriptLogCapture::Count(const std::string& fragment) const
{
    int n = 0;
    for (const CapturedLogEntry& e : entries)
        if (e.message.find(fragment) != std::string::npos)
            ++n;
    return n;
}

MonoManager& GetTestMonoManager(const char* currentDirectory)
{
    if (!s_Manager)
    {
        s_Manager = static_cast<MonoManager*>(ProduceObjectOfClass<MonoManager>(kMemBaseObject, CreationMode::Default));
        RegisterNewObject(s_Manager);
        for (size_t i = 0; i < std::size(kTestAssemblyNames); ++i)
        {
            s_Manager->GetAssemblyNames().push_back(core::string(kTestAssemblyNames[i]));
            s_Manager->GetAssemblyTypes().push_back(kTestAssemblyTypes[i]);
        }
        SetFileSystemCurrentDirectory(currentDirectory);
        GlobalCallbacks::Get().assembliesLoaded.Register([] { s_LoadMarkers += s_Manager->GetAssemblyImage(3) ? "assemblies " : "no-assemblies "; });
        GlobalCallbacks::Get().scriptingDomainReady.Register([] { s_LoadMarkers += GetCommonScriptingClasses().system_Int32 ? "domain" : "no-domain"; });
        s_Manager->InitAfterLoad(0);
        SetStackTraceLogTypeAll(kStackTraceLogNone);
    }
    return *s_Manager;
}

const std::string& GetTestMonoManagerLoadMarkers() { return s_LoadMarkers; }
