#include "Runtime/Mono/MonoManager.h"
#include <algorithm>
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/LogHooks.h"
#include "Runtime/Scripting/ComponentQueries.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptionLogging.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/PathNameUtility.h"

// ---- Stored form of the script references ----
template <>
struct SerializeTraits<MonoScriptPPtr>
{
    static const char* GetTypeString(const void* = nullptr) { return "PPtr<MonoScript>"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction>
    static void Transfer(MonoScriptPPtr& data, TransferFunction& transfer)
    {
        PPtr<Object> reference(data.instanceID);
        SerializeTraits<PPtr<Object>>::Transfer(reference, transfer);
        data.instanceID = reference.GetInstanceID();
    }
};

template <>
struct SerializeTraits<MonoScriptSet>
{
    typedef MonoScriptPPtr value_type;
    static const char* GetTypeString(const void* = nullptr) { return "set"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction>
    static void Transfer(MonoScriptSet& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data); }
};
inline void SerializeResizeForRead(MonoScriptSet& data, size_t count) { data.resize_initialized(count); }

VX_IMPLEMENT_OBJECT(MonoManager, MonoManager, kTypeSealed);

// ---- ScriptingManager ----
ScriptingManager::ScriptingManager(MemLabelId label, CreationMode mode)
    : GlobalGameManager(label, mode), m_ClassByRuntimeType(kMemScriptManager), m_RuntimeTypeByClass(kMemScriptManager),
      m_AssemblyNames(kMemScriptManager), m_AssemblyTypes(kMemDynamicArray), m_Images(kMemScriptManager)
{
    SetGlobalManager(kMonoManagerSlot, this);
}

ScriptingManager::~ScriptingManager()
{
    if (GetGlobalManagerPtr(kMonoManagerSlot) == this)
        SetGlobalManager(kMonoManagerSlot, nullptr);
}

ScriptingClassPtr ScriptingManager::GetScriptingClassForRuntimeType(const RuntimeTypeInfo* type) const
{
    uint32_t index = type->runtimeTypeIndex;
    return index < m_ClassByRuntimeType.size() ? m_ClassByRuntimeType[index] : nullptr;
}

const RuntimeTypeInfo* ScriptingManager::GetRuntimeTypeForScriptingClass(ScriptingClassPtr klass) const
{
    auto it = std::lower_bound(m_RuntimeTypeByClass.begin(), m_RuntimeTypeByClass.end(), klass,
                               [](const ClassTypePair& p, ScriptingClassPtr k) { return uintptr_t(p.klass) < uintptr_t(k); });
    return it != m_RuntimeTypeByClass.end() && it->klass == klass ? it->type : nullptr;
}

MonoScriptCache* ScriptingManager::FindScriptCache(ScriptingClassPtr klass) const
{
    auto it = m_ScriptCaches.find(~uintptr_t(klass));
    return it != m_ScriptCaches.end() ? it->second : nullptr;
}

MonoScriptCache* ScriptingManager::InsertScriptCache(ScriptingClassPtr klass, MonoScriptCache* cache)
{
    return m_ScriptCaches.emplace(~uintptr_t(klass), cache).first->second;
}

void ScriptingManager::RemoveScriptCache(ScriptingClassPtr klass) { m_ScriptCaches.erase(~uintptr_t(klass)); }

// ---- MonoManager ----
MonoManager::MonoManager(MemLabelId label, CreationMode mode) : ScriptingManager(label, mode), m_AssemblyIndexByName(kMemHashMap) {}

MonoManager::~MonoManager()
{
    SetScriptStackTraceProvider(nullptr);
    CleanupScriptingClassCaches(m_CommonClasses);
}

template <class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TRANSFER(m_Scripts);
    TRANSFER(m_AssemblyNames);
    transfer.Align();
    TRANSFER(m_AssemblyTypes);
    transfer.Align();
}
IMPLEMENT_OBJECT_SERIALIZE(MonoManager)

core::string MonoManager::GetAssemblyName(int index) const
{
    if (index < 0 || size_t(index) >= m_AssemblyNames.size() || size_t(index) >= m_Images.size() || m_Images[index] == nullptr)
        return core::string(kMemString);
    return m_AssemblyNames[index];
}

int MonoManager::GetAssemblyIndexFromImage(ScriptingImagePtr image) const
{
    for (size_t i = 0; i < m_Images.size(); ++i)
        if (m_Images[i] == image)
            return int(i);
    return -1;
}

int MonoManager::GetAssemblyIndexFromName(const char* name) const
{
    // A key on the temporary allocator: start-up asks this for every class it resolves by name.
    auto it = m_AssemblyIndexByName.find(core::string(name, kMemTempAlloc));
    return it != m_AssemblyIndexByName.end() ? it->second : -1;
}

ScriptingObjectPtr MonoManager::CreateInstance(ScriptingClassPtr klass) const { return klass ? ScriptingObjectNew(klass) : nullptr; }

void MonoManager::LoadAssemblies()
{
    m_Images.resize_initialized(m_AssemblyNames.size());
    m_AssemblyIndexByName.clear();
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        m_Images[i] = nullptr;
        const core::string& name = m_AssemblyNames[i];
        if (name.empty())
            continue;
        ScriptingAssemblyPtr assembly = ScriptingDomainAssemblyOpen(name.c_str());
        if (!assembly)
            continue;
        m_Images[i] = ScriptingAssemblyGetImage(assembly);
        if (!m_Images[i])
            continue;
        // Script assets name their assembly without folder or extension.
        m_AssemblyIndexByName.insert(name, int32_t(i));
        m_AssemblyIndexByName.insert(StripPathExtension(GetPathLastComponent(name)), int32_t(i));
    }
}

namespace
{
void CallStaticLogged(ScriptingMethodPtr method)
{
    if (!method)
        return;
    ScriptingInvocation invocation(method);
    invocation.Invoke();
}
} // namespace

void MonoManager::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    LoadAssemblies();
    GlobalCallbacks::Get().assembliesLoaded.Invoke();
    // The core module's own start-up runs before any class cache is filled.
    CallStaticLogged(FindScriptingMethodInAssembly("VexalEngine.CoreModule.dll", "VexalEngine", "VexalSynchronizationContext",
                                                   "InitializeSynchronizationContext"));
    CallStaticLogged(FindScriptingMethodByClassName("VexalEngine.dll", "VexalEngine", "UnhandledExceptionHandler", "RegisterUECatcher"));

    InitializeScriptingClassCaches(m_CommonClasses);

    if (ScriptingMethodPtr setProjectFolder = GetCoreModuleScriptingClasses().stackTraceUtility_SetProjectFolder)
    {
        core::string folder = GetFileSystemCurrentDirectory();
        if (!folder.empty())
            folder += "/";
        ScriptingInvocation invocation(setProjectFolder);
        invocation.arguments.AddString(folder.c_str());
        invocation.Invoke();
    }

    RebuildClassTables();
    SetScriptStackTraceProvider(&ExtractScriptStackTraceForLog);
    GetDidLoadScriptingClassesCallbacks().Invoke();
    GlobalCallbacks::Get().scriptingDomainReady.Invoke();
}

void MonoManager::RebuildClassTables()
{
    const RuntimeTypeInfo* objectType = Object::GetTypeStatic();
    dynamic_array<const RuntimeTypeInfo*> types(kMemTempAlloc);
    FindAllDerivedTypes(objectType, types, false);
    m_ClassByRuntimeType.clear();
    m_ClassByRuntimeType.resize_initialized(GetRuntimeTypeCount());
    m_RuntimeTypeByClass.clear();
    ScriptingClassPtr managedObject = FindScriptingClass("VexalEngine.dll", "VexalEngine", "Object");

    for (const RuntimeTypeInfo* type : types)
    {
        ScriptingClassPtr own = GetScriptingClassOfEngineType(type, managedObject);
        if (own)
            m_RuntimeTypeByClass.push_back(ClassTypePair{own, type});
        // Engine classes without a managed counterpart use their nearest managed base.
        ScriptingClassPtr klass = own;
        for (const RuntimeTypeInfo* base = type->base; !klass && base && base != objectType; base = base->base)
            klass = GetScriptingClassOfEngineType(base, managedObject);
        if (type->runtimeTypeIndex < m_ClassByRuntimeType.size())
            m_ClassByRuntimeType[type->runtimeTypeIndex] = klass;
    }

    // Message parameters that are not engine objects.
    struct ParameterClass
    {
        ScriptingClassPtr klass;
        const RuntimeTypeInfo* type;
    };
    const ParameterClass parameters[] = {
        {FindEngineClassInModule("Collision", "Physics"), &MessageParameterTypes::Collision},
        {FindEngineClassInModule("Collision2D", "Physics2D"), &MessageParameterTypes::Collision2D},
        {ScriptingClassFromName(ScriptingGetCorlibImage(), "System", "Boolean"), &MessageParameterTypes::Bool},
        {ScriptingClassFromName(ScriptingGetCorlibImage(), "System", "Int32"), &MessageParameterTypes::Int},
        {ScriptingClassFromName(ScriptingGetCorlibImage(), "System", "Single"), &MessageParameterTypes::Float},
    };
    for (const ParameterClass& p : parameters)
        if (p.klass)
            m_RuntimeTypeByClass.push_back(ClassTypePair{p.klass, p.type});

    std::stable_sort(m_RuntimeTypeByClass.begin(), m_RuntimeTypeByClass.end(),
                     [](const ClassTypePair& a, const ClassTypePair& b) { return uintptr_t(a.klass) < uintptr_t(b.klass); });
    auto last = std::unique(m_RuntimeTypeByClass.begin(), m_RuntimeTypeByClass.end(),
                            [](const ClassTypePair& a, const ClassTypePair& b) { return a.klass == b.klass; });
    m_RuntimeTypeByClass.resize_uninitialized(size_t(last - m_RuntimeTypeByClass.begin()));
    ForgetComponentSearches(); // an engine type may now show scripts another class
}

// ---- Runtime start-up and access ----
namespace
{
bool s_RuntimeStarted = false;
CallbackArrayBase<> s_DidLoadScriptingClasses;
// Run while the domain is still there, just before it goes.
CallbackArray s_BeforeDomainUnload;
} // namespace

CallbackArrayBase<>& GetDidLoadScriptingClassesCallbacks() { return s_DidLoadScriptingClasses; }

bool InitializeScriptingRuntime(const char* configDir, const char* dataDir, int argc, const char* const* argv)
{
    // Internal calls are registered by the binding units' own start-up, before this point.
    ScriptingRuntimeSetUnhandledExceptionPolicy(0);
    ScriptingRuntimeSetCommandLine(argc, argv);
    ScriptingRuntimeSetDirs(configDir, dataDir);
    ScriptingRuntimeSetDebuggerOptions("");
    ScriptingRuntimeInitialize("MORVEL Root Domain");
    ScriptingRuntimeSetConfigName("unused_application_configuration");
    s_RuntimeStarted = true;
    SetBeforeDomainUnloadCallbacks(&s_BeforeDomainUnload);
    return true;
}

void CleanupScriptingRuntime()
{
    s_BeforeDomainUnload.Invoke();
    if (GetBeforeDomainUnloadCallbacks() == &s_BeforeDomainUnload)
        SetBeforeDomainUnloadCallbacks(nullptr);
    SetScriptStackTraceProvider(nullptr);
    ScriptingRuntimeCleanup();
    s_RuntimeStarted = false;
}

bool IsScriptingRuntimeStarted() { return s_RuntimeStarted; }

MonoManager& GetMonoManager() { return *static_cast<MonoManager*>(&GetGlobalManager(kMonoManagerSlot)); }
MonoManager* GetMonoManagerPtr()
{
    Object* manager = GetGlobalManagerPtr(kMonoManagerSlot);
    return manager && manager->Is<MonoManager>() ? static_cast<MonoManager*>(manager) : nullptr;
}
CommonScriptingClasses& GetCommonScriptingClasses() { return GetMonoManager().GetCommonClasses(); }
ScriptingClassPtr GetScriptingClassForRuntimeType(const RuntimeTypeInfo* type)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager ? manager->GetScriptingClassForRuntimeType(type) : nullptr;
}
const RuntimeTypeInfo* GetRuntimeTypeForScriptingClass(ScriptingClassPtr klass)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager ? manager->GetRuntimeTypeForScriptingClass(klass) : nullptr;
}
