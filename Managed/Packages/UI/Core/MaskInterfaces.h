// What masks ask of the graphics below them: a stencil mask that its state changed, a
// rectangular mask the clipping and culling of each.
#pragma once
#include "Managed/Engine/Rect.h"
#include "Managed/Packages/UI/Core/PackageNames.h"

namespace VexalEngine::UI
{
struct IMaskableTable
{
    void (*RecalculateMasking)(vexrt::Object* self);
};
#define VX_MEMBERS_IMaskable(F, S, M, X) M("RecalculateMasking", &IMaskable::RecalculateMasking, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
// The stencil state above changed: recompute the stencil material at the next material rebuild.
struct IMaskable
{
    using VTable = IMaskableTable;
    VX_INTERFACE(IMaskable, "VexalEngine.UI", "IMaskable", kUIImage)
    static void RecalculateMasking(vexrt::Object* self) { TableOf(self)->RecalculateMasking(self); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o) { static_cast<T*>(o)->RecalculateMasking(); }};
};

struct IClippableTable
{
    void (*RecalculateClipping)(vexrt::Object* self);
    void (*Cull)(vexrt::Object* self, Rect clipRect, bool validRect);
    void (*SetClipRect)(vexrt::Object* self, Rect value, bool validRect);
};
#define VX_MEMBERS_IClippable(F, S, M, X) \
    M("RecalculateClipping", &IClippable::RecalculateClipping, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("Cull", &IClippable::Cull, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("SetClipRect", &IClippable::SetClipRect, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
// What a rectangular mask clips: it finds its mask again, hides when outside, takes the rectangle.
struct IClippable
{
    using VTable = IClippableTable;
    VX_INTERFACE(IClippable, "VexalEngine.UI", "IClippable", kUIImage)
    static void RecalculateClipping(vexrt::Object* self) { TableOf(self)->RecalculateClipping(self); }
    static void Cull(vexrt::Object* self, Rect clipRect, bool validRect) { TableOf(self)->Cull(self, clipRect, validRect); }
    static void SetClipRect(vexrt::Object* self, Rect value, bool validRect) { TableOf(self)->SetClipRect(self, value, validRect); }
    template <class T>
    static constexpr VTable kTableFor = {
        [](vexrt::Object* o) { static_cast<T*>(o)->RecalculateClipping(); },
        [](vexrt::Object* o, Rect r, bool v) { static_cast<T*>(o)->Cull(r, v); },
        [](vexrt::Object* o, Rect r, bool v) { static_cast<T*>(o)->SetClipRect(r, v); },
    };
};

} // namespace VexalEngine::UI
