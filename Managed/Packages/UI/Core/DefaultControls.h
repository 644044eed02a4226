// Factories of the standard controls: each builds a small unparented hierarchy with its
// components wired, from a record of the sprites the controls draw with.
#pragma once
#include "Managed/Packages/UI/Core/Button.h"
#include "Managed/Packages/UI/Core/Dropdown.h"
#include "Managed/Packages/UI/Core/InputField.h"

namespace VexalEngine::UI
{
#define VX_MEMBERS_DefaultControlsResources(F, S, M, X) \
    F(Sprite*, standard, FieldAttr::Public) \
    F(Sprite*, background, FieldAttr::Public) \
    F(Sprite*, inputField, FieldAttr::Public) \
    F(Sprite*, knob, FieldAttr::Public) \
    F(Sprite*, checkmark, FieldAttr::Public) \
    F(Sprite*, dropdown, FieldAttr::Public) \
    F(Sprite*, mask, FieldAttr::Public)
struct DefaultControlsResources
{
    VX_STRUCT(DefaultControlsResources, "VexalEngine.UI", "Resources", kUIImage, TypeAttr::Public)
};

#define VX_MEMBERS_DefaultControls(F, S, M, X) \
    M("CreatePanel", &DefaultControls::CreatePanel, MethodAttr::Public | MethodAttr::Static) \
    M("CreateButton", &DefaultControls::CreateButton, MethodAttr::Public | MethodAttr::Static) \
    M("CreateText", &DefaultControls::CreateText, MethodAttr::Public | MethodAttr::Static) \
    M("CreateImage", &DefaultControls::CreateImage, MethodAttr::Public | MethodAttr::Static) \
    M("CreateRawImage", &DefaultControls::CreateRawImage, MethodAttr::Public | MethodAttr::Static) \
    M("CreateSlider", &DefaultControls::CreateSlider, MethodAttr::Public | MethodAttr::Static) \
    M("CreateScrollbar", &DefaultControls::CreateScrollbar, MethodAttr::Public | MethodAttr::Static) \
    M("CreateToggle", &DefaultControls::CreateToggle, MethodAttr::Public | MethodAttr::Static) \
    M("CreateInputField", &DefaultControls::CreateInputField, MethodAttr::Public | MethodAttr::Static) \
    M("CreateDropdown", &DefaultControls::CreateDropdown, MethodAttr::Public | MethodAttr::Static) \
    M("CreateScrollView", &DefaultControls::CreateScrollView, MethodAttr::Public | MethodAttr::Static)
class DefaultControls : public vexrt::Object
{
    VX_CLASS(DefaultControls, vexrt::Object, "VexalEngine.UI", "DefaultControls", kUIImage, TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    using Resources = DefaultControlsResources;

    static Color TextColor() { return Color{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1}; }

    static GameObject* CreatePanel(Resources resources);
    static GameObject* CreateButton(Resources resources);
    static GameObject* CreateText(Resources resources);
    static GameObject* CreateImage(Resources resources);
    static GameObject* CreateRawImage(Resources resources);
    static GameObject* CreateSlider(Resources resources);
    static GameObject* CreateScrollbar(Resources resources);
    static GameObject* CreateToggle(Resources resources);
    static GameObject* CreateInputField(Resources resources);
    static GameObject* CreateDropdown(Resources resources);
    static GameObject* CreateScrollView(Resources resources);
};
} // namespace VexalEngine::UI
