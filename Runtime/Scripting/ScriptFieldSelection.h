#pragma once
// Which fields of a script class are serialized and which command each one gets, and the
// per-class cache that keeps one transfer program per transfer key.
#include "Runtime/Scripting/TransferProgram.h"
#include "Runtime/Utilities/CoreString.h"

// The classes and methods field selection tests against, looked up once per compile.
struct ScriptFieldClasses
{
    ScriptingClassPtr engineObject, monoBehaviour, scriptableObject, serializeField, serializePrivateVariables, exposedReference,
        serializationCallbackReceiver, multicastDelegate, fixedBufferAttribute;
    ScriptingMethodPtr onBeforeSerialize, onAfterDeserialize;
};
ScriptFieldClasses LookUpScriptFieldClasses();

struct ScriptFieldDescription
{
    ScriptingFieldPtr field = nullptr;
    ScriptingClassPtr fieldClass = nullptr;
    ScriptingTypePtr type = nullptr;
    int32_t typeCode = 0;
    uint16_t flags = 0;
    const char* name = nullptr;
    uint16_t key = 0;
    uint32_t metaFlags = 0;
    int depth = 0;
    const ScriptFieldClasses* classes = nullptr;
    const ScriptFieldDescription* enclosing = nullptr;
};

struct ScriptTransferCache
{
    static constexpr int kSlotCount = 9;
    struct Slot
    {
        uint16_t key = 0;
        TransferCommandList list;
    };
    int32_t usedSlots = 0;
    Slot slots[kSlotCount];
};

typedef void TransferCacheBuilder(ScriptingClassPtr klass, ScriptTransferCache& cache, bool& depthReported);

const TransferCommandList* GetTransferCommands(MonoScriptCache* scriptCache, uint16_t key, bool& depthReported);
ScriptTransferCache* BuildScriptTransferCache(ScriptingClassPtr klass, bool& depthReported);
void DestroyScriptTransferCache(ScriptTransferCache* cache);
void AddTransferSlot(uint16_t key, ScriptingClassPtr klass, ScriptTransferCache& cache, bool& depthReported);
void RegisterTransferCacheBuilder(TransferCacheBuilder* builder);
bool UnregisterTransferCacheBuilder(TransferCacheBuilder* builder);

bool IsFieldSerialized(TransferCommandList& list, ScriptingClassPtr klass, int depth, ScriptFieldDescription& field, const ScriptFieldClasses& classes);
void AddFieldCommands(const FieldTransferTable& table, ScriptFieldDescription& field, TransferCommandList& list, bool basePass);
const FieldTransferEntry* FindRowForClass(const FieldTransferTable& table, ScriptingClassPtr klass, const ScriptFieldDescription& field,
                                          const ScriptFieldClasses& classes);
bool IsSerializableScriptClass(ScriptingClassPtr klass);
core::string GetFieldDisplayName(const ScriptFieldDescription& field);
ScriptingObjectPtr ScriptingObjectForInstanceID(int32_t instanceID, uint32_t transferFlags);
