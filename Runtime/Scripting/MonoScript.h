#pragma once
// The script asset: names one managed class by assembly, namespace and class name, and holds
// the class's shared script cache once the class is resolved.
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Utilities/Hash128.h"

class MonoScriptCache;

class MonoScript : public TextAsset
{
    VX_DECLARE_OBJECT(MonoScript, TextAsset)
    DECLARE_OBJECT_SERIALIZE()
public:
    MonoScript(MemLabelId label, CreationMode mode);
    ~MonoScript() override;

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void InitAfterLoadOnLoadingThread() override;

    ScriptingClassPtr GetClass() const;
    int32_t GetScriptType() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    core::string GetScriptFullClassName() const;
    const core::string& GetScriptClassName() const { return m_ClassName; }
    const core::string& GetNameSpace() const { return m_Namespace; }
    const core::string& GetAssemblyName() const { return m_AssemblyName; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }

    void Init(const core::string& className, const core::string& nameSpace, const core::string& assemblyName, int32_t executionOrder);
    void SetScriptClass(ScriptingClassPtr klass);
    void RebuildScriptClass();

private:
    void ReleaseCache();

    int32_t m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache;
    core::string m_ClassName;
    core::string m_Namespace;
    core::string m_AssemblyName;
};

MonoScript* FindScriptByClass(ScriptingClassPtr klass);
// "A.B.C" is class C in namespace A.B; a name without a dot matches the class name in any namespace.
MonoScript* FindScriptByName(const char* name);
MonoScript* CreateScriptForClass(ScriptingClassPtr klass);
// Keeps the scripting manager's script list ascending and without duplicates.
void AddScriptToScriptList(int32_t instanceID);
// A nested class as its declaring classes' names and its own, joined by '/'.
core::string GetNestedScriptClassPath(ScriptingClassPtr klass);
