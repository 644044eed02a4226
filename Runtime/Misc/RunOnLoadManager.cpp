#include "Runtime/Misc/RunOnLoadManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/File/PostLoadQueue.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

VX_IMPLEMENT_OBJECT(RuntimeInitializeOnLoadManager, RuntimeInitializeOnLoadManager, kTypeSealed,
                    info.initCallback = &RuntimeInitializeOnLoadManager::InitializeClass;
                    info.cleanupCallback = &RuntimeInitializeOnLoadManager::CleanupClass);

template <class TransferFunction>
void RuntimeInitializeClassInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_AssemblyNameIndex);
    TRANSFER(m_NamespaceIndex);
    transfer.Align();
    TRANSFER(m_ClassName);
    transfer.Align();
    TRANSFER(m_NumOfMethods);
    TRANSFER(m_MethodIndex);
    transfer.Align();
    TRANSFER(m_IsVexalClass);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(RuntimeInitializeClassInfo)

template <class TransferFunction>
void RuntimeInitializeMethodInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ClassIndex);
    TRANSFER(m_MethodName);
    transfer.Align();
    TRANSFER(m_OrderNumber);
}
INSTANTIATE_TEMPLATE_TRANSFER(RuntimeInitializeMethodInfo)

template <class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_AssemblyNames);
    transfer.Align();
    TRANSFER(m_NamespaceNames);
    transfer.Align();
    TRANSFER(m_ClassInfos);
    transfer.Align();
    TRANSFER(m_ClassMethodInfos);
    transfer.Align();
    TRANSFER(m_BeforeVexalMethodExecutionOrders);
    TRANSFER(m_AfterVexalMethodExecutionOrders);
    TRANSFER(m_BeforeMethodExecutionOrders);
    TRANSFER(m_AfterMethodExecutionOrders);
}
IMPLEMENT_OBJECT_SERIALIZE(RuntimeInitializeOnLoadManager)

namespace
{
template <class T>
const T* At(const dynamic_array<T>& array, int32_t index)
{
    return index >= 0 && size_t(index) < array.size() ? &array[index] : nullptr;
}

void RunList(const RuntimeInitializeOnLoadManager& manager, const dynamic_array<int32_t>& order)
{
    for (int32_t methodIndex : order)
    {
        // Indices come from the stored file: one that points nowhere is skipped like a missing method.
        const RuntimeInitializeMethodInfo* method = At(manager.m_ClassMethodInfos, methodIndex);
        const RuntimeInitializeClassInfo* info = method ? At(manager.m_ClassInfos, method->m_ClassIndex) : nullptr;
        const core::string* assembly = info ? At(manager.m_AssemblyNames, info->m_AssemblyNameIndex) : nullptr;
        const core::string* namespaze = info ? At(manager.m_NamespaceNames, info->m_NamespaceIndex) : nullptr;
        if (assembly == nullptr || namespaze == nullptr)
            continue;
        ScriptingClassPtr klass = FindScriptingClass(assembly->c_str(), namespaze->c_str(), info->m_ClassName.c_str());
        if (klass == nullptr)
            continue;
        ScriptingMethodPtr target = GetScriptingMethodByName(klass, method->m_MethodName.c_str(), -1);
        if (target == nullptr)
            continue;
        ScriptingInvocation invocation(target);
        invocation.Invoke();
    }
}

void SceneObjectsAboutToWake(int32_t, PostLoadQueue* awakeQueue, int32_t loadMode)
{
    RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManager();
    if (loadMode != 2 || manager == nullptr)
        return;
    // The game's methods may touch transforms, which need their hierarchies first.
    if (!manager->m_BeforeMethodExecutionOrders.empty() && awakeQueue != nullptr)
        awakeQueue->CreateTransformHierarchies();
    ExecuteInitializeOnLoad(*manager, true);
}
} // namespace

void RuntimeInitializeOnLoadManager::InitializeClass() { GlobalCallbacks::Get().sceneObjectsAboutToWake.Register(&SceneObjectsAboutToWake); }

void RuntimeInitializeOnLoadManager::CleanupClass() { GlobalCallbacks::Get().sceneObjectsAboutToWake.Unregister(&SceneObjectsAboutToWake); }

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager()
{
    return static_cast<RuntimeInitializeOnLoadManager*>(GetGlobalManagerPtr(kRuntimeInitializeOnLoadManagerSlot));
}

void ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager& manager, bool beforeSceneLoad)
{
    if (beforeSceneLoad)
    {
        RunList(manager, manager.m_BeforeVexalMethodExecutionOrders);
        RunList(manager, manager.m_BeforeMethodExecutionOrders);
    }
    else
    {
        RunList(manager, manager.m_AfterVexalMethodExecutionOrders);
        RunList(manager, manager.m_AfterMethodExecutionOrders);
    }
}
