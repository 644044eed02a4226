#include "Runtime/Scripting/MonoScript.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingApi.h"

VX_IMPLEMENT_OBJECT(MonoScript, MonoScript, kTypeFlagsNone);

MonoScript::MonoScript(MemLabelId label, CreationMode mode)
    : TextAsset(label, mode), m_ExecutionOrder(0), m_PropertiesHash(), m_ScriptCache(nullptr), m_ClassName(kMemString), m_Namespace(kMemString),
      m_AssemblyName(kMemString)
{
}

MonoScript::~MonoScript() { ReleaseCache(); }

void MonoScript::ReleaseCache()
{
    ReleaseScriptCache(m_ScriptCache);
    m_ScriptCache = nullptr;
}

void MonoScript::CleanupBeforeDestroy()
{
    ReleaseCache();
    Super::CleanupBeforeDestroy();
}

void MonoScript::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    if ((mode & 2) == 0)
        RebuildScriptClass();
}

void MonoScript::InitAfterLoadOnLoadingThread() { RebuildScriptClass(); }

ScriptingClassPtr MonoScript::GetClass() const { return m_ScriptCache ? m_ScriptCache->klass : nullptr; }

int32_t MonoScript::GetScriptType() const { return m_ScriptCache ? m_ScriptCache->scriptType : kScriptTypeNotInitialized; }

core::string MonoScript::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    core::string name(m_Namespace);
    name += ".";
    name += m_ClassName;
    return name;
}

void MonoScript::Init(const core::string& className, const core::string& nameSpace, const core::string& assemblyName, int32_t executionOrder)
{
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_ExecutionOrder = executionOrder;
}

void MonoScript::SetScriptClass(ScriptingClassPtr klass)
{
    ReleaseCache();
    m_ScriptCache = GetOrCreateScriptCache(klass, this, m_ExecutionOrder);
    RetainScriptCache(m_ScriptCache);
}

void MonoScript::RebuildScriptClass()
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr || manager->GetAssemblyCount() == 0)
        return;
    SetScriptClass(FindScriptingClass(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str()));
}

// Stored records carry the assembly name after the namespace; every back end transfers it,
// so what the writer stores the direct reader reads back.
template <class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", 0x10);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", 0x10);
    transfer.Transfer(m_ClassName, "m_ClassName", 0x10);
    transfer.Transfer(m_Namespace, "m_Namespace", 0x10);
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", 0x10);
}
IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

core::string GetNestedScriptClassPath(ScriptingClassPtr klass)
{
    core::string path(ScriptingClassGetName(klass), kMemString);
    for (ScriptingClassPtr outer = ScriptingClassGetDeclaringType(klass); outer != nullptr; outer = ScriptingClassGetDeclaringType(outer))
    {
        core::string prefix(ScriptingClassGetName(outer), kMemString);
        prefix += "/";
        prefix += path;
        path = prefix;
    }
    return path;
}

namespace
{
ScriptingClassPtr OutermostClass(ScriptingClassPtr klass)
{
    while (ScriptingClassPtr outer = ScriptingClassGetDeclaringType(klass))
        klass = outer;
    return klass;
}

template <class Predicate>
MonoScript* FindScript(Predicate matches)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return nullptr;
    for (const MonoScriptPPtr& entry : manager->GetScripts())
    {
        Object* object = entry.instanceID != 0 ? FindOrLoadObject(entry.instanceID, false) : nullptr;
        if (object == nullptr || !object->Is<MonoScript>())
            continue;
        MonoScript* script = static_cast<MonoScript*>(object);
        if (matches(*script))
            return script;
    }
    return nullptr;
}
} // namespace

MonoScript* FindScriptByClass(ScriptingClassPtr klass)
{
    return FindScript([klass](const MonoScript& script) { return script.GetClass() == klass; });
}

MonoScript* FindScriptByName(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr)
        return FindScript([name](const MonoScript& script) { return script.GetScriptClassName() == name; });
    core::string nameSpace(name, size_t(dot - name), kMemTempAlloc);
    const char* className = dot + 1;
    return FindScript([&](const MonoScript& script) { return script.GetNameSpace() == nameSpace && script.GetScriptClassName() == className; });
}

void AddScriptToScriptList(int32_t instanceID)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return;
    MonoScriptSet& scripts = manager->GetScripts();
    auto it = std::lower_bound(scripts.begin(), scripts.end(), instanceID, [](const MonoScriptPPtr& a, int32_t id) { return a.instanceID < id; });
    if (it != scripts.end() && it->instanceID == instanceID)
        return;
    scripts.insert(it, MonoScriptPPtr{instanceID});
}

MonoScript* CreateScriptForClass(ScriptingClassPtr klass)
{
    MonoScript* script = static_cast<MonoScript*>(ProduceObjectOfClass<MonoScript>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(script);
    script->ResetToDefaults();
    script->SetScript(core::string(kMemString));
    script->Init(GetNestedScriptClassPath(klass), core::string(ScriptingClassGetNamespace(OutermostClass(klass)), kMemString),
                 core::string(ScriptingClassGetAssemblyName(klass), kMemString), 0);
    AddScriptToScriptList(script->GetInstanceID());
    script->InitAfterLoad(kInitAfterLoadInstantiate);
    return script;
}
