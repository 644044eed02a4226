// Feeds arbitrary bytes to the game's save store as the files it finds at start: the older
// single-file save's text, the settings and three levels' results, cut at "\n--\n". The store
// loads, migrates and saves them as it does at start; a second store then loads what the first
// left, and every file must read back whole, with no copy set aside and the same records.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Game/Save/SaveStore.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Scripting/TransferProgram.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Tests/Fixtures/FuzzInput.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
using namespace Brellix::Game;
namespace fs = std::filesystem;

const char* const kLevelNames[] = {"level01", "level02", "level03"};
constexpr const char* kSettingsName = "settings";

std::string Folder() { return FuzzScratchFolder() + "/saves"; }

ScriptingStringPtr DataPath() { return VexalEngine::ToScripting(vexrt::NewStringUTF8(Folder().c_str())); }
void Log(int32_t, ScriptingStringPtr, ScriptingObjectPtr) {}
void LogException(ScriptingObjectPtr, ScriptingObjectPtr) {}

void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RecordMainThread();
    GetMemoryManager().InitializeMainThread();
    RegisterBuild();
    SilenceFuzzLog();
    StartObjectModelAsTheEngineDoes();
    vexrt::Initialize();
    RegisterAllInternalCalls();
    vexrt::RegisterInternalCall("VexalEngine.Application::get_persistentDataPath", &DataPath);
    vexrt::RegisterInternalCall("VexalEngine.DebugLogHandler::Internal_Log", &Log);
    vexrt::RegisterInternalCall("VexalEngine.DebugLogHandler::Internal_LogException", &LogException);
    // The older save is read by the engine's JSON utility, over the game's image.
    MonoManager* manager = static_cast<MonoManager*>(ProduceObjectOfClass<MonoManager>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(manager);
    manager->GetAssemblyNames().push_back(core::string(kGameImage));
    manager->GetAssemblyTypes().push_back(0);
    InitializeScriptFieldTransfers();
    manager->InitAfterLoad(0);
}

template <class F, class R>
F* NewFile(const char* name)
{
    F* file = vexrt::New<F>();
    file->fileName = vexrt::NewStringUTF8(name);
    file->data = vexrt::New<R>();
    return file;
}

SaveStore* NewStore()
{
    SaveStore* store = vexrt::New<SaveStore>();
    store->levelFiles = LevelDataFileArray::New(int32_t(std::size(kLevelNames)));
    for (size_t i = 0; i < std::size(kLevelNames); ++i)
        store->levelFiles->Elements()[i] = NewFile<LevelDataFile, LevelData>(kLevelNames[i]);
    store->settingsFile = NewFile<SettingsDataFile, SettingsData>(kSettingsName);
    store->settingsFile->data->Ctor();
    return store;
}

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; }

std::vector<uint8_t> BytesOf(SaveBytes* bytes) { return std::vector<uint8_t>(NotNull(bytes)->Elements(), bytes->Elements() + bytes->Length()); }

// Every record of the store in its stored form.
std::vector<std::vector<uint8_t>> Records(SaveStore* store)
{
    std::vector<std::vector<uint8_t>> records;
    for (uint32_t i = 0; i < NotNull(store)->levelFiles->Length(); ++i)
        records.push_back(BytesOf(ElementOf(store->levelFiles, int32_t(i))->data->ToBytes()));
    records.push_back(BytesOf(store->settingsFile->data->ToBytes()));
    return records;
}

size_t SetAside()
{
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(Folder()))
        count += entry.path().filename().string().find(".bad") != std::string::npos;
    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartOnce();
    if (size > (1u << 20))
        return 0;
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
    fs::create_directories(Folder());
    const std::vector<std::string> pieces = SplitFuzzInput(data, size, 2 + std::size(kLevelNames));
    // An empty piece stands for a file that is not there.
    const std::string names[] = {"save.json", std::string(kSettingsName) + ".sav", std::string(kLevelNames[0]) + ".sav",
                                 std::string(kLevelNames[1]) + ".sav", std::string(kLevelNames[2]) + ".sav"};
    for (size_t i = 0; i < pieces.size(); ++i)
        if (!pieces[i].empty())
            Write(Folder() + "/" + names[i], pieces[i]);

    SaveStore* first = NewStore();
    first->Load();
    first->MigrateLegacySave();
    first->EnsureFiles();
    const size_t aside = SetAside();

    SaveStore* second = NewStore();
    second->Load();
    second->MigrateLegacySave();
    if (SetAside() != aside || Records(second) != Records(first))
        std::abort(); // what the store wrote did not read back as it was
    return 0;
}
