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
#define VX_MEMBERS_Rect(F, S, M, X) \
    F(float, x, FieldAttr::Private) \
    F(float, y, FieldAttr::Private) \
    F(float, width, FieldAttr::Private) \
    F(float, height, FieldAttr::Private) \
    M(".ctor", static_cast<void (Rect::*)(float, float, float, float)>(&Rect::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (Rect::*)(Vector2, Vector2)>(&Rect::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (Rect::*)(Rect)>(&Rect::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_zero", &Rect::get_zero, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_x", &Rect::get_x, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_x", &Rect::set_x, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_y", &Rect::get_y, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_y", &Rect::set_y, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_position", &Rect::get_position, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_position", &Rect::set_position, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_center", &Rect::get_center, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_min", &Rect::get_min, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_max", &Rect::get_max, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_width", &Rect::get_width, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_width", &Rect::set_width, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_height", &Rect::get_height, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_height", &Rect::set_height, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_size", &Rect::get_size, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_xMin", &Rect::get_xMin, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_xMin", &Rect::set_xMin, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_yMin", &Rect::get_yMin, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_yMin", &Rect::set_yMin, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_xMax", &Rect::get_xMax, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_xMax", &Rect::set_xMax, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_yMax", &Rect::get_yMax, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_yMax", &Rect::set_yMax, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Contains", static_cast<bool (Rect::*)(Vector2) const>(&Rect::Contains), MethodAttr::Public) \
    M("Contains", static_cast<bool (Rect::*)(Vector3) const>(&Rect::Contains), MethodAttr::Public) \
    M("OrderMinMax", &Rect::OrderMinMax, MethodAttr::Private) \
    M("Overlaps", static_cast<bool (Rect::*)(Rect) const>(&Rect::Overlaps), MethodAttr::Public) \
    M("Overlaps", static_cast<bool (Rect::*)(Rect, bool) const>(&Rect::Overlaps), MethodAttr::Public) \
    M("op_Equality", &Rect::op_Equality, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Inequality", &Rect::op_Inequality, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetHashCode", &Rect::GetHashCode, MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (Rect::*)(vexrt::Object*) const>(&Rect::Equals), MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (Rect::*)(Rect) const>(&Rect::Equals), MethodAttr::Public) \
    M("ToString", &Rect::ToString, MethodAttr::Public | MethodAttr::Virtual)
struct Rect
{
    VX_STRUCT(Rect, "VexalEngine", "Rect", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)
    void Ctor(float inX, float inY, float inWidth, float inHeight)
    {
        x = inX;
        y = inY;
        width = inWidth;
        height = inHeight;
    }
    void Ctor(Vector2 position, Vector2 size) { Ctor(position.x, position.y, size.x, size.y); }
    void Ctor(Rect source) { *this = source; }
    static Rect Make(float inX, float inY, float inWidth, float inHeight) { return {inX, inY, inWidth, inHeight}; }

    static Rect get_zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    float get_x() const { return x; }
    void set_x(float value) { x = value; }
    float get_y() const { return y; }
    void set_y(float value) { y = value; }
    float get_width() const { return width; }
    void set_width(float value) { width = value; }
    float get_height() const { return height; }
    void set_height(float value) { height = value; }
    Vector2 get_position() const { return {x, y}; }
    void set_position(Vector2 value)
    {
        x = value.x;
        y = value.y;
    }
    Vector2 get_size() const { return {width, height}; }
    Vector2 get_center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    Vector2 get_min() const { return {get_xMin(), get_yMin()}; }
    Vector2 get_max() const { return {get_xMax(), get_yMax()}; }
    float get_xMin() const { return x; }
    float get_yMin() const { return y; }
    float get_xMax() const { return width + x; }
    float get_yMax() const { return height + y; }
    // The opposite edge stays where it was.
    void set_xMin(float value)
    {
        float xMax = get_xMax();
        x = value;
        width = xMax - x;
    }
    void set_yMin(float value)
    {
        float yMax = get_yMax();
        y = value;
        height = yMax - y;
    }
    void set_xMax(float value) { width = value - x; }
    void set_yMax(float value) { height = value - y; }

    // Half-open: the far edges are outside, and a negative size contains nothing.
    bool Contains(Vector2 point) const
    {
        return point.x >= get_xMin() && point.x < get_xMax() && point.y >= get_yMin() && point.y < get_yMax();
    }
    bool Contains(Vector3 point) const { return Contains(Vector2{point.x, point.y}); }
    // Mirrors a rectangle of negative width or height into its positive equivalent.
    static Rect OrderMinMax(Rect rect);
    // Strict on every edge: rectangles that only touch do not overlap.
    bool Overlaps(Rect other) const
    {
        return other.get_xMax() > get_xMin() && other.get_xMin() < get_xMax() && other.get_yMax() > get_yMin() && other.get_yMin() < get_yMax();
    }
    bool Overlaps(Rect other, bool allowInverse) const
    {
        if (!allowInverse)
            return Overlaps(other);
        return OrderMinMax(*this).Overlaps(OrderMinMax(other));
    }

    // Plain float comparison (a NaN field makes rectangles unequal); Equals treats NaNs as equal.
    static bool op_Equality(Rect a, Rect b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }
    static bool op_Inequality(Rect a, Rect b) { return !op_Equality(a, b); }
    bool Equals(vexrt::Object* other) const;
    bool Equals(Rect o) const
    {
        return Vector3::Same(x, o.x) && Vector3::Same(y, o.y) && Vector3::Same(width, o.width) && Vector3::Same(height, o.height);
    }
    int32_t GetHashCode() const { return FloatHash(x) ^ HashShiftLeft(FloatHash(width), 2) ^ (FloatHash(y) >> 2) ^ (FloatHash(height) >> 1); }
    vexrt::String* ToString() const;
};
static_assert(sizeof(Rect) == 16, "four packed floats");

#define VX_MEMBERS_RectOffset(F, S, M, X) \
    F(void*, nativePtr, FieldAttr::Assembly) \
    F(vexrt::Object*, sourceStyle, FieldAttr::Private | FieldAttr::InitOnly) \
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
    void Ctor() { nativePtr = icalls::RectOffset_InternalCreate(); }
    void Ctor(int32_t left, int32_t right, int32_t top, int32_t bottom)
    {
        Ctor();
        set_left(left);
        set_right(right);
        set_top(top);
        set_bottom(bottom);
    }
    // Wraps a record a style owns; such an offset never frees it.
    void Ctor(vexrt::Object* style, void* source)
    {
        sourceStyle = style;
        nativePtr = source;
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
        if (nativePtr)
        {
            icalls::RectOffset_InternalDestroy(nativePtr);
            nativePtr = nullptr;
        }
    }
    void Finalize() override
    {
        if (!sourceStyle)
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
