#include "Managed/Packages/UI/Layout/LayoutGroup.h"
#include <algorithm>
#include <cmath>
#include <climits>
#include "Managed/Packages/UI/Layout/LayoutRebuilder.h"
#include "Managed/Packages/UI/Layout/LayoutSearch.h"
#include "Managed/Packages/UI/Layout/LayoutUtility.h"
#include "Runtime/BaseClasses/MessageEpoch.h"
#include "Runtime/Math/IntegerConversion.h"

namespace VexalEngine::UI
{
namespace
{
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
// Lower bound first, as the engine's clamp does.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// A NaN or huge quotient saturates instead of being an undefined conversion.
int32_t FloorToInt(float v) { return TruncateToInt32(std::floor(double(v))); }
int32_t CeilToInt(float v) { return TruncateToInt32(std::ceil(double(v))); }
constexpr DrivenTransformProperties kAnchors = DrivenTransformProperties::Anchors;

// Everything sizes read from layout elements' fields depend on: the objects' components, the
// activity of behaviours and game objects, the transforms' children, the elements' stored
// values, and whatever a message handler may have changed. Each only moves forwards, so the
// sum moves when any does.
uint32_t FieldSizesDate() { return LayoutAnswers::DateNow() + GetMessageEpoch() + gLayoutElementValuesEpoch.Get(); }

// What a group's children's layout elements give on both axes, read from their fields once
// when the group collects its children, for its calculations and placements to use while the
// date stands; date 0: none kept.
struct ChildFields
{
    LayoutUtility::Sizes axes[2];
    bool kept; // every element of the child is exactly a LayoutElement
};
struct RowFields
{
    const void* group = nullptr;
    const RectTransformList* children = nullptr;
    int32_t version = 0;
    uint32_t date = 0;
    std::vector<ChildFields> fields; // in rectChildren order
};
constexpr int kRows = 8; // a screen's nested groups
thread_local RowFields tRows[kRows];
thread_local int tNextRow = 0;

RowFields& RowToFill(const void* group)
{
    for (RowFields& row : tRows)
        if (row.group == group)
            return row;
    RowFields& row = tRows[tNextRow];
    tNextRow = (tNextRow + 1) % kRows;
    return row;
}

const RowFields* RowKept(const void* group, const RectTransformList* children)
{
    for (const RowFields& row : tRows)
        if (row.group == group)
            return row.date != 0 && row.children == children && row.version == children->_version &&
                           int32_t(row.fields.size()) == children->get_Count()
                       ? &row
                       : nullptr;
    return nullptr;
}
} // namespace

// ---- LayoutGroup ----

void LayoutGroup::Ctor()
{
    m_RectChildren = RectTransformList::Create();
    if (!m_Padding)
    {
        m_Padding = vexrt::New<RectOffset>();
        m_Padding->Ctor();
    }
}

RectTransform* LayoutGroup::rectTransform()
{
    if (!m_Rect)
        m_Rect = OwnRectTransform(this);
    return m_Rect;
}

void LayoutGroup::set_padding(RectOffset* value)
{
    if (m_Padding == value || (m_Padding && m_Padding->Equals(value)))
        return;
    m_Padding = value;
    SetDirty();
}

void LayoutGroup::CalculateLayoutInputHorizontal()
{
    m_RectChildren->Clear();
    LayoutAnswers& answers = LayoutAnswers::OfThread();
    RowFields* row = KeepsChildSizes() ? &RowToFill(this) : nullptr;
    const uint32_t date = FieldSizesDate();
    if (row)
    {
        row->date = 0;
        row->fields.clear();
    }
    bool userCodeRan = false;
    RectTransform* own = rectTransform();
    ForEachLayoutChild(own, answers.NodeOf(own).Children(), [&](RectTransform* rect) {
        if (EventSystems::IsNull(rect))
            return;
        LayoutAnswers::Node node = answers.NodeOf(rect);
        if (!node.ActiveInHierarchy())
            return;
        // Read before any user code can run: the sizes of both axes, where fields give them.
        ChildFields fields{};
        if (row)
        {
            const LayoutView elements = node.View(LayoutSearch::Element, true);
            fields.kept = elements.plainOnly;
            if (fields.kept)
                LayoutUtility::SizesFromFields(elements, fields.axes);
        }
        const LayoutView ignorers = node.View(LayoutSearch::Ignorer, false);
        bool take = ignorers.count == 0;
        if (ignorers.plainOnly)
        {
            for (const LayoutPart& ignorer : ignorers)
                take |= !static_cast<LayoutElement*>(ignorer.component)->get_ignoreLayout();
        }
        else
        {
            // A user's ignorer may change anything: the list is ours while it runs.
            LayoutComponents toIgnore;
            toIgnore.Assign(ignorers.parts, ignorers.count);
            userCodeRan = true;
            for (int32_t j = 0; j < toIgnore.Count() && !take; ++j)
            {
                const LayoutPart& ignorer = toIgnore[j];
                take = !(ignorer.plain ? static_cast<LayoutElement*>(ignorer.component)->get_ignoreLayout()
                                       : ignorer.TableAs<ILayoutIgnorerTable>()->get_ignoreLayout(ignorer.component));
            }
        }
        if (!take)
            return;
        m_RectChildren->Add(rect);
        if (row)
            row->fields.push_back(fields);
    });
    if (row && !userCodeRan && FieldSizesDate() == date)
    {
        row->group = this;
        row->children = m_RectChildren;
        row->version = m_RectChildren->_version;
        row->date = date;
    }
    m_Tracker.Clear();
}

float LayoutGroup::GetStartOffset(int32_t axis, float requiredSpaceWithoutPadding)
{
    const float requiredSpace = requiredSpaceWithoutPadding + float(axis == 0 ? m_Padding->get_horizontal() : m_Padding->get_vertical());
    const float availableSpace = rectTransform()->get_rect().get_size().get_Item(axis);
    const float surplusSpace = availableSpace - requiredSpace;
    return float(axis == 0 ? m_Padding->get_left() : m_Padding->get_top()) + surplusSpace * GetAlignmentOnAxis(axis);
}

float LayoutGroup::GetAlignmentOnAxis(int32_t axis)
{
    const int32_t anchor = int32_t(m_ChildAlignment);
    return axis == 0 ? float(anchor % 3) * 0.5f : float(anchor / 3) * 0.5f;
}

void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int32_t axis)
{
    m_TotalMinSize.set_Item(axis, totalMin);
    m_TotalPreferredSize.set_Item(axis, totalPreferred);
    m_TotalFlexibleSize.set_Item(axis, totalFlexible);
}

void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int32_t axis, float pos)
{
    if (!rect)
        return;
    m_Tracker.Add(this, rect, kAnchors | (axis == 0 ? DrivenTransformProperties::AnchoredPositionX : DrivenTransformProperties::AnchoredPositionY));
    rect->SetInsetAndSizeFromParentEdge(axis == 0 ? RectTransform::Edge::Left : RectTransform::Edge::Top, pos, rect->get_sizeDelta().get_Item(axis));
}

bool LayoutGroup::isRootLayoutGroup()
{
    Transform* parent = rectTransform()->get_parent();
    if (!parent)
        return true;
    LayoutComponents groups;
    FindLayoutComponents(static_cast<Component*>(parent), LayoutSearch::Group, groups);
    return groups.Count() == 0;
}

void LayoutGroup::OnEnable()
{
    UIBehaviour::OnEnable();
    SetDirty();
}

void LayoutGroup::OnDisable()
{
    m_Tracker.Clear();
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
    UIBehaviour::OnDisable();
}

void LayoutGroup::OnRectTransformDimensionsChange()
{
    UIBehaviour::OnRectTransformDimensionsChange();
    if (isRootLayoutGroup())
        SetDirty();
}

void LayoutGroup::SetDirty()
{
    if (!IsActive())
        return;
    // A change made by a layout pass waits a frame: a rebuild never re-queues itself.
    if (!CanvasUpdateRegistry::IsRebuildingLayout())
        LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
    else
        StartCoroutine(DelayedSetDirty(rectTransform()));
}

vexrt::Coroutine LayoutGroup::DelayedSetDirty(RectTransform* rectTransform)
{
    co_yield nullptr;
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform);
}

// ---- HorizontalOrVerticalLayoutGroup ----

void HorizontalOrVerticalLayoutGroup::Ctor()
{
    LayoutGroup::Ctor();
    m_ChildForceExpandWidth = m_ChildForceExpandHeight = m_ChildControlWidth = m_ChildControlHeight = true;
}

HorizontalOrVerticalLayoutGroup::ChildSizes HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform* child, int32_t axis, bool controlSize, bool childForceExpand)
{
    // A size delta may be set by any code, with nothing to tell: it is never kept.
    ChildSizes sizes{0, 0, 0, false};
    if (!controlSize)
        sizes.min = sizes.preferred = vexrt::Ref(child)->get_sizeDelta().get_Item(axis);
    else
    {
        const LayoutUtility::Sizes measured = LayoutUtility::GetSizes(child, axis);
        sizes = {measured.min, measured.preferred, measured.flexible, measured.fromFields};
    }
    if (childForceExpand)
        sizes.flexible = std::max(sizes.flexible, 1.0f);
    return sizes;
}

[[gnu::always_inline]] inline HorizontalOrVerticalLayoutGroup::ChildSizes HorizontalOrVerticalLayoutGroup::SizesOf(const void* keptRow, uint32_t date, int32_t i, RectTransform* child,
                                                                                                                   int32_t axis, bool controlSize, bool childForceExpand)
{
    const auto* row = static_cast<const RowFields*>(keptRow);
    if (controlSize && row && row->fields[size_t(i)].kept && row->date == date) [[likely]]
    {
        const LayoutUtility::Sizes& kept = row->fields[size_t(i)].axes[axis];
        ChildSizes sizes{kept.min, kept.preferred, kept.flexible, true};
        if (childForceExpand)
            sizes.flexible = std::max(sizes.flexible, 1.0f);
        return sizes;
    }
    return GetChildSizes(child, axis, controlSize, childForceExpand);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int32_t axis, bool isVertical)
{
    const float combinedPadding = float(axis == 0 ? m_Padding->get_horizontal() : m_Padding->get_vertical());
    const bool controlSize = axis == 0 ? m_ChildControlWidth : m_ChildControlHeight;
    const bool childForceExpandSize = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;
    float totalMin = combinedPadding;
    float totalPreferred = combinedPadding;
    float totalFlexible = 0;
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    RectTransformList* children = get_rectChildren();
    const RowFields* row = RowKept(this, children);
    // Nothing runs between two kept sizes: the date is read again only after a size asked afresh.
    uint32_t date = FieldSizesDate();
    for (int32_t i = 0; i < children->get_Count(); ++i)
    {
        const ChildSizes sizes = SizesOf(row, date, i, children->get_Item(i), axis, controlSize, childForceExpandSize);
        if (!sizes.fromFields)
            date = FieldSizesDate();
        if (alongOtherAxis)
        {
            totalMin = std::max(sizes.min + combinedPadding, totalMin);
            totalPreferred = std::max(sizes.preferred + combinedPadding, totalPreferred);
            totalFlexible = std::max(sizes.flexible, totalFlexible);
        }
        else
        {
            totalMin += sizes.min + m_Spacing;
            totalPreferred += sizes.preferred + m_Spacing;
            totalFlexible += sizes.flexible;
        }
    }
    if (!alongOtherAxis && children->get_Count() > 0)
    {
        totalMin -= m_Spacing;
        totalPreferred -= m_Spacing;
    }
    totalPreferred = std::max(totalMin, totalPreferred);
    SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int32_t axis, bool isVertical)
{
    const float size = rectTransform()->get_rect().get_size().get_Item(axis);
    const bool controlSize = axis == 0 ? m_ChildControlWidth : m_ChildControlHeight;
    const bool childForceExpandSize = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;
    const float alignmentOnAxis = GetAlignmentOnAxis(axis);
    const float combinedPadding = float(axis == 0 ? m_Padding->get_horizontal() : m_Padding->get_vertical());
    const float startPadding = float(axis == 0 ? m_Padding->get_left() : m_Padding->get_top());
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    RectTransformList* children = get_rectChildren();
    // Sizes kept from the fields hold while nothing they depend on has moved; while every size
    // so far came from them, no user code has run either, and the own rectangle read above
    // still holds.
    const RowFields* row = RowKept(this, children);
    const uint32_t sizeDate = FieldSizesDate();
    bool sizeHolds = true;
    auto sizesOf = [&](int32_t i, RectTransform* child) {
        const uint32_t date = FieldSizesDate();
        const ChildSizes sizes = SizesOf(row, date, i, child, axis, controlSize, childForceExpandSize);
        sizeHolds &= sizes.fromFields && date == sizeDate;
        return sizes;
    };
    if (alongOtherAxis)
    {
        const float innerSize = size - combinedPadding;
        for (int32_t i = 0; i < children->get_Count(); ++i)
        {
            vexrt::Ref<RectTransform> child = children->get_Item(i);
            const ChildSizes sizes = sizesOf(i, child);
            const float requiredSpace = Clamp(innerSize, sizes.min, sizes.flexible > 0 ? size : sizes.preferred);
            // While the rectangle and padding read above hold, GetStartOffset's sum from them.
            const float startOffset = sizeHolds ? startPadding + (size - (requiredSpace + combinedPadding)) * alignmentOnAxis : GetStartOffset(axis, requiredSpace);
            if (controlSize)
                SetChildAlongAxis(child, axis, startOffset, requiredSpace);
            else
                SetChildAlongAxis(child, axis, startOffset + (requiredSpace - child->get_sizeDelta().get_Item(axis)) * alignmentOnAxis);
        }
        return;
    }
    float pos = startPadding;
    // The row as a whole is aligned only when nothing in it can grow.
    if (GetTotalFlexibleSize(axis) == 0 && GetTotalPreferredSize(axis) < size)
        pos = GetStartOffset(axis, GetTotalPreferredSize(axis) - combinedPadding);
    float minMaxLerp = 0;
    if (GetTotalMinSize(axis) != GetTotalPreferredSize(axis))
        minMaxLerp = Clamp01((size - GetTotalMinSize(axis)) / (GetTotalPreferredSize(axis) - GetTotalMinSize(axis)));
    float itemFlexibleMultiplier = 0;
    if (size > GetTotalPreferredSize(axis) && GetTotalFlexibleSize(axis) > 0)
        itemFlexibleMultiplier = (size - GetTotalPreferredSize(axis)) / GetTotalFlexibleSize(axis);
    for (int32_t i = 0; i < children->get_Count(); ++i)
    {
        vexrt::Ref<RectTransform> child = children->get_Item(i);
        const ChildSizes sizes = sizesOf(i, child);
        const float childSize = sizes.min + (sizes.preferred - sizes.min) * minMaxLerp + sizes.flexible * itemFlexibleMultiplier;
        if (controlSize)
            SetChildAlongAxis(child, axis, pos, childSize);
        else
            SetChildAlongAxis(child, axis, pos + (childSize - child->get_sizeDelta().get_Item(axis)) * alignmentOnAxis);
        pos += childSize + m_Spacing;
    }
}

// ---- GridLayoutGroup ----

void GridLayoutGroup::Ctor()
{
    LayoutGroup::Ctor();
    m_CellSize = {100, 100};
    m_ConstraintCount = 2;
}

int32_t GridLayoutGroup::FlexibleCellCount(float length, float padding, float cell, float space)
{
    return std::max(1, FloorToInt((length - padding + space + 0.001f) / (cell + space)));
}

void GridLayoutGroup::CalculateLayoutInputHorizontal()
{
    LayoutGroup::CalculateLayoutInputHorizontal();
    const int32_t n = get_rectChildren()->get_Count();
    int32_t minColumns = 0;
    int32_t preferredColumns = 0;
    if (m_Constraint == Constraint::FixedColumnCount)
        minColumns = preferredColumns = m_ConstraintCount;
    else if (m_Constraint == Constraint::FixedRowCount)
        minColumns = preferredColumns = CeilToInt(float(n) / float(m_ConstraintCount) - 0.001f);
    else
    {
        minColumns = 1;
        preferredColumns = CeilToInt(std::sqrt(float(n)));
    }
    const float padding = float(m_Padding->get_horizontal());
    SetLayoutInputForAxis(padding + (m_CellSize.x + m_Spacing.x) * float(minColumns) - m_Spacing.x,
                          padding + (m_CellSize.x + m_Spacing.x) * float(preferredColumns) - m_Spacing.x, -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical()
{
    const int32_t n = get_rectChildren()->get_Count();
    int32_t minRows = 0;
    if (m_Constraint == Constraint::FixedColumnCount)
        minRows = CeilToInt(float(n) / float(m_ConstraintCount) - 0.001f);
    else if (m_Constraint == Constraint::FixedRowCount)
        minRows = m_ConstraintCount;
    else
    {
        const float width = rectTransform()->get_rect().get_size().x;
        const int32_t cellCountX = FlexibleCellCount(width, float(m_Padding->get_horizontal()), m_CellSize.x, m_Spacing.x);
        minRows = CeilToInt(float(n) / float(cellCountX));
    }
    const float minSpace = float(m_Padding->get_vertical()) + (m_CellSize.y + m_Spacing.y) * float(minRows) - m_Spacing.y;
    SetLayoutInputForAxis(minSpace, minSpace, -1, 1);
}

void GridLayoutGroup::SetCellsAlongAxis(int32_t axis)
{
    RectTransformList* children = get_rectChildren();
    const int32_t n = children->get_Count();
    // Sizes first (axis 0), positions once both axes are known (axis 1).
    if (axis == 0)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            vexrt::Ref<RectTransform> rect = children->get_Item(i);
            m_Tracker.Add(this, rect, DrivenTransformProperties::Anchors | DrivenTransformProperties::AnchoredPosition | DrivenTransformProperties::SizeDelta);
            rect->set_anchorMin({0, 1});
            rect->set_anchorMax({0, 1});
            rect->set_sizeDelta(m_CellSize);
        }
        return;
    }
    const Vector2 size = rectTransform()->get_rect().get_size();
    int32_t cellCountX = 1;
    int32_t cellCountY = 1;
    if (m_Constraint == Constraint::FixedColumnCount)
    {
        cellCountX = m_ConstraintCount;
        cellCountY = CeilToInt(float(n) / float(cellCountX) - 0.001f);
    }
    else if (m_Constraint == Constraint::FixedRowCount)
    {
        cellCountY = m_ConstraintCount;
        cellCountX = CeilToInt(float(n) / float(cellCountY) - 0.001f);
    }
    else
    {
        // A cell with no room of its own fits any number of times.
        cellCountX = m_CellSize.x + m_Spacing.x <= 0 ? INT32_MAX : FlexibleCellCount(size.x, float(m_Padding->get_horizontal()), m_CellSize.x, m_Spacing.x);
        cellCountY = m_CellSize.y + m_Spacing.y <= 0 ? INT32_MAX : FlexibleCellCount(size.y, float(m_Padding->get_vertical()), m_CellSize.y, m_Spacing.y);
    }
    const int32_t cornerX = int32_t(m_StartCorner) % 2;
    const int32_t cornerY = int32_t(m_StartCorner) / 2;
    int32_t cellsPerMainAxis, actualCellCountX, actualCellCountY;
    if (m_StartAxis == Axis::Horizontal)
    {
        cellsPerMainAxis = cellCountX;
        actualCellCountX = Clamp(cellCountX, 1, n);
        actualCellCountY = Clamp(cellCountY, 1, CeilToInt(float(n) / float(cellsPerMainAxis)));
    }
    else
    {
        cellsPerMainAxis = cellCountY;
        actualCellCountY = Clamp(cellCountY, 1, n);
        actualCellCountX = Clamp(cellCountX, 1, CeilToInt(float(n) / float(cellsPerMainAxis)));
    }
    const Vector2 requiredSpace{m_CellSize.x * float(actualCellCountX) + m_Spacing.x * float(actualCellCountX - 1),
                                m_CellSize.y * float(actualCellCountY) + m_Spacing.y * float(actualCellCountY - 1)};
    const Vector2 startOffset{GetStartOffset(0, requiredSpace.x), GetStartOffset(1, requiredSpace.y)};
    for (int32_t i = 0; i < n; ++i)
    {
        int32_t positionX, positionY;
        if (m_StartAxis == Axis::Horizontal)
        {
            positionX = i % cellsPerMainAxis;
            positionY = i / cellsPerMainAxis;
        }
        else
        {
            positionX = i / cellsPerMainAxis;
            positionY = i % cellsPerMainAxis;
        }
        if (cornerX == 1)
            positionX = actualCellCountX - 1 - positionX;
        if (cornerY == 1)
            positionY = actualCellCountY - 1 - positionY;
        SetChildAlongAxis(children->get_Item(i), 0, startOffset.x + (m_CellSize.x + m_Spacing.x) * float(positionX), m_CellSize.x);
        SetChildAlongAxis(children->get_Item(i), 1, startOffset.y + (m_CellSize.y + m_Spacing.y) * float(positionY), m_CellSize.y);
    }
}
} // namespace VexalEngine::UI
