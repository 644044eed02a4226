#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
// The player's order: the object model, the run-time initialisers, the managed runtime.
class AudioEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        CreateFileSystem(); // the kit opens files through the engine's
        StartObjectModelAsTheEngineDoes();
        ExecuteRuntimeInitializations();
        RegisterAllInternalCalls();
        InitializeScriptingRuntime("Data/Managed", "Data/Managed", 0, nullptr);
    }
};
[[maybe_unused]] testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new AudioEnvironment);
} // namespace
