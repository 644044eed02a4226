#pragma once
// A material's saved property values, as its files store them ("VexalPropertySheet"): texture
// environments, floats and colours keyed by property name, and the rules by which they meet a
// shader's property sheet.
#include <map>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"

class ShaderPropertySheet;
class Texture;

struct VexalTexEnv
{
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    PPtr<Texture> m_Texture;
    DECLARE_SERIALIZE(VexalTexEnv)
};

struct SavedProperties
{
    std::map<FastPropertyName, VexalTexEnv> m_TexEnvs;
    std::map<FastPropertyName, float> m_Floats;
    std::map<FastPropertyName, ColorRGBAf> m_Colors;

    static const char* GetTypeString() { return "VexalPropertySheet"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Inserts every property of the sheet the record lacks (vectors as colours, textures with
    // their scale and offset); true when anything was inserted. Saved values never change.
    bool AddMissingFromSheet(const ShaderPropertySheet& sheet);
    // Writes every saved value whose property the sheet has into the sheet.
    void ApplyToSheet(ShaderPropertySheet& sheet) const;
    // Inserts a copy of every entry of `other` whose id this record lacks.
    void AddMissingFrom(const SavedProperties& other);
};
