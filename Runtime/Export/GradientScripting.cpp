#include "Runtime/Export/GradientScripting.h"
#include <algorithm>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Utilities/Word.h"

namespace Gradient_Bindings
{
namespace
{
Gradient& Self(ScriptingObjectPtr self) { return *RequireNativeHandle<Gradient>(self); }

// The keys of a managed array, or null after logging why they are refused.
template <class Key>
const Key* AcceptedKeys(ScriptingArrayPtr keys, const char* arrayName, const char* kind, uint32_t& count)
{
    if (!keys)
    {
        ErrorString(Format("SetKeys: Invalid input %s array", arrayName).c_str());
        return nullptr;
    }
    count = GetScriptingArraySizeUInt32(keys);
    if (count > uint32_t(Gradient::kMaxNumKeys))
    {
        ErrorString(Format("Max number of %s keys is %d (given %d)", kind, Gradient::kMaxNumKeys, int(count)).c_str());
        return nullptr;
    }
    static const Key none{};
    return count ? static_cast<const Key*>(ScriptingArrayElementPtr(keys, 0, sizeof(Key))) : &none;
}
} // namespace

void* Init() { return new Gradient(); }
void Cleanup(ScriptingObjectPtr self) { delete &Self(self); }

ScriptingBool Internal_Equals(ScriptingObjectPtr self, void* other)
{
    const Gradient& gradient = Self(self);
    if (&gradient == other)
        return true;
    return other != nullptr && gradient == *static_cast<const Gradient*>(other);
}

void Evaluate_Injected(ScriptingObjectPtr self, float time, ColorRGBAf* out) { *out = Self(self).Evaluate(std::clamp(time, 0.0f, 1.0f)); }

ScriptingArrayPtr get_colorKeys(ScriptingObjectPtr self)
{
    const Gradient& gradient = Self(self);
    GradientColorKey keys[Gradient::kMaxNumKeys];
    const int count = std::min(int(gradient.m_NumColorKeys), int(Gradient::kMaxNumKeys));
    for (int i = 0; i < count; ++i)
    {
        const ColorRGBAf& c = gradient.m_Keys[i];
        keys[i] = GradientColorKey{ColorRGBAf(c.r, c.g, c.b, 1.0f), Gradient::StoredToTime(gradient.m_ColorTimes[i])};
    }
    return PlainArrayToScripting("GradientColorKey", keys, size_t(count), sizeof(GradientColorKey));
}

void set_colorKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    Gradient& gradient = Self(self);
    uint32_t count = 0;
    if (const GradientColorKey* accepted =
            AcceptedKeys<GradientColorKey>(keys, "ColorKey", "color", count))
        gradient.SetColorKeys(accepted, int(count));
}

ScriptingArrayPtr get_alphaKeys(ScriptingObjectPtr self)
{
    const Gradient& gradient = Self(self);
    GradientAlphaKey keys[Gradient::kMaxNumKeys];
    const int count = std::min(int(gradient.m_NumAlphaKeys), int(Gradient::kMaxNumKeys));
    for (int i = 0; i < count; ++i)
        keys[i] = GradientAlphaKey{gradient.m_Keys[i].a, Gradient::StoredToTime(gradient.m_AlphaTimes[i])};
    return PlainArrayToScripting("GradientAlphaKey", keys, size_t(count), sizeof(GradientAlphaKey));
}

void set_alphaKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    Gradient& gradient = Self(self);
    uint32_t count = 0;
    if (const GradientAlphaKey* accepted =
            AcceptedKeys<GradientAlphaKey>(keys, "AlphaKey", "alpha", count))
        gradient.SetAlphaKeys(accepted, int(count));
}

int32_t get_mode(ScriptingObjectPtr self) { return Self(self).m_Mode; }
void set_mode(ScriptingObjectPtr self, int32_t mode) { Self(self).m_Mode = mode; }
} // namespace Gradient_Bindings
