#include "Managed/Packages/UI/Core/Mask.h"
#include "Managed/Engine/Canvas/RectTransformUtility.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Packages/UI/Core/MaskUtilities.h"
#include "Managed/Packages/UI/Core/StencilMaterial.h"

namespace VexalEngine::UI
{
using namespace StencilState;

RectTransform* Mask::get_rectTransform()
{
    if (!m_RectTransform)
        m_RectTransform = GetComponent<RectTransform>();
    return m_RectTransform;
}

Graphic* Mask::get_graphic()
{
    if (!m_Graphic)
        m_Graphic = GetComponent<Graphic>();
    return m_Graphic;
}

void Mask::set_showMaskGraphic(bool value)
{
    if (m_ShowMaskGraphic == value)
        return;
    m_ShowMaskGraphic = value;
    if (!EventSystems::IsNull(get_graphic()))
        get_graphic()->SetMaterialDirty();
}

bool Mask::IsRaycastLocationValid(Vector2 sp, Camera* eventCamera)
{
    if (!get_isActiveAndEnabled())
        return true;
    return RectTransformUtility::RectangleContainsScreenPoint(get_rectTransform(), sp, eventCamera);
}

void Mask::OnEnable()
{
    UIBehaviour::OnEnable();
    if (!EventSystems::IsNull(get_graphic()))
    {
        get_graphic()->get_canvasRenderer()->set_hasPopInstruction(true);
        get_graphic()->SetMaterialDirty();
    }
    MaskUtilities::NotifyStencilStateChanged(this);
}

void Mask::OnDisable()
{
    UIBehaviour::OnDisable();
    if (!EventSystems::IsNull(get_graphic()))
    {
        get_graphic()->SetMaterialDirty();
        get_graphic()->get_canvasRenderer()->set_hasPopInstruction(false);
        get_graphic()->get_canvasRenderer()->set_popMaterialCount(0);
    }
    StencilMaterial::Remove(m_MaskMaterial);
    m_MaskMaterial = nullptr;
    StencilMaterial::Remove(m_UnmaskMaterial);
    m_UnmaskMaterial = nullptr;
    MaskUtilities::NotifyStencilStateChanged(this);
}

Material* Mask::GetModifiedMaterial(Material* baseMaterial)
{
    if (!MaskEnabled())
        return baseMaterial;
    Transform* rootSortCanvas = MaskUtilities::FindRootSortOverrideCanvas(static_cast<Transform*>(get_transform()));
    const int32_t stencilDepth = MaskUtilities::GetStencilDepth(static_cast<Transform*>(get_transform()), rootSortCanvas);
    if (stencilDepth >= 8)
    {
        Debug::LogError(vexrt::NewStringUTF8("Attempting to use a stencil mask with depth > 8"), EventSystems::OwnGameObject(this));
        return baseMaterial;
    }
    const int32_t colorMask = m_ShowMaskGraphic ? kColorWriteAll : kColorWriteNone;
    const int32_t desiredStencilBit = 1 << stencilDepth;
    Material* maskMaterial = nullptr;
    Material* unmaskMaterial = nullptr;
    if (desiredStencilBit == 1)
    {
        maskMaterial = StencilMaterial::Add(baseMaterial, 1, kReplace, kCompareAlways, colorMask);
        StencilMaterial::Remove(m_MaskMaterial);
        m_MaskMaterial = maskMaterial;
        unmaskMaterial = StencilMaterial::Add(baseMaterial, 1, kZero, kCompareAlways, kColorWriteNone);
    }
    else
    {
        // Writes only where every outer mask wrote, and the closing draw puts their value back.
        const int32_t below = desiredStencilBit - 1;
        const int32_t both = desiredStencilBit | below;
        maskMaterial = StencilMaterial::Add(baseMaterial, both, kReplace, kCompareEqual, colorMask, below, both);
        StencilMaterial::Remove(m_MaskMaterial);
        m_MaskMaterial = maskMaterial;
        get_graphic()->get_canvasRenderer()->set_hasPopInstruction(true);
        unmaskMaterial = StencilMaterial::Add(baseMaterial, below, kReplace, kCompareEqual, kColorWriteNone, below, both);
    }
    StencilMaterial::Remove(m_UnmaskMaterial);
    m_UnmaskMaterial = unmaskMaterial;
    get_graphic()->get_canvasRenderer()->set_popMaterialCount(1);
    get_graphic()->get_canvasRenderer()->SetPopMaterial(m_UnmaskMaterial, 0);
    return m_MaskMaterial;
}
} // namespace VexalEngine::UI
