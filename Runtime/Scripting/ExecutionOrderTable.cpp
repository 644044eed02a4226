#include "Runtime/Scripting/ExecutionOrderTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/PostLoadQueue.h"
#include "Runtime/File/ScriptedLoadHooks.h"
#include "Runtime/File/SerializedFile.h"
#include "Runtime/Scripting/ManagedReference.h"
#include "Runtime/Scripting/MonoScript.h"

namespace
{
struct TypeOrder
{
    int32_t queueIndex;
    int32_t executionOrder;
};
dynamic_array<TypeOrder>* s_Table = nullptr;

const TypeOrder* FindOrder(const RuntimeTypeInfo* type)
{
    if (s_Table == nullptr || type == nullptr || type->runtimeTypeIndex >= s_Table->size())
        return nullptr;
    return &(*s_Table)[type->runtimeTypeIndex];
}
} // namespace

void CreateExecutionOrderTable()
{
    DestroyExecutionOrderTable();
    s_Table = VX_NEW(dynamic_array<TypeOrder>, kMemBaseObject, kMemBaseObject);
    s_Table->resize_initialized(GetRuntimeTypeCount(), TypeOrder{kExecutionOrderQueueUnassigned, 0});
}

void DestroyExecutionOrderTable()
{
    if (s_Table != nullptr)
        VX_DELETE(s_Table, kMemBaseObject);
    s_Table = nullptr;
}

void SetTypeOrder(const RuntimeTypeInfo* type, int32_t queueIndex, int32_t executionOrder)
{
    if (type == nullptr || type->runtimeTypeIndex == kRuntimeTypeIndexUnassigned)
        return;
    if (s_Table == nullptr)
        s_Table = VX_NEW(dynamic_array<TypeOrder>, kMemBaseObject, kMemBaseObject);
    if (type->runtimeTypeIndex >= s_Table->size())
        s_Table->resize_initialized(size_t(type->runtimeTypeIndex) + 1, TypeOrder{0, 0});
    (*s_Table)[type->runtimeTypeIndex] = TypeOrder{queueIndex, executionOrder};
}

int32_t GetTypeQueueIndex(const RuntimeTypeInfo* type)
{
    const TypeOrder* order = FindOrder(type);
    return order ? order->queueIndex : kExecutionOrderQueueUnassigned;
}

int32_t GetObjectExecutionOrder(Object& object, const RuntimeTypeInfo* type)
{
    if (IManagedObjectHost* host = GetManagedObjectHost(object))
        return host->GetManagedReference().GetExecutionOrder();
    const TypeOrder* order = FindOrder(type);
    return order ? order->executionOrder : 0;
}

int32_t GetExecutionOrderOfType(int32_t instanceID, const RuntimeTypeInfo* type)
{
    Object* object = instanceID != 0 ? FindOrLoadObject(instanceID, false) : nullptr;
    if (object == nullptr || object->GetRuntimeTypeIndex() == kObjectTypeIndexUntyped)
        return 0;
    return GetObjectExecutionOrder(*object, type);
}

int32_t GetExecutionOrder(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindOrLoadObject(instanceID, false) : nullptr;
    if (object == nullptr || object->GetRuntimeTypeIndex() == kObjectTypeIndexUntyped)
        return 0;
    return GetObjectExecutionOrder(*object, object->GetRuntimeType());
}

bool CompareExecutionOrder(int32_t a, int32_t b) { return GetExecutionOrder(a) < GetExecutionOrder(b); }

void InstallExecutionOrderHooks()
{
    static const ScriptedLoadHooks hooks = {&GetTypeQueueIndex, &SetTypeOrder, &GetExecutionOrderOfType, &IsManagedObjectHostType, &GetLoadedScriptName};
    gScriptedLoadHooks.Install(&hooks);
}

// For the serialized-file reader's layout messages; runs on the loading thread, so the script
// is looked up without loading it.
bool GetLoadedScriptName(Object& object, core::string& name)
{
    IManagedObjectHost* host = GetManagedObjectHost(object);
    const int32_t scriptID = host != nullptr ? host->GetManagedReference().GetScriptInstanceID() : 0;
    if (scriptID == 0)
        return false;
    Object* script = nullptr;
    {
        ObjectRegistryLock lock;
        script = FindObjectInMap(scriptID);
    }
    if (script == nullptr && HasPersistentManager())
        script = GetPersistentManager().GetCompletedLoadingObject(scriptID);
    if (script == nullptr || !script->Is<MonoScript>())
        return false;
    name = static_cast<MonoScript*>(script)->GetScriptFullClassName();
    return true;
}
