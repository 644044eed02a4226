#include "Runtime/Graphics/Renderer/RendererAnimationBindings.h"
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Math/IntegerConversion.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr uint32_t kNameMask = 0x0FFFFFFFu;
// A bound name keeps its built-in kind in the top two bits of the 28-bit field.
constexpr uint32_t kBoundKindShift = 26;
constexpr uint32_t kBoundIndexMask = (1u << kBoundKindShift) - 1;

RendererAnimationBinding* s_MaterialSlots = nullptr;
RendererMaterialAnimationBinding* s_MaterialProperties = nullptr;
GenericPropertyBindingT<16>* s_Generic = nullptr;
FastPropertyName s_EmissionColor;

Renderer& RendererOf(const BoundCurve& bound) { return static_cast<Renderer&>(*bound.targetObject); }

uint32_t PackNameID(FastPropertyName name)
{
    if (!name.IsValid())
        return kNameMask;
    const uint32_t id = uint32_t(name.index);
    return ((id & kFastPropertyKindMask) >> (30 - kBoundKindShift)) | (id & kBoundIndexMask);
}

FastPropertyName UnpackNameID(uint32_t word)
{
    const uint32_t field = word & kNameMask;
    if (field == kNameMask)
        return FastPropertyName(-1);
    return FastPropertyName(int32_t(((field >> kBoundKindShift) << 30) | (field & kBoundIndexMask)));
}

float GetReceiveShadows(Object& target)
{
    return (static_cast<Renderer&>(target).GetRendererData().flags & kRendererReceiveShadows) != 0 ? 1.0f : 0.0f;
}

void SetReceiveShadows(Object& target, float value)
{
    uint32_t& flags = static_cast<Renderer&>(target).GetWritableRendererData().flags;
    if (value > 0.001f || value < -0.001f)
        flags |= kRendererReceiveShadows;
    else
        flags &= ~uint32_t(kRendererReceiveShadows);
}

float GetSortingOrder(Object& target) { return float(static_cast<Renderer&>(target).GetSortingOrder()); }
void SetSortingOrder(Object& target, float value) { static_cast<Renderer&>(target).SetSortingOrder(int16_t(RoundHalfUpToInt32(value))); }
} // namespace

// ---- material slots ----

bool RendererAnimationBinding::GenerateBinding(const core::string& attributeText, bool isPPtrCurve, GenericBinding& out) const
{
    const char* attribute = attributeText.c_str();
    if (attribute == nullptr || attribute[0] == '\0')
        return false;
    const char* open = std::strchr(attribute, '[');
    const char* number = open != nullptr ? open + 1 : attribute;
    static constexpr char kPrefix[] = "m_Materials.Array.data[";
    if (std::strchr(attribute, ']') == nullptr || std::strncmp(attribute, kPrefix, sizeof(kPrefix) - 1) != 0)
        return false;
    const int32_t index = ParseInt32(std::string_view(number));
    if (index == -1 || !isPPtrCurve)
        return false;
    out.attribute = uint32_t(index);
    return true;
}

const RuntimeTypeInfo* RendererAnimationBinding::BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const
{
    bound.targetObject = &target;
    SetBoundWord(bound, binding.attribute);
    return Material::GetTypeStatic();
}

int32_t RendererAnimationBinding::GetPPtrValue(const BoundCurve& bound) const
{
    Renderer& renderer = RendererOf(bound);
    const int32_t index = int32_t(BoundWord(bound));
    return index >= 0 && index < renderer.GetMaterialCount() ? renderer.GetMaterialInstanceID(index) : 0;
}

void RendererAnimationBinding::SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const
{
    Renderer& renderer = RendererOf(bound);
    const int32_t index = int32_t(BoundWord(bound));
    if (index >= 0 && index < renderer.GetMaterialCount())
        renderer.SetMaterialInstanceID(instanceID, index);
}

// ---- shader properties ----

bool RendererMaterialAnimationBinding::GenerateBinding(const core::string& attributeText, bool isPPtrCurve, GenericBinding& out) const
{
    static constexpr char kPrefix[] = "material.";
    const char* attribute = attributeText.c_str();
    if (isPPtrCurve || std::strncmp(attribute, kPrefix, sizeof(kPrefix) - 1) != 0)
        return false;
    const char* property = attribute + sizeof(kPrefix) - 1;
    const char* dot = std::strchr(property, '.');
    if (dot == nullptr)
    {
        ResolveFastPropertyName(property);
        out.attribute = PropertyNameHash(property) | (uint32_t(kFloatProperty) << 30);
        return true;
    }
    if (dot[1] == '\0' || dot[2] != '\0')
        return false;
    uint32_t component = 0, kind = kVectorComponent;
    switch (dot[1])
    {
        case 'x': component = 0; break;
        case 'y': component = 1; break;
        case 'z': component = 2; break;
        case 'w': component = 3; break;
        case 'r':
            component = 0;
            kind = kColorComponent;
            break;
        case 'g':
            component = 1;
            kind = kColorComponent;
            break;
        case 'b':
            component = 2;
            kind = kColorComponent;
            break;
        case 'a':
            component = 3;
            kind = kColorComponent;
            break;
        default: return false;
    }
    const std::string name(property, size_t(dot - property));
    ResolveFastPropertyName(name.c_str());
    out.attribute = PropertyNameHash(name.c_str()) | (component << 28) | (kind << 30);
    return true;
}

const RuntimeTypeInfo* RendererMaterialAnimationBinding::BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const
{
    const FastPropertyName name = FastPropertyName::FindByNameHash(binding.attribute & kNameMask);
    bound.targetObject = &target;
    SetBoundWord(bound, (binding.attribute & ~kNameMask) | PackNameID(name));
    return &MessageParameterTypes::Float;
}

void RendererMaterialAnimationBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    Renderer& renderer = RendererOf(bound);
    const uint32_t word = BoundWord(bound);
    const FastPropertyName name = UnpackNameID(word);
    ShaderPropertySheet& sheet = renderer.GetOrCreateCustomProperties();
    const uint32_t kind = KindOf(word), component = ComponentOf(word);
    if (kind == kFloatProperty)
        sheet.SetFloat(name, 0, value);
    else
        sheet.SetVectorComponent(name, int(component), Vector4f(0, 0, 0, 0), kind == kColorComponent ? kSheetSetColor : 0, value);
    sheet.ComputeHash();
    if (kind != kFloatProperty && component == 2 && name == s_EmissionColor && renderer.GetRendererData().dynamicLightmapIndex < 0xFFFE)
        if (IEnlighten* enlighten = GetIEnlighten())
        {
            const int index = sheet.FindVectorPropertyIndex(name);
            if (index >= 0)
                enlighten->SetRendererEmissive(renderer, sheet.GetVector(index));
        }
}

float RendererMaterialAnimationBinding::GetFloatValue(const BoundCurve& bound) const
{
    Renderer& renderer = RendererOf(bound);
    const uint32_t word = BoundWord(bound);
    const FastPropertyName name = UnpackNameID(word);
    const uint32_t kind = KindOf(word), component = ComponentOf(word);
    if (const ShaderPropertySheet* sheet = renderer.GetCustomProperties())
    {
        const int index = sheet->FindPropertyIndex(name, kind == kFloatProperty ? kShaderPropFloat : kShaderPropVector);
        if (index >= 0)
            return kind == kFloatProperty ? sheet->GetFloat(index) : sheet->GetVector(index)[int(component)];
    }
    for (int32_t i = 0; i < renderer.GetMaterialCount(); ++i)
    {
        // The shared material as it stands: reading never makes the renderer its own copy.
        Object* object = DereferenceInstanceIDUntyped(renderer.GetMaterialInstanceID(i));
        Material* material = object != nullptr && object->GetRuntimeType()->IsDerivedFrom(Material::GetTypeStatic()) ? static_cast<Material*>(object) : nullptr;
        if (material == nullptr || !material->HasProperty(name))
            continue;
        if (kind == kFloatProperty)
            return material->GetFloat(name);
        const ColorRGBAf color = material->GetColor(name);
        const float channels[4] = {color.r, color.g, color.b, color.a};
        return channels[component];
    }
    return 0.0f;
}

// ---- registration ----

void RegisterRendererAnimationBindings()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || s_MaterialSlots != nullptr)
        return;
    s_EmissionColor = ResolveFastPropertyName("_EmissionColor");
    s_MaterialSlots = VX_NEW(RendererAnimationBinding, kMemAnimation);
    animation->RegisterBinding(Renderer::GetTypeStatic(), kRendererMaterialSlotBinding, s_MaterialSlots);
    s_MaterialProperties = VX_NEW(RendererMaterialAnimationBinding, kMemAnimation);
    animation->RegisterBinding(Renderer::GetTypeStatic(), kRendererMaterialPropertyBinding, s_MaterialProperties);
    s_Generic = VX_NEW(GenericPropertyBindingT<16>, kMemAnimation);
    s_Generic->Register("m_ReceiveShadows", &GetReceiveShadows, &SetReceiveShadows, &MessageParameterTypes::Bool, false);
    s_Generic->Register("m_SortingOrder", &GetSortingOrder, &SetSortingOrder, &MessageParameterTypes::Int, true);
    animation->RegisterBinding(Renderer::GetTypeStatic(), kRendererGenericBinding, s_Generic);
}

void UnregisterRendererAnimationBindings()
{
    VX_DELETE(s_MaterialSlots, kMemAnimation);
    VX_DELETE(s_MaterialProperties, kMemAnimation);
    VX_DELETE(s_Generic, kMemAnimation);
    s_MaterialSlots = nullptr;
    s_MaterialProperties = nullptr;
    s_Generic = nullptr;
}

const RendererAnimationBinding* GetRendererAnimationBinding() { return s_MaterialSlots; }
const RendererMaterialAnimationBinding* GetRendererMaterialAnimationBinding() { return s_MaterialProperties; }
GenericPropertyBindingT<16>* GetRendererGenericBinding() { return s_Generic; }
