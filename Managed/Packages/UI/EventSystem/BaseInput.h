// The component through which input modules read the engine's input; a replacement component
// set as a module's input override feeds them other input.
#pragma once
#include "Managed/Engine/Input.h"
#include "Managed/Packages/UI/EventSystem/UIBehaviour.h"

namespace VexalEngine::EventSystems
{
#define VX_MEMBERS_BaseInput(F, S, M, X) \
    M("get_mousePosition", &BaseInput::get_mousePosition, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("GetMouseButtonDown", &BaseInput::GetMouseButtonDown, MethodAttr::Public | MethodAttr::Virtual) \
    M("GetAxisRaw", &BaseInput::GetAxisRaw, MethodAttr::Public | MethodAttr::Virtual) \
    M("GetButtonDown", &BaseInput::GetButtonDown, MethodAttr::Public | MethodAttr::Virtual)
class BaseInput : public UIBehaviour
{
    VX_CLASS(BaseInput, UIBehaviour, "VexalEngine.EventSystems", "BaseInput", kUIImage, TypeAttr::Public)
    virtual vexrt::String* get_compositionString() { return Input::get_compositionString(); }
    virtual IMECompositionMode get_imeCompositionMode() { return Input::get_imeCompositionMode(); }
    virtual void set_imeCompositionMode(IMECompositionMode value) { Input::set_imeCompositionMode(value); }
    virtual Vector2 get_compositionCursorPos() { return Input::get_compositionCursorPos(); }
    virtual void set_compositionCursorPos(Vector2 value) { Input::set_compositionCursorPos(value); }
    virtual bool get_mousePresent() { return Input::get_mousePresent(); }
    virtual bool GetMouseButtonDown(int32_t button) { return Input::GetMouseButtonDown(button); }
    virtual bool GetMouseButtonUp(int32_t button) { return Input::GetMouseButtonUp(button); }
    virtual bool GetMouseButton(int32_t button) { return Input::GetMouseButton(button); }
    virtual Vector2 get_mousePosition()
    {
        const Vector3 p = Input::get_mousePosition();
        return Vector2{p.x, p.y};
    }
    virtual Vector2 get_mouseScrollDelta() { return Input::get_mouseScrollDelta(); }
    virtual bool get_touchSupported() { return Input::get_touchSupported(); }
    virtual int32_t get_touchCount() { return Input::get_touchCount(); }
    virtual Touch GetTouch(int32_t index) { return Input::GetTouch(index); }
    virtual float GetAxisRaw(vexrt::String* axisName) { return Input::GetAxisRaw(axisName); }
    virtual bool GetButtonDown(vexrt::String* buttonName) { return Input::GetButtonDown(buttonName); }
};
} // namespace VexalEngine::EventSystems
