#include "Samples/SampleGUI.h"
#include "Host/ManagedRuntime/CoreLib/Format.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/IMGUI/GUI.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/TextRendering/TextRendering.h"

namespace Brellix::Samples
{
using namespace VexalEngine;

namespace
{
vexrt::String* Text(const char* utf8) { return vexrt::NewStringUTF8(utf8); }
constexpr const char* kCaption = "Play";
} // namespace

void SampleGUIPanel::Start()
{
    TextGenerationSettings settings{};
    settings.font = static_cast<Font*>(Resources::GetBuiltinResource(VexalEngine::GameObject::TypeOf<Font>(), Text("Arial.ttf")));
    settings.color = {1, 1, 1, 1};
    settings.fontSize = 16;
    settings.lineSpacing = 1;
    settings.scaleFactor = 1;
    settings.generationExtents = {500, 100};
    auto* generator = vexrt::New<TextGenerator>();
    generator->Ctor();
    const float width = generator->GetPreferredWidth(Text(kCaption), settings);
    generator->Dispose();
    Debug::Log(vexrt::String::Format(Text("Sample: GUI caption width {0}"), width));
}

void SampleGUIPanel::OnGUI()
{
    // In GUI pixels from the top left: the sample input's first tap, (240, 680), is on the button.
    GUI::Label(Rect::Make(140, 600, 200, 30), Text("Brellix"));
    if (GUI::Button(Rect::Make(140, 640, 200, 80), Text(kCaption)))
        Debug::Log(Text("Sample: GUI button clicked"));
}
} // namespace Brellix::Samples
