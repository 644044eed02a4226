#include "Runtime/Scripting/ManagedReference.h"
#include <cstdio>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ComponentQueries.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptionLogging.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/TransferProgram.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
MonoScript* ResolveScript(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // A script link naming a stored object of another class is not loaded through: that would
    // take an object of the file being read out of its batch before its links are checked.
    if (Object::IDToPointer(instanceID) == nullptr && HasPersistentManager())
        if (const RuntimeTypeInfo* stored = GetPersistentManager().GetTypeOfInstanceID(instanceID);
            stored != nullptr && !stored->IsDerivedFrom(MonoScript::GetTypeStatic()))
            return nullptr;
    Object* object = FindOrLoadObject(instanceID, false);
    return object != nullptr && object->Is<MonoScript>() ? static_cast<MonoScript*>(object) : nullptr;
}

core::string QualifiedClassName(ScriptingClassPtr klass, bool withNamespace)
{
    core::string name(kMemString);
    const char* nameSpace = ScriptingClassGetNamespace(klass);
    if (withNamespace && nameSpace != nullptr && nameSpace[0] != '\0')
    {
        name = nameSpace;
        name += ".";
    }
    name += ScriptingClassGetName(klass);
    return name;
}

void LogFormatted(int32_t mode, int32_t instanceID, const char* format, const char* argument)
{
    char text[2048];
    std::snprintf(text, sizeof(text), format, argument);
    LogMessageAt(text, __FILE__, __LINE__, mode, instanceID);
}

const char* ClassNameOrUnknown(ScriptingClassPtr klass) { return klass ? ScriptingClassGetName(klass) : "Unknown"; }
} // namespace

// ---- SerializableManagedRef ----
void SerializableManagedRef::DropScriptCache()
{
    ReleaseScriptCache(m_ScriptCache);
    m_ScriptCache = nullptr;
    ForgetComponentSearches(); // the component no longer matches its script's class
}

void SerializableManagedRef::ReleaseInstance(Object& host)
{
    if (HasInstance(host))
        SetInstance(host, nullptr);
    DropScriptCache();
}

void SerializableManagedRef::SetScriptCache(MonoScriptCache* cache)
{
    m_ScriptCache = cache;
    RetainScriptCache(cache);
    ForgetComponentSearches(); // the component now matches another class
}

void SerializableManagedRef::SetScript(Object& host, int32_t scriptInstanceID, ScriptingObjectPtr wrapper)
{
    if (scriptInstanceID == m_Script)
    {
        CheckMissingScript(host);
        return;
    }
    m_Script = CanAssignScript(host, scriptInstanceID, wrapper) ? scriptInstanceID : 0;
    MonoScript* script = ResolveScript(m_Script);
    RebuildInstance(host, script ? script->GetClass() : nullptr, wrapper);
}

void SerializableManagedRef::SetScriptFromClass(Object& host, ScriptingClassPtr klass, ScriptingObjectPtr wrapper)
{
    if (klass == nullptr)
    {
        CheckMissingScript(host);
        return;
    }
    MonoScript* script = FindScriptForClass(klass);
    if (script == nullptr)
    {
        RebuildInstance(host, klass, wrapper);
        return;
    }
    SetScript(host, script->GetInstanceID(), wrapper);
}

void SerializableManagedRef::SetScriptFromReference(Object& host, const ScriptReference& reference)
{
    if (reference.scriptInstanceID == 0)
        SetScriptFromClass(host, reference.klass, nullptr);
    else
        SetScript(host, reference.scriptInstanceID, nullptr);
}

MonoScript* SerializableManagedRef::FindScriptForClass(ScriptingClassPtr klass) const
{
    MonoScript* found = FindScriptByClass(klass);
    return found != nullptr && CanInstantiate(found, klass) ? found : nullptr;
}

void SerializableManagedRef::RebuildInstance(Object& host, ScriptingClassPtr klass, ScriptingObjectPtr wrapper)
{
    RebuildInstance(host, klass, wrapper, ResolveScript(m_Script));
}

void SerializableManagedRef::RebuildInstance(Object& host, ScriptingClassPtr klass, ScriptingObjectPtr wrapper, MonoScript* script)
{
    ReleaseInstance(host);
    if (m_ScriptCache == nullptr)
    {
        int32_t order = 0;
        if (script != nullptr)
        {
            klass = script->GetClass();
            order = script->GetExecutionOrder();
        }
        SetScriptCache(GetOrCreateScriptCache(klass, &host, order));
    }
    const bool valid = IsValidScriptType(host, m_ScriptCache->scriptType);
    if (!valid)
    {
        if (IsWorldPlaying())
        {
            core::string message = GetScriptErrorMessage();
            WarningStringObject(message.c_str(), host.GetInstanceID());
        }
        return;
    }
    ScriptingClassPtr cacheClass = m_ScriptCache->klass;
    if (cacheClass == nullptr)
        return;
    if (wrapper != nullptr)
    {
        Scripting::ConnectScriptingWrapperToObject(wrapper, &host);
        return;
    }
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr instance = Scripting::InstantiateScriptingWrapperWithConstructor(cacheClass, &host, &exception);
    if (instance != nullptr && exception != nullptr)
        Scripting::LogException(exception, host.GetInstanceID(), "", true);
    else if (instance == nullptr && IsWorldPlaying())
    {
        core::string name = GetScriptFullClassName();
        char text[1024];
        std::snprintf(text, sizeof(text), "The script '%s' could not be instantiated!", name.c_str());
        WarningStringObject(text, host.GetInstanceID());
    }
}

bool SerializableManagedRef::CanInstantiate(MonoScript* script, ScriptingClassPtr klass) const
{
    const int32_t type = script ? script->GetScriptType() : kScriptTypeNotInitialized;
    if (type == kScriptTypeClassIsAbstract)
    {
        LogFormatted(kLogModeError, 0, "Can not create instance of abstract class '%s'.", ClassNameOrUnknown(klass));
        return false;
    }
    if (type == kScriptTypeNotDerived || type >= 0)
        return true;
    LogFormatted(kLogModeError, 0, "Incompatible class %s : can't be instantiated.", ClassNameOrUnknown(klass));
    return false;
}

ScriptingClassPtr SerializableManagedRef::GetClass() const { return m_ScriptCache ? m_ScriptCache->klass : nullptr; }

namespace
{
// The loaded script of the ID, without loading it.
template <class F>
bool WithLoadedScript(int32_t instanceID, F use)
{
    ObjectRegistryLock lock;
    Object* object = instanceID != 0 ? FindObjectInMap(instanceID) : nullptr;
    if (object == nullptr || !object->Is<MonoScript>())
        return false;
    use(*static_cast<MonoScript*>(object));
    return true;
}
} // namespace

core::string SerializableManagedRef::GetScriptFullClassName() const
{
    core::string name(kMemString);
    if (WithLoadedScript(m_Script, [&](MonoScript& script) { name = script.GetScriptFullClassName(); }))
        return name;
    if (ScriptingClassPtr klass = GetClass())
        return QualifiedClassName(klass, true);
    return name;
}

core::string SerializableManagedRef::GetScriptClassName() const
{
    core::string name(kMemString);
    if (WithLoadedScript(m_Script, [&](MonoScript& script) { name = script.GetScriptClassName(); }))
        return name;
    if (ScriptingClassPtr klass = GetClass())
        return QualifiedClassName(klass, false);
    return name;
}

int32_t SerializableManagedRef::GetExecutionOrder() const { return m_ScriptCache ? m_ScriptCache->executionOrder : 0; }

int32_t SerializableManagedRef::GetScriptType() const { return m_ScriptCache ? m_ScriptCache->scriptType : kScriptTypeNotInitialized; }

ScriptingMethodPtr SerializableManagedRef::FindMethod(Object& host, const char* name) const
{
    if (HasNoInstance(host))
        return nullptr;
    return GetScriptingMethodAnyArgs(GetClass(), name);
}

namespace
{
// The script-field program each back end runs.
template <class TransferFunction>
constexpr uint16_t ScriptFieldKey()
{
    if constexpr (std::is_same_v<TransferFunction, DirectBinaryRead>)
        return kTransferKindBinaryRead;
    else if constexpr (std::is_same_v<TransferFunction, DirectBinaryWrite>)
        return kTransferKindBinaryWrite;
    else if constexpr (std::is_same_v<TransferFunction, ConvertingBinaryRead>)
        return kTransferKindConvertingRead;
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
        return kTransferKindTypeTreeBuild;
    else if constexpr (std::is_same_v<TransferFunction, ReferenceRemapTransfer>)
        return kTransferKindRemapReferencesOnly;
    else if constexpr (std::is_same_v<TransferFunction, JSONRead>)
        return kTransferKindJSONRead;
    else
        return kTransferKindJSONWrite;
}
} // namespace

template <class TransferFunction>
void SerializableManagedRef::Transfer(Object& host, TransferFunction& transfer, int step)
{
    if (step == 1)
    {
        if constexpr (TransferFunction::IsRemapPPtrTransfer())
        {
            int32_t instanceID = m_Script;
            transfer.RemapInstanceID(instanceID);
            if (transfer.GetWriteBack())
                SetScript(host, instanceID, nullptr);
        }
        else
        {
            PPtr<MonoScript> script(m_Script);
            if constexpr (std::is_same_v<TransferFunction, ConvertingBinaryRead>)
            {
                // Older data may store the reference under another type; read it regardless.
                ConversionFunction* conversion = nullptr;
                if (transfer.BeginTransfer("m_Script", SerializeTraits<PPtr<MonoScript>>::GetTypeString(), &conversion, true) != 0)
                {
                    SerializeTraits<PPtr<MonoScript>>::Transfer(script, transfer);
                    transfer.EndTransfer();
                }
            }
            else
                transfer.Transfer(script, "m_Script");
            if constexpr (TransferFunction::IsReading())
                SetScript(host, script.GetInstanceID(), nullptr);
        }
        return;
    }
    if (!HasInstance(host))
        return;
    TransferScriptObjectWithKey(ScriptFieldKey<TransferFunction>(), &transfer, GetInstance(host), GetClass(), m_ScriptCache);
}
#define VX_INSTANTIATE_MANAGED_REF_TRANSFER(backend, unused) template void SerializableManagedRef::Transfer<backend>(Object&, backend&, int);
VX_FOR_EACH_TRANSFER_BACKEND(VX_INSTANTIATE_MANAGED_REF_TRANSFER, 0)
#undef VX_INSTANTIATE_MANAGED_REF_TRANSFER

// ---- ObjectStoredSerializableManagedRef ----
ScriptingObjectPtr ObjectStoredSerializableManagedRef::GetInstance(Object& host) const { return ScriptingGCHandleResolve(host.GetScriptingObjectRecord()); }

void ObjectStoredSerializableManagedRef::SetInstance(Object& host, ScriptingObjectPtr instance) { host.SetCachedScriptingObject(instance); }

// ---- Host registry ----
namespace
{
struct HostTypeEntry
{
    const RuntimeTypeInfo* type;
    ManagedObjectHostAccessor* accessor;
};
dynamic_array<HostTypeEntry>& HostTypes()
{
    static dynamic_array<HostTypeEntry> entries(kMemScriptManager);
    return entries;
}
} // namespace

void RegisterManagedObjectHostType(const RuntimeTypeInfo* type, ManagedObjectHostAccessor* accessor)
{
    UnregisterManagedObjectHostType(type);
    HostTypes().push_back(HostTypeEntry{type, accessor});
    ForgetComponentSearches();
}

void UnregisterManagedObjectHostType(const RuntimeTypeInfo* type)
{
    dynamic_array<HostTypeEntry>& entries = HostTypes();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].type == type)
        {
            entries.erase(entries.begin() + i);
            return;
        }
}

IManagedObjectHost* GetManagedObjectHost(Object& object)
{
    const RuntimeTypeInfo* type = object.GetRuntimeType();
    for (const HostTypeEntry& entry : HostTypes())
        if (type->IsDerivedFrom(entry.type))
            return entry.accessor(object);
    return nullptr;
}

void BindClonedManagedReference(SerializableManagedRef& cloneReference, Object& clone, const SerializableManagedRef& sourceReference)
{
    if (sourceReference.GetScriptInstanceID() != 0)
        cloneReference.SetScript(clone, sourceReference.GetScriptInstanceID(), nullptr);
    else if (ScriptingClassPtr klass = sourceReference.GetClass())
        cloneReference.SetScriptFromClass(clone, klass, nullptr);
}

void BindCloneToSourceScript(Object& source, Object& clone)
{
    IManagedObjectHost* sourceHost = GetManagedObjectHost(source);
    IManagedObjectHost* cloneHost = sourceHost != nullptr ? GetManagedObjectHost(clone) : nullptr;
    if (cloneHost != nullptr)
        BindClonedManagedReference(cloneHost->GetManagedReference(), clone, sourceHost->GetManagedReference());
}

void BindProducedScriptHost(Object& host, Object& script)
{
    if (!script.Is<MonoScript>() || static_cast<MonoScript&>(script).GetClass() == nullptr)
        return;
    if (IManagedObjectHost* managed = GetManagedObjectHost(host))
        managed->GetManagedReference().SetScript(host, script.GetInstanceID(), nullptr);
}

bool IsManagedObjectHostType(const RuntimeTypeInfo* type)
{
    for (const HostTypeEntry& entry : HostTypes())
        if (type->IsDerivedFrom(entry.type))
            return true;
    return false;
}

// ---- ManagedMonoBehaviourRef ----
bool ManagedMonoBehaviourRef::HasNoInstance(Object& host) const { return GetInstance(host) == nullptr; }

core::string ManagedMonoBehaviourRef::GetDebugName(Object& host) const
{
    const char* name = host.GetName();
    return core::string(name != nullptr && name[0] != '\0' ? name : "(null)", kMemString);
}

bool ManagedMonoBehaviourRef::DisableInstance(Object& host)
{
    ScriptingObjectPtr instance = GetInstance(host);
    if (instance == nullptr)
        return true;
    auto stillBound = [&] { return GetCachedPtrFromScriptingWrapper(instance) != nullptr; };
    const MonoScriptCache* cache = m_ScriptCache;
    const bool scriptableObjectHost =
        cache != nullptr && (cache->isStateMachineBehaviour ? (cache->isSharedBetweenAnimators || !host.IsPersistent()) : IsScriptableObjectScriptType(cache->scriptType));
    if (!scriptableObjectHost)
        return stillBound();
    auto call = [&](int index) {
        ScriptingMethodPtr method = GetMethod(index);
        if (method == nullptr)
            return;
        if (m_Behaviour != nullptr)
            m_Behaviour->CallMethod(method);
        else
        {
            ScriptingInvocation invocation(instance, method);
            invocation.logInstanceID = host.GetInstanceID();
            invocation.Invoke();
        }
    };
    call(kScriptMethodOnDisable);
    if (stillBound())
        call(kScriptMethodOnDisableInternal);
    return stillBound();
}

void ManagedMonoBehaviourRef::RebuildInstance(Object& host, ScriptingClassPtr klass, ScriptingObjectPtr wrapper)
{
    const bool added = m_Behaviour != nullptr && m_Behaviour->IsAddedToManager();
    if (added)
        m_Behaviour->RemoveFromManager();
    SerializableManagedRef::RebuildInstance(host, klass, wrapper);
    if (added)
        m_Behaviour->AddToManager();
}

void ManagedMonoBehaviourRef::CheckMissingScript(Object& host)
{
    if (!IsWorldPlaying() || GetClass() != nullptr)
        return;
    Object* gameObject = m_Behaviour ? m_Behaviour->GetHostGameObject() : nullptr;
    const char* name = gameObject ? gameObject->GetName() : nullptr;
    LogFormatted(kLogModeWarning, host.GetInstanceID(), "The referenced script on this Behaviour (Game Object '%s') is missing!",
                 name != nullptr && name[0] != '\0' ? name : "<null>");
}

core::string ManagedMonoBehaviourRef::GetScriptErrorMessage() const
{
    const char* format = nullptr;
    switch (GetScriptType())
    {
        case kScriptTypeClassMissing: format = "The referenced script (%s) on this Behaviour is missing!"; break;
        case kScriptTypeClassIsGeneric: format = "The class named '%s' is generic. Generic MonoBehaviours are not supported!"; break;
        case kScriptTypeClassIsInterface: format = "The class named '%s' is an interface. The script can't be an interface!"; break;
        case kScriptTypeClassIsAbstract: format = "The class named '%s' is abstract. The script class can't be abstract!"; break;
        case kScriptTypeClassNotFound: format = "The class named '%s' does not exist!"; break;
        case kScriptTypeNotDerived: format = "The class named '%s' is not derived from MonoBehaviour or ScriptableObject!"; break;
        case kScriptTypeNotInitialized: format = "The class named '%s' is not yet initialized!"; break;
        default: return core::string(kMemString);
    }
    core::string name = GetScriptFullClassName();
    char text[2048];
    std::snprintf(text, sizeof(text), format, name.empty() ? "Unknown" : name.c_str());
    return core::string(text, kMemString);
}

bool ManagedMonoBehaviourRef::CanAssignScript(Object& host, int32_t scriptInstanceID, ScriptingObjectPtr wrapper)
{
    MonoScript* script = ResolveScript(scriptInstanceID);
    if (script == nullptr)
        return true;
    const int32_t kind = script->GetScriptType();
    if (m_Behaviour != nullptr && m_Behaviour->GetHostGameObject() != nullptr)
        return !IsScriptableObjectScriptType(kind);
    if (m_Script != 0)
    {
        if (IsScriptableObjectScriptType(GetScriptType()))
            return kind != kScriptTypeMonoBehaviour;
        return !IsScriptableObjectScriptType(kind);
    }
    return true;
}

bool ManagedMonoBehaviourRef::CanInstantiate(MonoScript* script, ScriptingClassPtr klass) const
{
    const int32_t type = script ? script->GetScriptType() : kScriptTypeNotInitialized;
    if (type == kScriptTypeClassIsAbstract)
    {
        LogFormatted(kLogModeError, 0, "Can not create instance of abstract class '%s'.", ClassNameOrUnknown(klass));
        return false;
    }
    if (type >= 0 && type <= 2)
        return true;
    LogFormatted(kLogModeError, 0, "Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.",
                 ClassNameOrUnknown(klass));
    return false;
}

void ManagedMonoBehaviourRef::SetScriptCache(MonoScriptCache* cache)
{
    SerializableManagedRef::SetScriptCache(cache);
    m_Methods = cache && !cache->methods.empty() ? cache->methods.data() : nullptr;
    m_MethodCount = cache ? cache->methods.size() : 0;
}

ScriptingMethodPtr ManagedMonoBehaviourRef::GetMethod(int index) const
{
    // The table lives in the cache; a dropped cache leaves nothing to call.
    if (m_ScriptCache == nullptr || m_Methods == nullptr || size_t(index) >= m_MethodCount)
        return nullptr;
    return m_Methods[index];
}
