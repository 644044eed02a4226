// Compiled on its own by a test that reads the compiler's output: code naming an obsolete class
// or member of the UI package is told what to use instead. Each "expects:" line is a notice the
// output must hold.
#include "Managed/Packages/UI/Core/Graphic.h"
#include "Managed/Packages/UI/Core/InputField.h"
#include "Managed/Packages/UI/Core/MeshEffects.h"
#include "Managed/Packages/UI/EventSystem/EventTrigger.h"
#include "Managed/Packages/UI/EventSystem/StandaloneInputModule.h"
#include "Managed/Packages/UI/EventSystem/TouchInputModule.h"

using namespace VexalEngine::EventSystems;
using namespace VexalEngine::UI;

// expects: TouchInputModule is no longer required as Touch input is now handled in StandaloneInputModule.
bool TouchModuleIsSupported(TouchInputModule* module) { return module->IsModuleSupported(); }
// expects: Mode is no longer needed on input module as it handles both mouse and keyboard simultaneously.
int32_t ModeOf(StandaloneInputModule* module) { return module->get_inputMode(); }
// expects: onValueChange has been renamed to onValueChanged
ValueChangedEvent* ChangeEventOf(InputField* field) { return field->get_onValueChange(); }
// expects: Use BaseMeshEffect instead
bool IsOldEffect(vexrt::Object* o) { return vexrt::ClassOf<BaseVertexEffect>() == o->GetClass(); }
// expects: Use IMeshModifier instead
bool IsOldModifier() { return vexrt::ClassOf<IVertexModifier>() != nullptr; }
// expects: Please use triggers instead (VexalUpgradable) -> triggers
TriggerEntryList* EntriesOf(EventTrigger* trigger) { return trigger->get_delegates(); }
// An old derived graphic that still fills through the legacy hooks.
struct OldGraphic : Graphic
{
    // expects: Use OnPopulateMesh instead.
    void FillOld() { OnFillVBO(nullptr); }
    // expects: Use OnPopulateMesh(VertexHelper vh) instead.
    void PopulateOld(VexalEngine::Mesh* mesh) { OnPopulateMesh(mesh); }
};
