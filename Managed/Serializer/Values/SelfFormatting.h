// Values that store themselves: those that write their own entries (ISelfSerializing) and
// those that add their state to a member bag of the core library's object-serialization
// protocol (ICustomSerializable). Their formatters, the two locators that hand them out, and
// the library's formatter declaration attributes.
#pragma once
#include "Host/ManagedRuntime/CoreLib/MemberBag.h"
#include "Managed/Serializer/Collections/CollectionReads.h"
#include "Managed/Serializer/Core/FormatterLocator.h"
#include "Managed/Serializer/Core/MemberwiseFormatter.h"

namespace Parvex::Serialization
{

struct ISelfSerializingTable
{
    void (*WriteTo)(vexrt::Object* self, IDataWriter* writer);
    void (*ReadFrom)(vexrt::Object* self, IDataReader* reader);
};
// Takes readers and writers, which managed metadata of interfaces does not list: table-only.
#define VX_MEMBERS_ISelfSerializing(F, S, M, X)
// A value that writes its contents into the open node and reads them back from it.
struct ISelfSerializing
{
    using VTable = ISelfSerializingTable;
    VX_INTERFACE(ISelfSerializing, "Parvex.Serialization", "ISelfSerializing", kSerializerImage)
    static void WriteTo(vexrt::Object* self, IDataWriter* writer) { TableOf(self)->WriteTo(self, writer); }
    static void ReadFrom(vexrt::Object* self, IDataReader* reader) { TableOf(self)->ReadFrom(self, reader); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o, IDataWriter* w) { static_cast<T*>(o)->WriteTo(w); },
                                         [](vexrt::Object* o, IDataReader* r) { static_cast<T*>(o)->ReadFrom(r); }};
};

// On a self-formatting type itself (not inherited): it formats itself before any registered formatter is asked.
#define VX_MEMBERS_FormatsSelfFirstMarker(F, S, M, X)
class FormatsSelfFirstMarker : public vexrt::Attribute
{
    VX_CLASS(FormatsSelfFirstMarker, vexrt::Attribute, "Parvex.Serialization", "FormatsSelfFirstMarker", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
};

VX_GENERIC_DEFINITION(SelfSerializingFormatterDefinition, "Parvex.Serialization", "SelfSerializingFormatter`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

// Hands the value the writer or the reader; adds nothing of its own.
template <class T>
class SelfSerializingFormatter : public FormatterBase<T>
{
public:
#define VX_MEMBERS_SelfSerializingFormatter(F, S, M, X) X(vexrt::GenericInstanceOf<&SelfSerializingFormatterDefinition, T>)
    VX_CLASS(SelfSerializingFormatter, FormatterBase<T>, "Parvex.Serialization", "SelfSerializingFormatter`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

protected:
    void WriteContents(T& value, IDataWriter* writer) override { ISelfSerializing::WriteTo(ToObject(value), writer); }
    void ReadContents(T& value, IDataReader* reader) override
    {
        vexrt::Object* box = ToObject(value);
        ISelfSerializing::ReadFrom(box, reader);
        value = FromObject<T>(box);
    }
};

// What every member-bag formatter shares, whatever its type.
namespace memberbags
{
inline constexpr char kTypeEntryName[] = "$type";
// The bag as one array node: per entry its type's name, then its value under its own name. A
// failing entry is logged and the next one follows.
void WriteBag(vexrt::MemberBag* bag, IDataWriter* writer);
// Null, nothing read, unless the next entry is an array. Pairs whose type does not bind are
// passed over; the array's end ends the reading whatever its count said.
vexrt::MemberBag* ReadBag(vexrt::Class* type, IDataReader* reader);
void WarnNoBagConstructor(vexrt::Class* type);
// A new instance of the type with the bag constructor run on it; the constructor's failure raised.
vexrt::Object* Construct(vexrt::Class* type, const vexrt::MethodInfo* constructor, vexrt::MemberBag* bag, vexrt::StreamingContext context);
} // namespace memberbags

VX_GENERIC_DEFINITION(CustomSerializableFormatterDefinition, "Parvex.Serialization", "CustomSerializableFormatter`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

// A value of the core library's object-serialization protocol: its member bag, rebuilt through
// its bag constructor. A type without one is formatted member by member, after one warning.
template <class T>
class CustomSerializableFormatter : public FormatterBase<T>
{
    static_assert(kIsReference<T>, "member bags rebuild reference values");
    using Fallback = MemberwiseFormatter<T>;

public:
#define VX_MEMBERS_CustomSerializableFormatter(F, S, M, X) X(vexrt::GenericInstanceOf<&CustomSerializableFormatterDefinition, T>)
    VX_CLASS(CustomSerializableFormatter, FormatterBase<T>, "Parvex.Serialization", "CustomSerializableFormatter`1",
             kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

    static const vexrt::MethodInfo* BagConstructor() { return Statics().constructor; }

protected:
    T CreateUninitializedValue() override { return nullptr; }

    void WriteContents(T& value, IDataWriter* writer) override
    {
        if (!Statics().constructor)
        {
            Statics().fallback->Serialize(value, writer);
            return;
        }
        SerializationContext* context = writer->get_Context();
        auto* bag = vexrt::MemberBag::Create(ToObject(value)->GetClass(), context->get_FormatterConverter());
        Guarded(collections::DebugOf(writer),
                [&] { vexrt::ICustomSerializable::AddMembersToBag(ToObject(value), bag, context->get_StreamingContext()); });
        memberbags::WriteBag(bag, writer);
    }

    void ReadContents(T& value, IDataReader* reader) override
    {
        if (!Statics().constructor)
        {
            value = Statics().fallback->Deserialize(reader);
            this->RegisterReference(value, reader);
            return;
        }
        vexrt::MemberBag* bag = memberbags::ReadBag(vexrt::ClassOf<T>(), reader);
        if (!bag)
            return;
        Guarded(collections::DebugOf(reader), [&] {
            T made = FromObject<T>(memberbags::Construct(vexrt::ClassOf<T>(), Statics().constructor, bag, reader->get_Context()->get_StreamingContext()));
            this->RegisterReference(made, reader);
            value = made;
        });
    }

private:
    struct Found
    {
        const vexrt::MethodInfo* constructor;
        Fallback* fallback;
    };
    static Found& Statics()
    {
        static Found found = [] {
            Found f{vexrt::ICustomSerializable::FindBagConstructor(vexrt::ClassOf<T>()), nullptr};
            if (!f.constructor)
            {
                memberbags::WarnNoBagConstructor(vexrt::ClassOf<T>());
                f.fallback = vexrt::New<Fallback>();
                vexrt::NewHandle(f.fallback, vexrt::HandleType::Strong);
            }
            return f;
        }();
        return found;
    }
};

// Self-formatting types: after the registered formatters, or before them with the marker.
#define VX_MEMBERS_SelfFormattingLocator(F, S, M, X) X(vexrt::Implements<IFormatterLocator>)
class SelfFormattingLocator : public vexrt::Object
{
    VX_CLASS(SelfFormattingLocator, vexrt::Object, "Parvex.Serialization", "SelfFormattingLocator", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    bool TryGetFormatter(vexrt::Class* type, FormatterSearchStage stage, vexrt::Object* policy, vexrt::Object*& formatter);
};

// Types of the object-serialization protocol, after the registered formatters.
#define VX_MEMBERS_SelfSerializingLocator(F, S, M, X) X(vexrt::Implements<IFormatterLocator>)
class SelfSerializingLocator : public vexrt::Object
{
    VX_CLASS(SelfSerializingLocator, vexrt::Object, "Parvex.Serialization", "SelfSerializingLocator", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    bool TryGetFormatter(vexrt::Class* type, FormatterSearchStage stage, vexrt::Object* policy, vexrt::Object*& formatter);
};

#define VX_MEMBERS_FormatterPriorityAttribute(F, S, M, X) F(int32_t, Priority, vexrt::FieldAttr::Public)
class FormatterPriorityAttribute : public vexrt::Attribute
{
    VX_CLASS(FormatterPriorityAttribute, vexrt::Attribute, "Parvex.Serialization", "FormatterPriorityAttribute", kSerializerImage,
             vexrt::TypeAttr::Public)
    static FormatterPriorityAttribute* Create(int32_t priority = 0);
};

#define VX_MEMBERS_GenericFormatterAttribute(F, S, M, X) \
    F(int32_t, Priority, vexrt::FieldAttr::Public) \
    F(vexrt::Object*, FormatterDefinition, vexrt::FieldAttr::Public)
class GenericFormatterAttribute : public vexrt::Attribute
{
    VX_CLASS(GenericFormatterAttribute, vexrt::Attribute, "Parvex.Serialization", "GenericFormatterAttribute", kSerializerImage,
             vexrt::TypeAttr::Public)
    // Null: ArgumentNullException; anything but an open generic definition: ArgumentException.
    static GenericFormatterAttribute* Create(vexrt::Class* formatterDefinition, int32_t priority);
};

// Markers without data: the library's own module carries the first.
#define VX_MEMBERS_FormatterMarker(F, S, M, X) M(".ctor", &Self::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
#define VX_FORMATTER_MARKER(Name) \
    class Name : public vexrt::Attribute \
    { \
        VX_CLASS_WITH(Name, FormatterMarker, vexrt::Attribute, "Parvex.Serialization", #Name, kSerializerImage, \
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed) \
        void Ctor() {} \
    };
VX_FORMATTER_MARKER(FormattersModuleMarker)
VX_FORMATTER_MARKER(EmittedFormatterMarker)
VX_FORMATTER_MARKER(SkipFormatterEmitMarker)
#undef VX_FORMATTER_MARKER

} // namespace Parvex::Serialization
