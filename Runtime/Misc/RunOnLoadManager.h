#pragma once
// The global manager listing the scripts' static methods to run when the game loads:
// before the first scene's objects wake, and after the first scene has loaded.
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class PostLoadQueue;

struct RuntimeInitializeClassInfo
{
    int32_t m_AssemblyNameIndex = 0;
    int32_t m_NamespaceIndex = 0;
    core::string m_ClassName{kMemString};
    int32_t m_NumOfMethods = 0;
    int32_t m_MethodIndex = 0;
    bool m_IsVexalClass = false;
    static const char* GetTypeString() { return "ClassInfo"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct RuntimeInitializeMethodInfo
{
    int32_t m_ClassIndex = 0;
    core::string m_MethodName{kMemString};
    int32_t m_OrderNumber = 0;
    static const char* GetTypeString() { return "ClassMethodInfo"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    VX_DECLARE_OBJECT(RuntimeInitializeOnLoadManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    RuntimeInitializeOnLoadManager(MemLabelId label, CreationMode mode) : GlobalGameManager(label, mode) {}

    static void InitializeClass();
    static void CleanupClass();

    dynamic_array<core::string> m_AssemblyNames{kMemDynamicArray};
    dynamic_array<core::string> m_NamespaceNames{kMemDynamicArray};
    dynamic_array<RuntimeInitializeClassInfo> m_ClassInfos{kMemDynamicArray};
    dynamic_array<RuntimeInitializeMethodInfo> m_ClassMethodInfos{kMemDynamicArray};
    dynamic_array<int32_t> m_BeforeVexalMethodExecutionOrders{kMemDynamicArray};
    dynamic_array<int32_t> m_AfterVexalMethodExecutionOrders{kMemDynamicArray};
    dynamic_array<int32_t> m_BeforeMethodExecutionOrders{kMemDynamicArray};
    dynamic_array<int32_t> m_AfterMethodExecutionOrders{kMemDynamicArray};
};

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager();

// Runs the engine classes' list, then the game's, of one moment.
void ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager& manager, bool beforeSceneLoad);
