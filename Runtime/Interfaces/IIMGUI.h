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
    // The per-behaviour GUI state belongs to the module: it makes and frees it.
    virtual void* CreateGUIState() = 0;
    virtual void DestroyGUIState(void* state) = 0;
    virtual bool RunOnGUI(int32_t displayIndex, void* guiState, int32_t layoutType, int32_t skinMode, ScriptingMethodPtr method, int32_t instanceID) = 0;
    // The managed GUI style class, whose script fields store the native style's record; null
    // when the module's assembly has none.
    virtual ScriptingClassPtr GetGUIStyleClass() = 0;
};
