#pragma once
// The tie between a scripted engine object (its host) and its script asset, script cache and
// managed instance: assigning scripts, validating their classes, creating and releasing the instance.
#include <cstdint>
#include "Runtime/BaseClasses/RuntimeTypeInfo.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

class Object;
class MonoScript;
class MonoScriptCache;
class ManagedMonoBehaviourRef;

// A script reference as the object model hands it over: an ID, or only a class.
struct ScriptReference
{
    int32_t scriptInstanceID = 0;
    ScriptingClassPtr klass = nullptr;
};

class SerializableManagedRef
{
public:
    SerializableManagedRef() = default;
    virtual ~SerializableManagedRef() = default;

    virtual bool HasNoInstance(Object& host) const = 0;
    virtual bool HasInstance(Object& host) const = 0;
    virtual ScriptingObjectPtr GetInstance(Object& host) const = 0;
    virtual void SetInstance(Object& host, ScriptingObjectPtr instance) = 0;
    virtual core::string GetDebugName(Object& host) const { return GetScriptFullClassName(); }
    virtual bool DisableInstance(Object& host) { return true; }
    virtual void ReleaseInstance(Object& host);
    virtual void RebuildInstance(Object& host, ScriptingClassPtr klass, ScriptingObjectPtr wrapper);
    virtual void CheckMissingScript(Object& host) {}
    virtual core::string GetScriptErrorMessage() const = 0;
    virtual bool CanAssignScript(Object& host, int32_t scriptInstanceID, ScriptingObjectPtr wrapper) { return true; }
    virtual bool ReservedQuery() const { return false; }
    virtual bool CanInstantiate(MonoScript* script, ScriptingClassPtr klass) const;
    virtual bool IsValidScriptType(Object& host, int32_t scriptType) const { return scriptType == -2 || scriptType >= 0; }
    virtual void ReservedOperation() {}
    virtual void SetScriptCache(MonoScriptCache* cache);

    void SetScript(Object& host, int32_t scriptInstanceID, ScriptingObjectPtr wrapper);
    void SetScriptFromClass(Object& host, ScriptingClassPtr klass, ScriptingObjectPtr wrapper);
    void SetScriptFromReference(Object& host, const ScriptReference& reference);
    MonoScript* FindScriptForClass(ScriptingClassPtr klass) const;
    // The worker behind the virtual form, for callers that already hold the script.
    void RebuildInstance(Object& host, ScriptingClassPtr klass, ScriptingObjectPtr wrapper, MonoScript* script);

    ScriptingClassPtr GetClass() const;
    core::string GetScriptClassName() const;
    core::string GetScriptFullClassName() const;
    int32_t GetExecutionOrder() const;
    int32_t GetScriptType() const;
    ScriptingMethodPtr FindMethod(Object& host, const char* name) const;
    // Step 1 moves "m_Script", step 0 the instance's fields; hosts run 1, their own fields, then 0.
    template <class TransferFunction>
    void Transfer(Object& host, TransferFunction& transfer, int step);

    int32_t GetScriptInstanceID() const { return m_Script; }
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }

protected:
    // Drops the record's reference on the cache.
    void DropScriptCache();

    int32_t m_Script = 0;
    MonoScriptCache* m_ScriptCache = nullptr;
};

// For hosts that keep the managed instance in the host object's scripting handle.
class ObjectStoredSerializableManagedRef : public SerializableManagedRef
{
public:
    bool HasNoInstance(Object& host) const override { return GetInstance(host) == nullptr; }
    bool HasInstance(Object& host) const override { return GetInstance(host) != nullptr; }
    ScriptingObjectPtr GetInstance(Object& host) const override;
    void SetInstance(Object& host, ScriptingObjectPtr instance) override;
};

// The host side of a scripted object.
class IManagedObjectHost
{
public:
    virtual ManagedMonoBehaviourRef& GetManagedReference() = 0;
    virtual void ReleaseManagedInstance() = 0;

protected:
    ~IManagedObjectHost() = default;
};

typedef IManagedObjectHost* ManagedObjectHostAccessor(Object& object);
// Host classes register their interface with their runtime type; derived types find it too.
void RegisterManagedObjectHostType(const RuntimeTypeInfo* type, ManagedObjectHostAccessor* accessor);
void UnregisterManagedObjectHostType(const RuntimeTypeInfo* type);
IManagedObjectHost* GetManagedObjectHost(Object& object);
bool IsManagedObjectHostType(const RuntimeTypeInfo* type);

// Binds a clone's reference to the source's script object (by its instance ID) or, when the
// source has none, to the source's managed class.
void BindClonedManagedReference(SerializableManagedRef& cloneReference, Object& clone, const SerializableManagedRef& sourceReference);
// What instantiation runs for every clone it produces: binds the clone to its source's script
// when both are managed hosts.
void BindCloneToSourceScript(Object& source, Object& clone);
// A produced host takes its script's class at once (nothing when the script has none).
void BindProducedScriptHost(Object& host, Object& script);

// What the link asks of a behaviour host beyond the object model.
class IScriptBehaviourHost
{
public:
    virtual bool IsAddedToManager() const = 0;
    virtual void RemoveFromManager() = 0;
    virtual void AddToManager() = 0;
    virtual Object* GetHostGameObject() const = 0;
    // The method call of the behaviour: exceptions logged against the host.
    virtual void CallMethod(ScriptingMethodPtr method) = 0;

protected:
    ~IScriptBehaviourHost() = default;
};

class ManagedMonoBehaviourRef : public ObjectStoredSerializableManagedRef
{
public:
    explicit ManagedMonoBehaviourRef(IScriptBehaviourHost* behaviour = nullptr) : m_Behaviour(behaviour) {}

    bool HasNoInstance(Object& host) const override;
    bool HasInstance(Object& host) const override { return !HasNoInstance(host); }
    core::string GetDebugName(Object& host) const override;
    bool DisableInstance(Object& host) override; // run before unloading unreferenced objects
    void RebuildInstance(Object& host, ScriptingClassPtr klass, ScriptingObjectPtr wrapper) override;
    void CheckMissingScript(Object& host) override;
    core::string GetScriptErrorMessage() const override;
    bool CanAssignScript(Object& host, int32_t scriptInstanceID, ScriptingObjectPtr wrapper) override;
    bool CanInstantiate(MonoScript* script, ScriptingClassPtr klass) const override;
    bool IsValidScriptType(Object& host, int32_t scriptType) const override { return scriptType >= 0 && scriptType <= 2; }
    void SetScriptCache(MonoScriptCache* cache) override;

    const ScriptingMethodPtr* GetMethods() const { return m_Methods; }
    ScriptingMethodPtr GetMethod(int index) const;

private:
    IScriptBehaviourHost* m_Behaviour;
    const ScriptingMethodPtr* m_Methods = nullptr;
    size_t m_MethodCount = 0;
};
