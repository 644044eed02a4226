// Rectangular clipping, recomputed once per frame between the layout and the graphic passes:
// the clippers registered here, and the common rectangle of nested rectangular masks.
#pragma once
#include "Managed/Engine/Rect.h"
#include "Managed/Packages/UI/Core/IndexedSet.h"
#include "Managed/Packages/UI/Core/PackageNames.h"

namespace VexalEngine::UI
{

struct IClipperTable
{
    void (*PerformClipping)(vexrt::Object* self);
};
#define VX_MEMBERS_IClipper(F, S, M, X) M("PerformClipping", &IClipper::PerformClipping, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct IClipper
{
    using VTable = IClipperTable;
    VX_INTERFACE(IClipper, "VexalEngine.UI", "IClipper", kUIImage)
    static void PerformClipping(vexrt::Object* self) { TableOf(self)->PerformClipping(self); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o) { static_cast<T*>(o)->PerformClipping(); }};
};

using ClipperSet = IndexedSet<vexrt::Object*>; // of IClipper

#define VX_MEMBERS_ClipperRegistry(F, S, M, X) \
    S(ClipperRegistry*, s_Instance, FieldAttr::Private) \
    F(ClipperSet*, m_Clippers, FieldAttr::Family | FieldAttr::InitOnly) \
    M("get_instance", &ClipperRegistry::get_instance, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Cull", &ClipperRegistry::Cull, MethodAttr::Public) \
    M("Register", &ClipperRegistry::Register, MethodAttr::Public) \
    M("Unregister", &ClipperRegistry::Unregister, MethodAttr::Public)
class ClipperRegistry : public vexrt::Object
{
    VX_CLASS(ClipperRegistry, vexrt::Object, "VexalEngine.UI", "ClipperRegistry", kUIImage, TypeAttr::Public)

    static ClipperRegistry* get_instance();
    // Every clipper in set order; after a removal that is no longer the order of registration.
    void Cull();
    static void Register(vexrt::Object* clipper);
    static void Unregister(vexrt::Object* clipper) { get_instance()->m_Clippers->Remove(clipper); }
};

#define VX_MEMBERS_Clipping(F, S, M, X) M("RectIntersect", &Clipping::RectIntersect, MethodAttr::Private)
class Clipping : public vexrt::Object
{
    VX_CLASS(Clipping, vexrt::Object, "VexalEngine.UI", "Clipping", kUIImage, TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)

    // The common rectangle of the masks' canvas rectangles, in their space; the all-zero
    // rectangle and validRect false when there is none of positive size.
    template <class RectangularMask>
    static Rect FindCullAndClipWorldRect(vexrt::List<RectangularMask*>* rectMaskParents, bool& validRect)
    {
        if (rectMaskParents->get_Count() == 0)
        {
            validRect = false;
            return Rect{};
        }
        Rect compoundRect = vexrt::Ref(rectMaskParents->get_Item(0))->get_canvasRect();
        for (int32_t i = 0; i < rectMaskParents->get_Count(); ++i)
            compoundRect = RectIntersect(compoundRect, vexrt::Ref(rectMaskParents->get_Item(i))->get_canvasRect());
        return Bounded(compoundRect, validRect);
    }
    // Touching rectangles give one of zero width or height; disjoint ones the all-zero rectangle.
    static Rect RectIntersect(Rect a, Rect b);

private:
    static Rect Bounded(Rect compound, bool& validRect);
};
} // namespace VexalEngine::UI
