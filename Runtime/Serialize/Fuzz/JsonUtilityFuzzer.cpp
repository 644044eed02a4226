// Feeds arbitrary text to the JSON utility's read of a script object, new and overwritten;
// an accepted text is written back, and that text must read and write again unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/JsonUtility.h"
#include "Runtime/Scripting/TransferProgram.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
using namespace vexrt;

bool QuietConsole(int, const char*, va_list) { return false; }

#define VX_MEMBERS_FuzzPoint(F, S, M, X) \
    F(int16_t, x, FieldAttr::Public) \
    F(double, y, FieldAttr::Public)
struct FuzzPoint
{
    VX_STRUCT(FuzzPoint, "Fuzz", "FuzzPoint", "JsonFuzz.dll", TypeAttr::Public | TypeAttr::Serializable)
};

#define VX_MEMBERS_FuzzLeaf(F, S, M, X) \
    F(String*, name, FieldAttr::Public) \
    F(ArrayOf<uint8_t>*, bytes, FieldAttr::Public)
class FuzzLeaf : public vexrt::Object
{
    VX_CLASS(FuzzLeaf, vexrt::Object, "Fuzz", "FuzzLeaf", "JsonFuzz.dll", TypeAttr::Public | TypeAttr::Serializable)
};

#define VX_MEMBERS_FuzzRecord(F, S, M, X) \
    F(int32_t, level, FieldAttr::Public) \
    F(uint32_t, flags, FieldAttr::Public) \
    F(bool, enabled, FieldAttr::Public) \
    F(float, speed, FieldAttr::Public) \
    F(int64_t, big, FieldAttr::Public) \
    F(uint64_t, huge, FieldAttr::Public) \
    F(uint16_t, letter, FieldAttr::Public) \
    F(String*, title, FieldAttr::Public) \
    F(ArrayOf<int32_t>*, scores, FieldAttr::Public) \
    F(ArrayOf<String*>*, tags, FieldAttr::Public) \
    F(List<FuzzPoint>*, points, FieldAttr::Public) \
    F(FuzzLeaf*, leaf, FieldAttr::Public) \
    F(ArrayOf<FuzzLeaf*>*, leaves, FieldAttr::Public) \
    F(FuzzPoint, origin, FieldAttr::Public)
class FuzzRecord : public vexrt::Object
{
    VX_CLASS(FuzzRecord, vexrt::Object, "Fuzz", "FuzzRecord", "JsonFuzz.dll", TypeAttr::Public | TypeAttr::Serializable)
};

ScriptingClassPtr RecordClass() { return reinterpret_cast<ScriptingClassPtr>(ClassOf<FuzzRecord>()); }

void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RegisterBuild();
    SetConsoleOutputHook(&QuietConsole);
    StartObjectModelAsTheEngineDoes();
    Initialize();
    MonoManager* manager = static_cast<MonoManager*>(ProduceObjectOfClass<MonoManager>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(manager);
    manager->GetAssemblyNames().push_back(core::string("JsonFuzz.dll"));
    manager->GetAssemblyTypes().push_back(0);
    InitializeScriptFieldTransfers();
    manager->InitAfterLoad(0);
}

core::string ReadAndWrite(const char* text, size_t size, ScriptingObjectPtr overwrite, bool pretty, bool& accepted)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr object = FromJsonString(text, size, overwrite, RecordClass(), &exception);
    accepted = object != nullptr;
    if (accepted == (exception != nullptr))
        std::abort(); // exactly one of the two
    return accepted ? ToJsonString(object, pretty) : core::string();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartOnce();
    const char* text = reinterpret_cast<const char*>(data);
    const bool pretty = size % 2 == 1;
    bool accepted = false;
    core::string first = ReadAndWrite(text, size, nullptr, pretty, accepted);
    auto* existing = New<FuzzRecord>();
    existing->level = 7;
    bool overwritten = false;
    ReadAndWrite(text, size, reinterpret_cast<ScriptingObjectPtr>(existing), pretty, overwritten);
    if (overwritten != accepted || (!overwritten && existing->level != 7))
        std::abort(); // a refused text changes nothing
    if (!accepted)
        return 0;
    bool again = false;
    core::string second = ReadAndWrite(first.c_str(), first.size(), nullptr, pretty, again);
    if (!again || second != first)
    {
        std::fprintf(stderr, "written again differently:\n%s\n%s\n", first.c_str(), second.c_str());
        std::abort();
    }
    return 0;
}
