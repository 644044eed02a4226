#pragma once
// What the engine asks of the immediate-mode GUI module, reached through GetIIMGUI(); absent
// until the module installs itself, and script behaviours' OnGUI is not called then.
#include <cstdint>

class MonoBehaviour;
struct ScriptingClass;
struct ScriptingMethod;
typedef ScriptingClass* ScriptingClassPtr;
typedef ScriptingMethod* ScriptingMethodPtr;
template <class T>
class ObjectListNode;

class IIMGUI
{
public:
    virtual ~IIMGUI() = default;

    // The class's GUI target display mask, kept as the behaviour's GUI class value.
    virtual int32_t GetGUIClassValue(ScriptingClassPtr klass) = 0;
    virtual void AddGUIBehaviour(ObjectListNode<MonoBehaviour>& node) = 0;
    // The per-behaviour GUI state's content belongs to the module. It hands back the function
    // that frees it with it, so a behaviour outliving the module's interface still frees it.
    using GUIStateDestroyer = void (*)(void* state);
    virtual void* CreateGUIState(GUIStateDestroyer& destroy) = 0;
    virtual bool RunOnGUI(int32_t displayIndex, void* guiState, int32_t layoutType, int32_t skinMode, ScriptingMethodPtr method, int32_t instanceID) = 0;
    // The managed GUI style class, whose script fields store the native style's record; null
    // when the module's assembly has none.
    virtual ScriptingClassPtr GetGUIStyleClass() = 0;
};
