// Locators of the value formatters that no registration can name in advance: the type-descriptor
// formatter for every descriptor class, and the colour-group formatter for the UI package's
// colour block, which the library knows by its full name only.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Serializer/Core/FormatterLocator.h"
#include "Managed/Serializer/Values/ValueFormatters.h"

namespace Parvex::Serialization
{

#define VX_MEMBERS_TypeFormatterLocator(F, S, M, X) X(vexrt::Implements<IFormatterLocator>)
class TypeFormatterLocator : public vexrt::Object
{
    VX_CLASS(TypeFormatterLocator, vexrt::Object, "Parvex.Serialization", "TypeFormatterLocator", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    bool TryGetFormatter(vexrt::Class* type, FormatterSearchStage stage, vexrt::Object* policy, vexrt::Object*& formatter);
};

#define VX_MEMBERS_NamedTypeFormatterLocator(F, S, M, X) X(vexrt::Implements<IFormatterLocator>)
class NamedTypeFormatterLocator : public vexrt::Object
{
    VX_CLASS(NamedTypeFormatterLocator, vexrt::Object, "Parvex.Serialization", "NamedTypeFormatterLocator", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    static constexpr char kColorGroupTypeName[] = "VexalEngine.UI.ColorBlock";
    bool TryGetFormatter(vexrt::Class* type, FormatterSearchStage stage, vexrt::Object* policy, vexrt::Object*& formatter);
};

VX_GENERIC_DEFINITION(ColorGroupFormatterDefinition, "Parvex.Serialization", "ColorGroupFormatter`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

// The properties a colour group is stored through, in stored order.
namespace ColorGroupTexts
{
inline constexpr const char* kColors[] = {"normalColor", "highlightedColor", "pressedColor", "disabledColor"};
inline constexpr const char* kFloats[] = {"colorMultiplier", "fadeDuration"};
} // namespace ColorGroupTexts

// Four colours and two floats of a type's public properties, found by name once per type. The
// code of an instance is compiled where the type is declared.
template <class T>
class ColorGroupFormatter : public FlatFormatterBase<T>
{
    using Property = vexrt::RuntimePropertyInfo;

public:
#define VX_MEMBERS_ColorGroupFormatter(F, S, M, X) X(vexrt::GenericInstanceOf<&ColorGroupFormatterDefinition, T>)
    VX_CLASS(ColorGroupFormatter, FlatFormatterBase<T>, "Parvex.Serialization", "ColorGroupFormatter`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

protected:
    // A property the type lacks fails when it is reached: the entries before it are written.
    void WriteContents(T& value, IDataWriter* writer) override
    {
        vexrt::Object* boxed = ToObject(value);
        for (Property* p : Properties().colors)
            ColorSerializer()->WriteValue(FromObject<VexalEngine::Color>(Get(p, boxed)), writer);
        for (Property* p : Properties().floats)
            FloatSerializer()->WriteValue(FromObject<float>(Get(p, boxed)), writer);
    }
    // One box takes all six changes, so a value type receives them all.
    void ReadContents(T& value, IDataReader* reader) override
    {
        vexrt::Object* boxed = ToObject(value);
        for (Property* p : Properties().colors)
            Set(p, boxed, vexrt::Box(ColorSerializer()->ReadValue(reader)));
        for (Property* p : Properties().floats)
            Set(p, boxed, vexrt::Box(FloatSerializer()->ReadValue(reader)));
        value = FromObject<T>(boxed);
    }

private:
    static TypedSerializer<VexalEngine::Color>* ColorSerializer() { return SerializerOf<VexalEngine::Color>(); }
    static TypedSerializer<float>* FloatSerializer() { return SerializerOf<float>(); }
    struct Found
    {
        Property* colors[4];
        Property* floats[2];
    };
    static const Found& Properties()
    {
        static const Found found = [] {
            Found f{};
            constexpr auto flags = vexrt::BindingFlags::Public | vexrt::BindingFlags::Instance | vexrt::BindingFlags::Static;
            for (int i = 0; i < 4; ++i)
                f.colors[i] = Keep(vexrt::Type::GetProperty(vexrt::ClassOf<T>(), vexrt::NewStringUTF8(ColorGroupTexts::kColors[i]), flags));
            for (int i = 0; i < 2; ++i)
                f.floats[i] = Keep(vexrt::Type::GetProperty(vexrt::ClassOf<T>(), vexrt::NewStringUTF8(ColorGroupTexts::kFloats[i]), flags));
            return f;
        }();
        return found;
    }
    static Property* Keep(Property* p)
    {
        if (p)
            vexrt::NewHandle(p, vexrt::HandleType::Strong);
        return p;
    }
    static vexrt::Object* Get(Property* p, vexrt::Object* target)
    {
        if (!p)
            vexrt::RaiseNullReference();
        return p->GetValue(target);
    }
    static void Set(Property* p, vexrt::Object* target, vexrt::Object* v)
    {
        if (!p)
            vexrt::RaiseNullReference();
        p->SetValue(target, v);
    }
};

} // namespace Parvex::Serialization
