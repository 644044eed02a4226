#include "Tests/Fixtures/BindingsTestSupport.h"
#include <gtest/gtest.h>
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Logging/LogHooks.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
std::vector<std::string>* s_Messages = nullptr;
void Listen(const LogEntry& e, LogType, bool)
{
    if (s_Messages)
        s_Messages->push_back(e.message ? e.message : "");
}

MonoManager* s_Manager = nullptr;

// The player's order: run-time initialisers (the class proxies register), the internal calls,
// then the managed runtime.
class BindingsEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModelAsTheEngineDoes();
        ExecuteRuntimeInitializations();
        RegisterAllInternalCalls();
        InitializeScriptingRuntime("Data/Managed", "Data/Managed", 0, nullptr);
    }
};
[[maybe_unused]] testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new BindingsEnvironment);
} // namespace

CapturedBindingLog::CapturedBindingLog()
{
    s_Messages = &messages;
    GetLogListeners().Register(&Listen);
}
CapturedBindingLog::~CapturedBindingLog()
{
    GetLogListeners().Unregister(&Listen);
    s_Messages = nullptr;
}
int CapturedBindingLog::Count(const std::string& fragment) const
{
    int n = 0;
    for (const std::string& m : messages)
        n += m.find(fragment) != std::string::npos;
    return n;
}

MonoManager& GetBindingsTestMonoManager()
{
    if (!s_Manager)
    {
        s_Manager = static_cast<MonoManager*>(ProduceObjectOfClass<MonoManager>(kMemBaseObject, CreationMode::Default));
        RegisterNewObject(s_Manager);
        for (const char* name : {"VexalEngine.CoreModule.dll", "VexalEngine.Physics2DModule.dll", "VexalEngine.AudioModule.dll", "VexalEngine.IMGUIModule.dll"})
        {
            s_Manager->GetAssemblyNames().push_back(core::string(name));
            s_Manager->GetAssemblyTypes().push_back(2);
        }
        s_Manager->InitAfterLoad(0);
    }
    return *s_Manager;
}

std::string ExceptionClassName(vexrt::Exception* exception)
{
    if (!exception)
        return "";
    vexrt::Class* klass = exception->GetClass();
    return std::string(klass->namespaze) + "." + klass->name;
}
std::string ExceptionMessage(vexrt::Exception* exception)
{
    return exception ? std::string(ScriptingExceptionGetMessage(reinterpret_cast<ScriptingExceptionPtr>(exception)).c_str()) : "";
}
std::string ExceptionParamName(vexrt::Exception* exception)
{
    auto* argument = dynamic_cast<vexrt::ArgumentException*>(exception);
    if (!argument || !argument->get_ParamName())
        return "";
    char buffer[256];
    vexrt::StringToUTF8(argument->get_ParamName(), buffer, sizeof(buffer));
    return buffer;
}
