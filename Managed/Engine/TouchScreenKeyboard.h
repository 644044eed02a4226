// The system's on-screen keyboard for text entry, and the release of the platform's local and
// remote notification objects.
#pragma once
#include "Managed/Engine/Application.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/Rect.h"
#include "Runtime/Export/InputBindings.h"

namespace VexalEngine
{
// Releases through `release`, then runs the base finaliser, also when the release raises.
template <class Release>
void FinalizeAfter(vexrt::Object* self, Release release)
{
    struct Base
    {
        vexrt::Object* self;
        ~Base() { self->vexrt::Object::Finalize(); }
    } base{self};
    release();
}

#define VX_VALUES_TouchScreenKeyboardType(V) \
    V(Default, 0) \
    V(ASCIICapable, 1) \
    V(NumbersAndPunctuation, 2) \
    V(URL, 3) \
    V(NumberPad, 4) \
    V(PhonePad, 5) \
    V(NamePhonePad, 6) \
    V(EmailAddress, 7)
VX_ENUM(TouchScreenKeyboardType, int32_t, "VexalEngine", "TouchScreenKeyboardType", "VexalEngine.CoreModule.dll")

// Handed to the native constructor by address; booleans travel as 0 or 1.
#define VX_MEMBERS_TouchScreenKeyboard_InternalConstructorHelperArguments(F, S, M, X) \
    F(uint32_t, keyboardType, FieldAttr::Assembly) \
    F(uint32_t, autocorrection, FieldAttr::Assembly) \
    F(uint32_t, multiline, FieldAttr::Assembly) \
    F(uint32_t, secure, FieldAttr::Assembly) \
    F(uint32_t, alert, FieldAttr::Assembly) \
    F(int32_t, characterLimit, FieldAttr::Assembly)
struct TouchScreenKeyboard_InternalConstructorHelperArguments
{
    VX_STRUCT(TouchScreenKeyboard_InternalConstructorHelperArguments, "VexalEngine", "TouchScreenKeyboard_InternalConstructorHelperArguments",
              "VexalEngine.CoreModule.dll", TypeAttr::NotPublic | TypeAttr::SequentialLayout)
};
static_assert(sizeof(TouchScreenKeyboard_InternalConstructorHelperArguments) == 24 &&
                  offsetof(TouchScreenKeyboard_InternalConstructorHelperArguments, characterLimit) == 20,
              "the native constructor reads six 32-bit words");
static_assert(sizeof(TouchScreenKeyboard_InternalConstructorHelperArguments) == sizeof(TouchScreenKeyboardArguments), "mirrors the native record");
} // namespace VexalEngine

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(TouchScreenKeyboard_InternalConstructorHelper,
                 "VexalEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper("
                 "VexalEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)",
                 void* (*)(TouchScreenKeyboardArguments*, ScriptingStringPtr, ScriptingStringPtr));
VX_MANAGED_ICALL(TouchScreenKeyboard_Internal_Destroy, "VexalEngine.TouchScreenKeyboard::Internal_Destroy(System.IntPtr)", void (*)(void*));
VX_MANAGED_ICALL(TouchScreenKeyboard_get_text, "VexalEngine.TouchScreenKeyboard::get_text()", ScriptingStringPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(TouchScreenKeyboard_set_text, "VexalEngine.TouchScreenKeyboard::set_text(System.String)", void (*)(ScriptingObjectPtr, ScriptingStringPtr));
VX_MANAGED_ICALL(TouchScreenKeyboard_set_hideInput, "VexalEngine.TouchScreenKeyboard::set_hideInput(System.Boolean)", void (*)(ScriptingBool));
VX_MANAGED_ICALL(TouchScreenKeyboard_get_active, "VexalEngine.TouchScreenKeyboard::get_active()", ScriptingBool (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(TouchScreenKeyboard_set_active, "VexalEngine.TouchScreenKeyboard::set_active(System.Boolean)", void (*)(ScriptingObjectPtr, ScriptingBool));
VX_MANAGED_ICALL(TouchScreenKeyboard_get_status, "VexalEngine.TouchScreenKeyboard::get_status()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(TouchScreenKeyboard_set_characterLimit, "VexalEngine.TouchScreenKeyboard::set_characterLimit(System.Int32)",
                 void (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(TouchScreenKeyboard_GetSelection, "VexalEngine.TouchScreenKeyboard::GetSelection(System.Int32&,System.Int32&)", void (*)(int32_t*, int32_t*));
VX_MANAGED_ICALL(TouchScreenKeyboard_SetSelection, "VexalEngine.TouchScreenKeyboard::SetSelection(System.Int32,System.Int32)", void (*)(int32_t, int32_t));
VX_MANAGED_ICALL(NotificationHelper_DestroyLocal, "VexalEngine.iOS.NotificationHelper::DestroyLocal(System.IntPtr)", void (*)(void*));
VX_MANAGED_ICALL(NotificationHelper_DestroyRemote, "VexalEngine.iOS.NotificationHelper::DestroyRemote(System.IntPtr)", void (*)(void*));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_TouchScreenKeyboard(F, S, M, X) \
    F(void*, m_Ptr, FieldAttr::Assembly) \
    F(bool, m_CanGetSelection, FieldAttr::Private) \
    F(bool, m_CanSetSelection, FieldAttr::Private) \
    M(".ctor", &TouchScreenKeyboard::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Open", &TouchScreenKeyboard::Open, MethodAttr::Public) \
    M("get_isSupported", &TouchScreenKeyboard::get_isSupported, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_text", &TouchScreenKeyboard::get_text, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_text", &TouchScreenKeyboard::set_text, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_hideInput", &TouchScreenKeyboard::set_hideInput, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_active", &TouchScreenKeyboard::get_active, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_active", &TouchScreenKeyboard::set_active, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_status", &TouchScreenKeyboard::get_status, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_characterLimit", &TouchScreenKeyboard::set_characterLimit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_canGetSelection", &TouchScreenKeyboard::get_canGetSelection, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_canSetSelection", &TouchScreenKeyboard::get_canSetSelection, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_selection", &TouchScreenKeyboard::get_selection, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_selection", &TouchScreenKeyboard::set_selection, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Destroy", &TouchScreenKeyboard::Destroy, MethodAttr::Private)
class TouchScreenKeyboard : public vexrt::Object
{
    VX_CLASS(TouchScreenKeyboard, vexrt::Object, "VexalEngine", "TouchScreenKeyboard", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)

    void Ctor(vexrt::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
              vexrt::String* textPlaceholder, int32_t characterLimit);
    static TouchScreenKeyboard* Open(vexrt::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline, bool secure,
                                     bool alert, vexrt::String* textPlaceholder, int32_t characterLimit);

    // The platforms whose players have an on-screen keyboard.
    static bool get_isSupported()
    {
        int32_t platform = Application::get_platform();
        return platform == 8 || platform == 11 || platform == 31 || platform == 32;
    }

    vexrt::String* get_text() { return FromScripting(icalls::TouchScreenKeyboard_get_text(this)); }
    void set_text(vexrt::String* value) { icalls::TouchScreenKeyboard_set_text(this, ToScripting(value)); }
    static void set_hideInput(bool value) { icalls::TouchScreenKeyboard_set_hideInput(value ? 1 : 0); }
    bool get_active() { return icalls::TouchScreenKeyboard_get_active(this) != 0; }
    void set_active(bool value) { icalls::TouchScreenKeyboard_set_active(this, value ? 1 : 0); }
    // 0 while shown, 1 done, 2 canceled, 3 lost focus.
    int32_t get_status() { return icalls::TouchScreenKeyboard_get_status(this); }
    void set_characterLimit(int32_t value) { icalls::TouchScreenKeyboard_set_characterLimit(this, value); }
    bool get_canGetSelection() const { return m_CanGetSelection; }
    bool get_canSetSelection() const { return m_CanSetSelection; }
    RangeInt get_selection()
    {
        RangeInt range{};
        icalls::TouchScreenKeyboard_GetSelection(&range.start, &range.length);
        return range;
    }
    void set_selection(RangeInt value);

    // Releases the native keyboard once; later calls and the finaliser find nothing to release.
    void Destroy()
    {
        if (m_Ptr)
        {
            icalls::TouchScreenKeyboard_Internal_Destroy(m_Ptr);
            m_Ptr = nullptr;
        }
    }
    void Finalize() override
    {
        FinalizeAfter(this, [this] { Destroy(); });
    }
};
} // namespace VexalEngine

namespace VexalEngine::iOS
{
// Only the release of the platform's notification object is present.
#define VX_MEMBERS_LocalNotification(F, S, M, X) F(void*, notificationWrapper, FieldAttr::Private)
class LocalNotification : public vexrt::Object
{
    VX_CLASS(LocalNotification, vexrt::Object, "VexalEngine.iOS", "LocalNotification", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Finalize() override
    {
        FinalizeAfter(this, [this] { icalls::NotificationHelper_DestroyLocal(notificationWrapper); });
    }
};

#define VX_MEMBERS_RemoteNotification(F, S, M, X) F(void*, notificationWrapper, FieldAttr::Private)
class RemoteNotification : public vexrt::Object
{
    VX_CLASS(RemoteNotification, vexrt::Object, "VexalEngine.iOS", "RemoteNotification", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Finalize() override
    {
        FinalizeAfter(this, [this] { icalls::NotificationHelper_DestroyRemote(notificationWrapper); });
    }
};
} // namespace VexalEngine::iOS
