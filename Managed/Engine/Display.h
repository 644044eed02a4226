// The pointer's visibility and lock, and the physical displays as the engine lists them.
#pragma once
#include <cmath>
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/ValueTypes.h"

namespace VexalEngine
{
#define VX_MEMBERS_Cursor(F, S, M, X) \
    M("set_visible", &Cursor::set_visible, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_lockState", &Cursor::get_lockState, MethodAttr::Public | MethodAttr::SpecialName)
class Cursor : public vexrt::Object
{
    VX_CLASS(Cursor, vexrt::Object, "VexalEngine", "Cursor", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static void set_visible(bool value) { icalls::Cursor_set_visible(value ? 1 : 0); }
    static int32_t get_lockState() { return icalls::Cursor_get_lockState(); }
};

class Display;
using DisplaysUpdatedDelegate = vexrt::Action<>;
using DisplayArray = vexrt::ArrayOf<Display*>;

#define VX_MEMBERS_Display(F, S, M, X) \
    F(void*, nativeDisplay, FieldAttr::Assembly) \
    S(DisplayArray*, displays, FieldAttr::Public) \
    S(Display*, mainDisplay, FieldAttr::Private) \
    S(DisplaysUpdatedDelegate*, displaysUpdatedHandlers, FieldAttr::Private) \
    M(".ctor", &Display::Ctor, MethodAttr::Private | MethodAttr::RTSpecialName) \
    M(".ctor", &Display::CtorWithHandle, MethodAttr::Private | MethodAttr::RTSpecialName) \
    M("get_renderingWidth", &Display::get_renderingWidth, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_renderingHeight", &Display::get_renderingHeight, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_systemWidth", &Display::get_systemWidth, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_systemHeight", &Display::get_systemHeight, MethodAttr::Public | MethodAttr::SpecialName) \
    M("RelativeMouseAt", &Display::RelativeMouseAt, MethodAttr::Public) \
    M("RecreateDisplayList", &Display::RecreateDisplayList, MethodAttr::Private) \
    M("FireDisplaysUpdated", &Display::FireDisplaysUpdated, MethodAttr::Private)
class Display : public vexrt::Object
{
    VX_CLASS(Display, vexrt::Object, "VexalEngine", "Display", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor() { nativeDisplay = nullptr; }
    void CtorWithHandle(void* handle) { nativeDisplay = handle; }
    static Display* Make(void* handle)
    {
        Display* d = vexrt::New<Display>();
        d->CtorWithHandle(handle);
        return d;
    }
    int32_t get_renderingWidth() { return Extent(icalls::Display_GetRenderingExtImpl, 0); }
    int32_t get_renderingHeight() { return Extent(icalls::Display_GetRenderingExtImpl, 1); }
    int32_t get_systemWidth() { return Extent(icalls::Display_GetSystemExtImpl, 0); }
    int32_t get_systemHeight() { return Extent(icalls::Display_GetSystemExtImpl, 1); }

    // Truncates toward zero; NaN and out-of-range coordinates saturate instead of being undefined.
    static int32_t ToInt(float v)
    {
        if (v != v)
            return 0;
        if (v >= 2147483648.0f)
            return INT32_MAX;
        if (v < -2147483648.0f)
            return INT32_MIN;
        return int32_t(v);
    }
    static Vector3 RelativeMouseAt(Vector3 p)
    {
        int32_t rx = 0, ry = 0;
        int32_t index = icalls::Display_RelativeMouseAtImpl(ToInt(p.x), ToInt(p.y), &rx, &ry);
        return {float(rx), float(ry), float(index)};
    }

    // The list before the engine first rebuilds it: one display without a handle.
    static DisplayArray* GetDisplays()
    {
        if (!displays)
        {
            DisplayArray* initial = DisplayArray::New(1);
            initial->Elements()[0] = Make(nullptr);
            mainDisplay = initial->Elements()[0];
            displays = initial;
        }
        return displays;
    }
    static Display* get_main()
    {
        GetDisplays();
        return mainDisplay;
    }
    static void RecreateDisplayList(vexrt::ArrayOf<void*>* handles)
    {
        if (!handles)
            vexrt::Raise<vexrt::NullReferenceException>(nullptr);
        if (handles->Length() == 0)
            return;
        DisplayArray* rebuilt = DisplayArray::New(int32_t(handles->Length()));
        for (uint32_t i = 0; i < handles->Length(); ++i)
            rebuilt->Elements()[i] = Make(handles->Elements()[i]);
        displays = rebuilt;
        mainDisplay = rebuilt->Elements()[0];
    }
    static void FireDisplaysUpdated()
    {
        if (DisplaysUpdatedDelegate* handlers = displaysUpdatedHandlers)
            handlers->Invoke();
    }

private:
    int32_t Extent(vexrt::InternalCall<void (*)(void*, int32_t*, int32_t*)>& call, int which)
    {
        int32_t w = 0, h = 0;
        call(nativeDisplay, &w, &h);
        return which == 0 ? w : h;
    }
};

} // namespace VexalEngine
