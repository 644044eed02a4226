#pragma once
// The scripting manager: starts the managed runtime, opens the player's assemblies, keeps
// the common classes and the tables between engine types and managed classes.
#include <map>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectSerializeDeclare.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/HashMap.h"

class MonoScriptCache;

// Reference to a script asset as MonoManager stores it ("PPtr<MonoScript>").
struct MonoScriptPPtr
{
    int32_t instanceID = 0;
};
// The stored "set" of script references.
struct MonoScriptSet : dynamic_array<MonoScriptPPtr>
{
    MonoScriptSet() : dynamic_array<MonoScriptPPtr>(kMemScriptManager) {}
};

// Shares GlobalGameManager's runtime type: only MonoManager is a registered class.
class ScriptingManager : public GlobalGameManager
{
public:
    typedef GlobalGameManager Super;
    ScriptingManager(MemLabelId label, CreationMode mode);
    ~ScriptingManager() override;

    virtual int32_t ScriptingManagerReserved() { return 0; }

    CommonScriptingClasses& GetCommonClasses() { return m_CommonClasses; }
    ScriptingClassPtr GetScriptingClassForRuntimeType(const RuntimeTypeInfo* type) const;
    const RuntimeTypeInfo* GetRuntimeTypeForScriptingClass(ScriptingClassPtr klass) const;

    // Script caches by class; entries are owned by their reference counts.
    MonoScriptCache* FindScriptCache(ScriptingClassPtr klass) const;
    MonoScriptCache* InsertScriptCache(ScriptingClassPtr klass, MonoScriptCache* cache); // answers the one present
    void RemoveScriptCache(ScriptingClassPtr klass);

    MonoScriptSet& GetScripts() { return m_Scripts; }
    dynamic_array<core::string>& GetAssemblyNames() { return m_AssemblyNames; }
    dynamic_array<int32_t>& GetAssemblyTypes() { return m_AssemblyTypes; }
    int GetAssemblyCount() const { return int(m_AssemblyNames.size()); }

protected:
    struct ClassTypePair
    {
        ScriptingClassPtr klass;
        const RuntimeTypeInfo* type;
    };

    MonoScriptSet m_Scripts;
    CommonScriptingClasses m_CommonClasses{};
    dynamic_array<ScriptingClassPtr> m_ClassByRuntimeType;
    std::map<uintptr_t, MonoScriptCache*> m_ScriptCaches; // key: complement of the class pointer
    dynamic_array<ClassTypePair> m_RuntimeTypeByClass;
    dynamic_array<core::string> m_AssemblyNames;
    dynamic_array<int32_t> m_AssemblyTypes;
    dynamic_array<ScriptingImagePtr> m_Images;
};

class MonoManager : public ScriptingManager
{
    VX_DECLARE_OBJECT(MonoManager, ScriptingManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    MonoManager(MemLabelId label, CreationMode mode);
    ~MonoManager() override;

    void InitAfterLoad(int32_t mode) override;

    core::string GetAssemblyName(int index) const;
    int GetAssemblyIndexFromImage(ScriptingImagePtr image) const;
    ScriptingImagePtr GetAssemblyImage(int index) const { return m_Images[index]; }
    // -1 when no loaded assembly has this name (stored form or last component without extension).
    int GetAssemblyIndexFromName(const char* name) const;
    ScriptingObjectPtr CreateInstance(ScriptingClassPtr klass) const;

    void LoadAssemblies();
    void RebuildClassTables();

private:
    core::hash_map<core::string, int32_t> m_AssemblyIndexByName;
};

bool InitializeScriptingRuntime(const char* configDir, const char* dataDir, int argc, const char* const* argv);
void CleanupScriptingRuntime();
bool IsScriptingRuntimeStarted();

MonoManager& GetMonoManager();
MonoManager* GetMonoManagerPtr();
CommonScriptingClasses& GetCommonScriptingClasses();
ScriptingClassPtr GetScriptingClassForRuntimeType(const RuntimeTypeInfo* type);
const RuntimeTypeInfo* GetRuntimeTypeForScriptingClass(ScriptingClassPtr klass);

// Run once MonoManager has loaded its classes; other modules build their own tables here.
CallbackArrayBase<>& GetDidLoadScriptingClassesCallbacks();
