#pragma once
// IMGUIModule: the immediate-mode GUI module's one IIMGUI, published while the module is
// initialised; the module's initialise and clean-up steps.
#include "Runtime/Interfaces/IIMGUI.h"

class IMGUIModule final : public IIMGUI
{
public:
    // The managed GUITargetAttribute's mask for the class's OnGUI; 1 (display 0) when absent.
    static int32_t GetGUITargetDisplayMask(ScriptingClassPtr klass);

    int32_t GetGUIClassValue(ScriptingClassPtr klass) override;
    void AddGUIBehaviour(ObjectListNode<MonoBehaviour>& node) override;
    void* CreateGUIState(GUIStateDestroyer& destroy) override;
    bool RunOnGUI(int32_t displayIndex, void* idList, int32_t layoutType, int32_t skinMode, ScriptingMethodPtr method, int32_t instanceID) override;
    ScriptingClassPtr GetGUIStyleClass() override;
};

void CreateIMGUIModule();
void DestroyIMGUIModule();
bool IsIMGUIModuleInitialized();
