#include "Managed/Packages/UI/Layout/LayoutElement.h"
#include "Managed/Packages/UI/Layout/LayoutRebuilder.h"

namespace VexalEngine::UI
{
RectTransform* OwnRectTransform(Component* component) { return AsRectTransform(vexrt::Ref(component)->get_transform()); }

void LayoutElement::Ctor()
{
    m_MinWidth = m_MinHeight = m_PreferredWidth = m_PreferredHeight = m_FlexibleWidth = m_FlexibleHeight = -1;
    m_LayoutPriority = 1;
}

void LayoutElement::OnEnable()
{
    UIBehaviour::OnEnable();
    SetDirty();
}

void LayoutElement::OnDisable()
{
    SetDirty();
    UIBehaviour::OnDisable();
}

void LayoutElement::SetDirty()
{
    if (!IsActive())
        return;
    LayoutRebuilder::MarkLayoutForRebuild(OwnRectTransform(this));
}
} // namespace VexalEngine::UI
