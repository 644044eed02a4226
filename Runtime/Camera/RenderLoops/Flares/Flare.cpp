#include "Runtime/Camera/RenderLoops/Flares/Flare.h"
#include <algorithm>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"

VX_IMPLEMENT_OBJECT(Flare, Flare, kTypeFlagsNone);

void Flare::ResetToDefaults()
{
    m_FlareTexture = PPtr<Texture>();
    m_TextureLayout = 0;
    m_Elements.clear();
    m_UseFog = true;
}

void Flare::CheckConsistency()
{
    m_TextureLayout = std::max(m_TextureLayout, 0);
    for (FlareElement& e : m_Elements)
        e.imageIndex = std::max(e.imageIndex, 0);
}

void Flare::GetView(FlareAssetView& out) const
{
    out.texture = m_FlareTexture.GetInstanceID();
    out.textureLayout = m_TextureLayout;
    out.useFog = m_UseFog;
    out.elements = m_Elements.data();
    out.elementCount = int32_t(m_Elements.size());
}

bool ResolveFlareAsset(int32_t flare, FlareAssetView& out)
{
    const Flare* asset = flare != 0 ? dynamic_cast<const Flare*>(Object::IDToPointer(flare)) : nullptr;
    if (asset == nullptr)
        return false;
    asset->GetView(out);
    return true;
}

template <class TransferFunction>
void FlareElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(imageIndex, "m_ImageIndex");
    transfer.Transfer(position, "m_Position");
    transfer.Transfer(size, "m_Size");
    transfer.Transfer(color, "m_Color");
    transfer.Transfer(useLightColor, "m_UseLightColor");
    transfer.Transfer(rotate, "m_Rotate");
    transfer.Transfer(zoom, "m_Zoom");
    transfer.Transfer(fade, "m_Fade");
    transfer.Align();
}

template <class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_FlareTexture);
    TRANSFER(m_TextureLayout);
    TRANSFER(m_Elements);
    TRANSFER(m_UseFog);
    transfer.Align();
}
IMPLEMENT_OBJECT_SERIALIZE(Flare)
