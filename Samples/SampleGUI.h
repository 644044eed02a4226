// The first scene's immediate-mode GUI: a label and a button drawn every GUI pass, the button's
// click said once per press, and the preferred width of its caption in the default font.
#pragma once
#include "Managed/Engine/MonoBehaviour.h"

namespace Brellix::Samples
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;

#define VX_MEMBERS_SampleGUIPanel(F, S, M, X) \
    M("Start", &SampleGUIPanel::Start, MethodAttr::Private) \
    M("OnGUI", &SampleGUIPanel::OnGUI, MethodAttr::Private)
class SampleGUIPanel : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleGUIPanel, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleGUIPanel", "Brellix.Samples.dll", TypeAttr::Public)
    void Start();
    void OnGUI();
};
} // namespace Brellix::Samples
