// Layout groups size and place the child rect transforms of their own: the common base, the
// linear group with its horizontal variant, and the grid.
#pragma once
#include "Managed/Engine/DrivenRectTransformTracker.h"
#include "Managed/Engine/Rect.h"
#include "Managed/Engine/TextAnchor.h"
#include "Managed/Packages/UI/Layout/LayoutElement.h"

namespace VexalEngine::UI
{
using RectTransformList = vexrt::List<RectTransform*>;

#define VX_MEMBERS_LayoutGroup(F, S, M, X) \
    F(RectOffset*, m_Padding, FieldAttr::Family) \
    F(TextAnchor, m_ChildAlignment, FieldAttr::Family) \
    F(RectTransform*, m_Rect, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(DrivenRectTransformTracker, m_Tracker, FieldAttr::Family) \
    F(Vector2, m_TotalMinSize, FieldAttr::Private) \
    F(Vector2, m_TotalPreferredSize, FieldAttr::Private) \
    F(Vector2, m_TotalFlexibleSize, FieldAttr::Private) \
    F(RectTransformList*, m_RectChildren, FieldAttr::Private | FieldAttr::NotSerialized) \
    M(".ctor", &LayoutGroup::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_padding", &LayoutGroup::get_padding, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_padding", &LayoutGroup::set_padding, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_childAlignment", &LayoutGroup::get_childAlignment, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_childAlignment", &LayoutGroup::set_childAlignment, MethodAttr::Public | MethodAttr::SpecialName) \
    M("CalculateLayoutInputHorizontal", &LayoutGroup::CalculateLayoutInputHorizontal, MethodAttr::Public | MethodAttr::Virtual) \
    M("CalculateLayoutInputVertical", &LayoutGroup::CalculateLayoutInputVertical, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("SetLayoutHorizontal", &LayoutGroup::SetLayoutHorizontal, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("SetLayoutVertical", &LayoutGroup::SetLayoutVertical, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("OnTransformChildrenChanged", &LayoutGroup::OnTransformChildrenChanged, EventSystems::kHandler) \
    M("SetDirty", &LayoutGroup::SetDirty, kProtected) \
    X(vexrt::Implements<ILayoutElement>) \
    X(vexrt::Implements<ILayoutController>) \
    X(vexrt::Implements<ILayoutGroup>)
class LayoutGroup : public EventSystems::UIBehaviour
{
    VX_CLASS(LayoutGroup, EventSystems::UIBehaviour, "VexalEngine.UI", "LayoutGroup", kUIImage, TypeAttr::Public | TypeAttr::Abstract)
    void Ctor();

    RectOffset* get_padding() { return m_Padding; }
    void set_padding(RectOffset* value);
    TextAnchor get_childAlignment() { return m_ChildAlignment; }
    void set_childAlignment(TextAnchor value) { SetProperty(m_ChildAlignment, value); }

    RectTransformList* get_rectChildren() { return m_RectChildren; }
    // The base calculation, run first by every group: which children take part.
    virtual void CalculateLayoutInputHorizontal();
    virtual void CalculateLayoutInputVertical() = 0;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;

    float get_minWidth() { return GetTotalMinSize(0); }
    float get_preferredWidth() { return GetTotalPreferredSize(0); }
    float get_flexibleWidth() { return GetTotalFlexibleSize(0); }
    float get_minHeight() { return GetTotalMinSize(1); }
    float get_preferredHeight() { return GetTotalPreferredSize(1); }
    float get_flexibleHeight() { return GetTotalFlexibleSize(1); }
    int32_t get_layoutPriority() { return 0; }

    float GetTotalMinSize(int32_t axis) { return m_TotalMinSize.get_Item(axis); }
    float GetTotalPreferredSize(int32_t axis) { return m_TotalPreferredSize.get_Item(axis); }
    float GetTotalFlexibleSize(int32_t axis) { return m_TotalFlexibleSize.get_Item(axis); }
    // Where the children start on the axis: the padding, then the alignment's share of the
    // surplus (which may be negative).
    float GetStartOffset(int32_t axis, float requiredSpaceWithoutPadding);
    float GetAlignmentOnAxis(int32_t axis);
    void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int32_t axis);
    // Positions are insets from the parent's left (axis 0) or top (axis 1) edge.
    void SetChildAlongAxis(RectTransform* rect, int32_t axis, float pos);
    // Every child of a row goes through here, twice a rebuild.
    void SetChildAlongAxis(RectTransform* rect, int32_t axis, float pos, float size)
    {
        if (!rect)
            return;
        m_Tracker.Add(this, rect,
                      DrivenTransformProperties::Anchors | (axis == 0 ? DrivenTransformProperties::AnchoredPositionX | DrivenTransformProperties::SizeDeltaX
                                                                      : DrivenTransformProperties::AnchoredPositionY | DrivenTransformProperties::SizeDeltaY));
        rect->SetInsetAndSizeFromParentEdge(axis == 0 ? RectTransform::Edge::Left : RectTransform::Edge::Top, pos, size);
    }
    bool isRootLayoutGroup();

    void OnEnable() override;
    void OnDisable() override;
    void OnDidApplyAnimationProperties() override { SetDirty(); }
    void OnRectTransformDimensionsChange() override;
    void OnTransformChildrenChanged() { SetDirty(); }
    void SetDirty();

protected:
    RectTransform* rectTransform();
    // Whether collecting the children also reads their elements' sizes for later use.
    virtual bool KeepsChildSizes() { return false; }
    template <class T>
    void SetProperty(T& currentValue, T newValue)
    {
        if (SetStruct(currentValue, newValue))
            SetDirty();
    }
    static vexrt::Coroutine DelayedSetDirty(RectTransform* rectTransform);
};

#define VX_MEMBERS_HorizontalOrVerticalLayoutGroup(F, S, M, X) \
    F(float, m_Spacing, FieldAttr::Family) \
    F(bool, m_ChildForceExpandWidth, FieldAttr::Family) \
    F(bool, m_ChildForceExpandHeight, FieldAttr::Family) \
    F(bool, m_ChildControlWidth, FieldAttr::Family) \
    F(bool, m_ChildControlHeight, FieldAttr::Family) \
    M(".ctor", &HorizontalOrVerticalLayoutGroup::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_spacing", &HorizontalOrVerticalLayoutGroup::get_spacing, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_spacing", &HorizontalOrVerticalLayoutGroup::set_spacing, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_childForceExpandWidth", &HorizontalOrVerticalLayoutGroup::get_childForceExpandWidth, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_childForceExpandWidth", &HorizontalOrVerticalLayoutGroup::set_childForceExpandWidth, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_childForceExpandHeight", &HorizontalOrVerticalLayoutGroup::get_childForceExpandHeight, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_childForceExpandHeight", &HorizontalOrVerticalLayoutGroup::set_childForceExpandHeight, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_childControlWidth", &HorizontalOrVerticalLayoutGroup::get_childControlWidth, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_childControlWidth", &HorizontalOrVerticalLayoutGroup::set_childControlWidth, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_childControlHeight", &HorizontalOrVerticalLayoutGroup::get_childControlHeight, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_childControlHeight", &HorizontalOrVerticalLayoutGroup::set_childControlHeight, MethodAttr::Public | MethodAttr::SpecialName) \
    M("CalcAlongAxis", &HorizontalOrVerticalLayoutGroup::CalcAlongAxis, kProtected) \
    M("SetChildrenAlongAxis", &HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis, kProtected)
class HorizontalOrVerticalLayoutGroup : public LayoutGroup
{
    VX_CLASS(HorizontalOrVerticalLayoutGroup, LayoutGroup, "VexalEngine.UI", "HorizontalOrVerticalLayoutGroup", kUIImage, TypeAttr::Public | TypeAttr::Abstract)
    void Ctor();

    float get_spacing() { return m_Spacing; }
    void set_spacing(float value) { SetProperty(m_Spacing, value); }
    bool get_childForceExpandWidth() { return m_ChildForceExpandWidth; }
    void set_childForceExpandWidth(bool value) { SetProperty(m_ChildForceExpandWidth, value); }
    bool get_childForceExpandHeight() { return m_ChildForceExpandHeight; }
    void set_childForceExpandHeight(bool value) { SetProperty(m_ChildForceExpandHeight, value); }
    bool get_childControlWidth() { return m_ChildControlWidth; }
    void set_childControlWidth(bool value) { SetProperty(m_ChildControlWidth, value); }
    bool get_childControlHeight() { return m_ChildControlHeight; }
    void set_childControlHeight(bool value) { SetProperty(m_ChildControlHeight, value); }

    // The totals of one axis: summed along the group's direction, the largest across it.
    void CalcAlongAxis(int32_t axis, bool isVertical);
    void SetChildrenAlongAxis(int32_t axis, bool isVertical);

    struct ChildSizes
    {
        float min, preferred, flexible;
        bool fromFields; // read from layout elements' fields alone, with no user code run
    };

private:
    static ChildSizes GetChildSizes(RectTransform* child, int32_t axis, bool controlSize, bool childForceExpand);
    // GetChildSizes of rectChildren[i], from the fields kept when the children were collected
    // where they still hold at the date given (FieldSizesDate, read by the caller).
    static ChildSizes SizesOf(const void* keptRow, uint32_t date, int32_t i, RectTransform* child, int32_t axis, bool controlSize, bool childForceExpand);
    bool KeepsChildSizes() override { return true; }
};

#define VX_MEMBERS_HorizontalLayoutGroup(F, S, M, X) \
    M(".ctor", &HorizontalLayoutGroup::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("CalculateLayoutInputHorizontal", &HorizontalLayoutGroup::CalculateLayoutInputHorizontal, MethodAttr::Public | MethodAttr::Virtual) \
    M("CalculateLayoutInputVertical", &HorizontalLayoutGroup::CalculateLayoutInputVertical, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetLayoutHorizontal", &HorizontalLayoutGroup::SetLayoutHorizontal, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetLayoutVertical", &HorizontalLayoutGroup::SetLayoutVertical, MethodAttr::Public | MethodAttr::Virtual)
class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup
{
    VX_CLASS(HorizontalLayoutGroup, HorizontalOrVerticalLayoutGroup, "VexalEngine.UI", "HorizontalLayoutGroup", kUIImage, TypeAttr::Public)
    void Ctor() { HorizontalOrVerticalLayoutGroup::Ctor(); }
    void CalculateLayoutInputHorizontal() override
    {
        LayoutGroup::CalculateLayoutInputHorizontal();
        CalcAlongAxis(0, false);
    }
    void CalculateLayoutInputVertical() override { CalcAlongAxis(1, false); }
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, false); }
    void SetLayoutVertical() override { SetChildrenAlongAxis(1, false); }
};

#define VX_MEMBERS_VerticalLayoutGroup(F, S, M, X) \
    M(".ctor", &VerticalLayoutGroup::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("CalculateLayoutInputHorizontal", &VerticalLayoutGroup::CalculateLayoutInputHorizontal, MethodAttr::Public | MethodAttr::Virtual) \
    M("CalculateLayoutInputVertical", &VerticalLayoutGroup::CalculateLayoutInputVertical, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetLayoutHorizontal", &VerticalLayoutGroup::SetLayoutHorizontal, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetLayoutVertical", &VerticalLayoutGroup::SetLayoutVertical, MethodAttr::Public | MethodAttr::Virtual)
// The linear group stacking its children top to bottom.
class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup
{
    VX_CLASS(VerticalLayoutGroup, HorizontalOrVerticalLayoutGroup, "VexalEngine.UI", "VerticalLayoutGroup", kUIImage, TypeAttr::Public)
    void Ctor() { HorizontalOrVerticalLayoutGroup::Ctor(); }
    void CalculateLayoutInputHorizontal() override
    {
        LayoutGroup::CalculateLayoutInputHorizontal();
        CalcAlongAxis(0, true);
    }
    void CalculateLayoutInputVertical() override { CalcAlongAxis(1, true); }
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, true); }
    void SetLayoutVertical() override { SetChildrenAlongAxis(1, true); }
};

#define VX_VALUES_GridCorner(V) V(UpperLeft, 0) V(UpperRight, 1) V(LowerLeft, 2) V(LowerRight, 3)
VX_ENUM(GridCorner, int32_t, "VexalEngine.UI", "Corner", kUIImage)
#define VX_VALUES_GridAxis(V) V(Horizontal, 0) V(Vertical, 1)
VX_ENUM(GridAxis, int32_t, "VexalEngine.UI", "Axis", kUIImage)
#define VX_VALUES_GridConstraint(V) V(Flexible, 0) V(FixedColumnCount, 1) V(FixedRowCount, 2)
VX_ENUM(GridConstraint, int32_t, "VexalEngine.UI", "Constraint", kUIImage)

#define VX_MEMBERS_GridLayoutGroup(F, S, M, X) \
    F(GridCorner, m_StartCorner, FieldAttr::Family) \
    F(GridAxis, m_StartAxis, FieldAttr::Family) \
    F(Vector2, m_CellSize, FieldAttr::Family) \
    F(Vector2, m_Spacing, FieldAttr::Family) \
    F(GridConstraint, m_Constraint, FieldAttr::Family) \
    F(int32_t, m_ConstraintCount, FieldAttr::Family) \
    M(".ctor", &GridLayoutGroup::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_startCorner", &GridLayoutGroup::get_startCorner, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_startCorner", &GridLayoutGroup::set_startCorner, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_startAxis", &GridLayoutGroup::get_startAxis, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_startAxis", &GridLayoutGroup::set_startAxis, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_cellSize", &GridLayoutGroup::get_cellSize, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_cellSize", &GridLayoutGroup::set_cellSize, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_spacing", &GridLayoutGroup::get_spacing, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_spacing", &GridLayoutGroup::set_spacing, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_constraint", &GridLayoutGroup::get_constraint, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_constraint", &GridLayoutGroup::set_constraint, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_constraintCount", &GridLayoutGroup::get_constraintCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_constraintCount", &GridLayoutGroup::set_constraintCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("CalculateLayoutInputHorizontal", &GridLayoutGroup::CalculateLayoutInputHorizontal, MethodAttr::Public | MethodAttr::Virtual) \
    M("CalculateLayoutInputVertical", &GridLayoutGroup::CalculateLayoutInputVertical, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetLayoutHorizontal", &GridLayoutGroup::SetLayoutHorizontal, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetLayoutVertical", &GridLayoutGroup::SetLayoutVertical, MethodAttr::Public | MethodAttr::Virtual)
class GridLayoutGroup : public LayoutGroup
{
    VX_CLASS(GridLayoutGroup, LayoutGroup, "VexalEngine.UI", "GridLayoutGroup", kUIImage, TypeAttr::Public)
    using Corner = GridCorner;
    using Axis = GridAxis;
    using Constraint = GridConstraint;
    void Ctor();

    Corner get_startCorner() { return m_StartCorner; }
    void set_startCorner(Corner value) { SetProperty(m_StartCorner, value); }
    Axis get_startAxis() { return m_StartAxis; }
    void set_startAxis(Axis value) { SetProperty(m_StartAxis, value); }
    Vector2 get_cellSize() { return m_CellSize; }
    void set_cellSize(Vector2 value) { SetVector(m_CellSize, value); }
    Vector2 get_spacing() { return m_Spacing; }
    void set_spacing(Vector2 value) { SetVector(m_Spacing, value); }
    Constraint get_constraint() { return m_Constraint; }
    void set_constraint(Constraint value) { SetProperty(m_Constraint, value); }
    int32_t get_constraintCount() { return m_ConstraintCount; }
    void set_constraintCount(int32_t value) { SetProperty(m_ConstraintCount, value < 1 ? 1 : value); }

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override { SetCellsAlongAxis(0); }
    void SetLayoutVertical() override { SetCellsAlongAxis(1); }

private:
    void SetVector(Vector2& current, Vector2 value)
    {
        if (current.Equals(value))
            return;
        current = value;
        SetDirty();
    }
    void SetCellsAlongAxis(int32_t axis);
    // Cells that fit along the axis of the given length; at least 1.
    int32_t FlexibleCellCount(float length, float padding, float cell, float space);
};
} // namespace VexalEngine::UI
