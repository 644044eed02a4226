#pragma once
// The lens-flare asset a light points at: a texture of element images laid out by one of the
// flare texture layouts, and the elements drawn along the line from the light through the
// screen centre.
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Camera/RenderLoops/Flares/FlareManager.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/DynamicArray.h"

class Flare : public NamedObject
{
    VX_DECLARE_OBJECT(Flare, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Flare(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}

    void ResetToDefaults() override;
    // A layout below 0 stands for layout 0; an element image below 0 for image 0.
    void CheckConsistency() override;

    // What the flare manager draws of it.
    void GetView(FlareAssetView& out) const;

    PPtr<Texture> m_FlareTexture;
    int32_t m_TextureLayout = 0;
    dynamic_array<FlareElement> m_Elements{kMemRenderer};
    bool m_UseFog = true;
};

// The asset the flare manager reads: false unless the ID names a live Flare.
bool ResolveFlareAsset(int32_t flare, FlareAssetView& out);
