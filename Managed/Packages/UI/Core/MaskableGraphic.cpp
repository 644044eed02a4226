#include "Managed/Packages/UI/Core/MaskableGraphic.h"
#include "Managed/Packages/UI/Core/Mask.h"
#include "Managed/Packages/UI/Core/MaskUtilities.h"
#include "Managed/Packages/UI/Core/RectMask2D.h"
#include "Managed/Packages/UI/Core/StencilMaterial.h"

namespace VexalEngine::UI
{
using EventSystems::IsNull;

void MaskableGraphic::Ctor()
{
    m_ShouldRecalculateStencil = true;
    m_Maskable = true;
    m_OnCullStateChanged = vexrt::New<CullStateChangedEvent>();
    m_OnCullStateChanged->Ctor();
    Graphic::Ctor();
}

void MaskableGraphic::set_maskable(bool value)
{
    if (value == m_Maskable)
        return;
    m_Maskable = value;
    m_ShouldRecalculateStencil = true;
    SetMaterialDirty();
}

Material* MaskableGraphic::GetModifiedMaterial(Material* baseMaterial)
{
    Material* toUse = baseMaterial;
    if (m_ShouldRecalculateStencil)
    {
        Transform* rootCanvas = MaskUtilities::FindRootSortOverrideCanvas(get_transform());
        m_StencilValue = m_Maskable ? MaskUtilities::GetStencilDepth(get_transform(), rootCanvas) : 0;
        m_ShouldRecalculateStencil = false;
    }
    // A mask's own graphic takes its stencil state from the mask.
    Mask* maskComponent = GetComponent<Mask>();
    if (m_StencilValue > 0 && (IsNull(maskComponent) || !maskComponent->IsActive()))
    {
        const int32_t bits = (1 << m_StencilValue) - 1;
        Material* maskMat = StencilMaterial::Add(toUse, bits, StencilState::kKeep, StencilState::kCompareEqual, StencilState::kColorWriteAll, bits, 0);
        StencilMaterial::Remove(m_MaskMaterial);
        m_MaskMaterial = maskMat;
        toUse = m_MaskMaterial;
    }
    return toUse;
}

Rect MaskableGraphic::rootCanvasRect()
{
    Canvas* c = get_canvas();
    return CanvasSpaceRect(get_rectTransform(), IsNull(c) ? nullptr : c->get_rootCanvas());
}

void MaskableGraphic::Cull(Rect clipRect, bool validRect)
{
    const bool cull = !validRect || !clipRect.Overlaps(rootCanvasRect(), true);
    UpdateCull(cull);
}

void MaskableGraphic::UpdateCull(bool cull)
{
    if (get_canvasRenderer()->get_cull() == cull)
        return;
    get_canvasRenderer()->set_cull(cull);
    m_OnCullStateChanged->Invoke(cull);
    OnCullingChanged();
}

void MaskableGraphic::SetClipRect(Rect clipRect, bool validRect)
{
    if (validRect)
        get_canvasRenderer()->EnableRectClipping(clipRect);
    else
        get_canvasRenderer()->DisableRectClipping();
}

void MaskableGraphic::RecalculateMasking()
{
    StencilMaterial::Remove(m_MaskMaterial);
    m_MaskMaterial = nullptr;
    m_ShouldRecalculateStencil = true;
    SetMaterialDirty();
}

void MaskableGraphic::OnEnable()
{
    Graphic::OnEnable();
    m_ShouldRecalculateStencil = true;
    UpdateClipParent();
    SetMaterialDirty();
    if (!IsNull(GetComponent<Mask>()))
        MaskUtilities::NotifyStencilStateChanged(this);
}

void MaskableGraphic::OnDisable()
{
    Graphic::OnDisable();
    m_ShouldRecalculateStencil = true;
    SetMaterialDirty();
    UpdateClipParent();
    StencilMaterial::Remove(m_MaskMaterial);
    m_MaskMaterial = nullptr;
    if (!IsNull(GetComponent<Mask>()))
        MaskUtilities::NotifyStencilStateChanged(this);
}

void MaskableGraphic::OnTransformParentChanged()
{
    Graphic::OnTransformParentChanged();
    if (!get_isActiveAndEnabled())
        return;
    m_ShouldRecalculateStencil = true;
    UpdateClipParent();
    SetMaterialDirty();
}

void MaskableGraphic::OnCanvasHierarchyChanged()
{
    Graphic::OnCanvasHierarchyChanged();
    if (!get_isActiveAndEnabled())
        return;
    m_ShouldRecalculateStencil = true;
    UpdateClipParent();
    SetMaterialDirty();
}

void MaskableGraphic::UpdateClipParent()
{
    RectMask2D* newParent = m_Maskable && IsActive() ? MaskUtilities::GetRectMaskForClippable(this) : nullptr;
    // A graphic that leaves its mask is shown and unclipped again.
    if (!IsNull(m_ParentMask) && (!VexalEngine::Object::op_Equality(newParent, m_ParentMask) || !newParent->IsActive()))
    {
        m_ParentMask->RemoveClippable(this);
        UpdateCull(false);
    }
    if (!IsNull(newParent) && newParent->IsActive())
        newParent->AddClippable(this);
    m_ParentMask = newParent;
}
} // namespace VexalEngine::UI
