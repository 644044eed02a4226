// Axis-aligned 2D rectangles with their edge and containment arithmetic, rectangle offsets
// (inner and outer spacing held in a native record) and integer ranges.
#pragma once
#include <cstdint>
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/ValueTypes.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(RectOffset_InternalCreate, "VexalEngine.RectOffset::InternalCreate()", void* (*)());
VX_MANAGED_ICALL(RectOffset_InternalDestroy, "VexalEngine.RectOffset::InternalDestroy(System.IntPtr)", void (*)(void*));
VX_MANAGED_ICALL(RectOffset_get_left, "VexalEngine.RectOffset::get_left()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(RectOffset_set_left, "VexalEngine.RectOffset::set_left(System.Int32)", void (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(RectOffset_get_right, "VexalEngine.RectOffset::get_right()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(RectOffset_set_right, "VexalEngine.RectOffset::set_right(System.Int32)", void (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(RectOffset_get_top, "VexalEngine.RectOffset::get_top()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(RectOffset_set_top, "VexalEngine.RectOffset::set_top(System.Int32)", void (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(RectOffset_get_bottom, "VexalEngine.RectOffset::get_bottom()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(RectOffset_set_bottom, "VexalEngine.RectOffset::set_bottom(System.Int32)", void (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(RectOffset_get_horizontal, "VexalEngine.RectOffset::get_horizontal()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(RectOffset_get_vertical, "VexalEngine.RectOffset::get_vertical()", int32_t (*)(ScriptingObjectPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_RectOffset(F, S, M, X) \
    F(void*, m_Ptr, FieldAttr::Assembly) \
    F(vexrt::Object*, m_SourceStyle, FieldAttr::Private | FieldAttr::InitOnly) \
    M(".ctor", static_cast<void (RectOffset::*)()>(&RectOffset::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (RectOffset::*)(int32_t, int32_t, int32_t, int32_t)>(&RectOffset::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (RectOffset::*)(vexrt::Object*, void*)>(&RectOffset::Ctor), MethodAttr::Private | MethodAttr::RTSpecialName) \
    M("get_left", &RectOffset::get_left, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_left", &RectOffset::set_left, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_right", &RectOffset::get_right, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_right", &RectOffset::set_right, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_top", &RectOffset::get_top, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_top", &RectOffset::set_top, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_bottom", &RectOffset::get_bottom, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_bottom", &RectOffset::set_bottom, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_horizontal", &RectOffset::get_horizontal, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_vertical", &RectOffset::get_vertical, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Destroy", &RectOffset::Destroy, MethodAttr::Private) \
    M("ToString", &RectOffset::ToString, MethodAttr::Public | MethodAttr::Virtual)
class RectOffset : public vexrt::Object
{
    VX_CLASS(RectOffset, vexrt::Object, "VexalEngine", "RectOffset", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { m_Ptr = icalls::RectOffset_InternalCreate(); }
    void Ctor(int32_t left, int32_t right, int32_t top, int32_t bottom)
    {
        Ctor();
        set_left(left);
        set_right(right);
        set_top(top);
        set_bottom(bottom);
    }
    // Wraps a record a style owns; such an offset never frees it.
    void Ctor(vexrt::Object* sourceStyle, void* source)
    {
        m_SourceStyle = sourceStyle;
        m_Ptr = source;
    }
    int32_t get_left() { return icalls::RectOffset_get_left(this); }
    void set_left(int32_t value) { icalls::RectOffset_set_left(this, value); }
    int32_t get_right() { return icalls::RectOffset_get_right(this); }
    void set_right(int32_t value) { icalls::RectOffset_set_right(this, value); }
    int32_t get_top() { return icalls::RectOffset_get_top(this); }
    void set_top(int32_t value) { icalls::RectOffset_set_top(this, value); }
    int32_t get_bottom() { return icalls::RectOffset_get_bottom(this); }
    void set_bottom(int32_t value) { icalls::RectOffset_set_bottom(this, value); }
    int32_t get_horizontal() { return icalls::RectOffset_get_horizontal(this); }
    int32_t get_vertical() { return icalls::RectOffset_get_vertical(this); }
    void Destroy()
    {
        if (m_Ptr)
        {
            icalls::RectOffset_InternalDestroy(m_Ptr);
            m_Ptr = nullptr;
        }
    }
    void Finalize() override
    {
        if (!m_SourceStyle)
            Destroy();
    }
    vexrt::String* ToString() override;
};

#define VX_MEMBERS_RangeInt(F, S, M, X) \
    F(int32_t, start, FieldAttr::Public) \
    F(int32_t, length, FieldAttr::Public) \
    M(".ctor", &RangeInt::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_end", &RangeInt::get_end, MethodAttr::Public | MethodAttr::SpecialName)
struct RangeInt
{
    VX_STRUCT(RangeInt, "VexalEngine", "RangeInt", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor(int32_t inStart, int32_t inLength)
    {
        start = inStart;
        length = inLength;
    }
    // Wraps as the 32-bit add does, instead of overflowing into undefined behaviour.
    int32_t get_end() const { return int32_t(uint32_t(start) + uint32_t(length)); }
};
static_assert(sizeof(RangeInt) == 8, "two 32-bit integers");

} // namespace VexalEngine
