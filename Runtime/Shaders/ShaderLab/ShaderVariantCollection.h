#pragma once
// A list of shaders with the variants of them (keyword set and pass type) a game will draw
// with. Warming it up applies each matching pass once and draws a degenerate triangle with
// it, so the device makes every listed GPU program before its first real draw.
#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"

class GraphicsSettings;
class Shader;

class ShaderVariantCollection : public NamedObject
{
    VX_DECLARE_OBJECT(ShaderVariantCollection, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    struct VariantInfo
    {
        ShaderKeywordSet keywords;
        int32_t passType = 0; // a light-mode index, 0 to 14
    };

    ShaderVariantCollection(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}

    void ResetToDefaults() override;

    std::map<PPtr<Shader>, std::vector<VariantInfo>>& GetShaders() { return m_Shaders; }
    bool IsWarmedUp() const { return m_WarmedUp; }

    // Once per load; later calls do nothing.
    void WarmUp();

private:
    std::map<PPtr<Shader>, std::vector<VariantInfo>> m_Shaders;
    bool m_WarmedUp = false;
};

// Warms up the settings' preloaded collections in list order; a reference that resolves to no
// collection is passed over. The settings sit below this class, so the work lives here.
void PrepareVariantCollections(GraphicsSettings& settings);
