// The formatters of the engine's small value types, of the core library's dates, durations and
// versions, and of type descriptors: each value is a short run of entries, unnamed and read back
// by position, except the keyframe's version entry and the gradient's mode entry.
#pragma once
#include "Host/ManagedRuntime/CoreLib/DateTime.h"
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Host/ManagedRuntime/CoreLib/Version.h"
#include "Managed/Engine/AnimationCurve.h"
#include "Managed/Engine/LayerMask.h"
#include "Managed/Engine/LightsAndLines.h"
#include "Managed/Engine/Quaternion.h"
#include "Managed/Engine/Rect.h"
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Engine/YieldInstructions.h"
#include "Managed/Serializer/Collections/CollectionReads.h"
#include "Managed/Serializer/Core/MemberwiseFormatter.h"
#include "Managed/Serializer/Values/FlatFormatterBase.h"

namespace Parvex::Serialization
{

// Texts that are part of the stored data.
namespace ValueTexts
{
inline constexpr char kKeyframeVersionEntry[] = "version";
// Keys that carry weights have this property; the older layout cannot hold them.
inline constexpr char kWeightedKeyProperty[] = "weightedMode";
// The gradient's mode property, whose name is also the name of its entry.
inline constexpr char kGradientModeProperty[] = "mode";
inline constexpr char kGradientModeWriteFailed[] = "The gradient's mode could not be written; the gradient is stored without it.";
inline constexpr char kGradientModeReadFailed[] = "The gradient's stored mode could not be read; the gradient keeps the mode it had.";
} // namespace ValueTexts

// A value stored as a run of its members, each through its own type's serializer, in this order.
template <class T, auto... Members>
struct MemberRun
{
    static void Write(const T& value, IDataWriter* writer)
    {
        (SerializerOf<std::remove_cvref_t<decltype(value.*Members)>>()->WriteValue(value.*Members, writer), ...);
    }
    static constexpr bool kAllArithmetic = (std::is_arithmetic_v<std::remove_cvref_t<decltype(std::declval<T&>().*Members)>> && ...);
    // The whole node at once, where the members are all numbers stored at their own widths.
    static bool TryReadWholeNode(BinaryDataReader* reader, vexrt::Object* typeObject, T& value)
    {
        if constexpr (kAllArithmetic)
        {
            T read{};
            if (!reader->TryReadExactNodeRun(typeObject, read.*Members...))
                return false;
            value = read;
            return true;
        }
        else
            return false;
    }
    static void Read(T& value, IDataReader* reader)
    {
        if constexpr (kAllArithmetic)
            if (BinaryDataReader::TryReadExactRun(reader, value.*Members...))
                return;
        ((value.*Members = ReadMember<std::remove_cvref_t<decltype(value.*Members)>>(reader)), ...);
    }
    template <class M>
    static M ReadMember(IDataReader* reader)
    {
        if constexpr (std::is_arithmetic_v<M>)
            return ReadPrimitive<M>(reader);
        else
            return SerializerOf<M>()->ReadValue(reader);
    }
};

#define VX_MEMBERS_MemberRunFormatter(F, S, M, X)
#define VX_MEMBER_RUN_FORMATTER(Name, Type, ...) \
    class Name : public FlatFormatterBase<Type> \
    { \
        VX_CLASS_WITH(Name, MemberRunFormatter, FlatFormatterBase<Type>, "Parvex.Serialization", #Name, kSerializerImage, \
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed) \
        using Run = MemberRun<Type, __VA_ARGS__>; \
        /* The value lives here, not behind ReadContents' reference, so it is returned from registers. */ \
        Type Deserialize(IDataReader* reader) override \
        { \
            Type value{}; \
            Run::Read(value, reader); \
            return value; \
        } \
        bool TryReadWholeNode(BinaryDataReader* reader, vexrt::Object* typeObject, Type& value) override \
        { \
            return Run::TryReadWholeNode(reader, typeObject, value); \
        } \
\
    protected: \
        void WriteContents(Type& value, IDataWriter* writer) override { Run::Write(value, writer); } \
        void ReadContents(Type& value, IDataReader* reader) override { Run::Read(value, reader); } \
    };
VX_MEMBER_RUN_FORMATTER(Vector2Formatter, VexalEngine::Vector2, &VexalEngine::Vector2::x, &VexalEngine::Vector2::y)
VX_MEMBER_RUN_FORMATTER(Vector3Formatter, VexalEngine::Vector3, &VexalEngine::Vector3::x, &VexalEngine::Vector3::y, &VexalEngine::Vector3::z)
VX_MEMBER_RUN_FORMATTER(Vector4Formatter, VexalEngine::Vector4, &VexalEngine::Vector4::x, &VexalEngine::Vector4::y, &VexalEngine::Vector4::z,
                        &VexalEngine::Vector4::w)
VX_MEMBER_RUN_FORMATTER(QuaternionFormatter, VexalEngine::Quaternion, &VexalEngine::Quaternion::x, &VexalEngine::Quaternion::y,
                        &VexalEngine::Quaternion::z, &VexalEngine::Quaternion::w)
VX_MEMBER_RUN_FORMATTER(ColorFormatter, VexalEngine::Color, &VexalEngine::Color::r, &VexalEngine::Color::g, &VexalEngine::Color::b,
                        &VexalEngine::Color::a)
VX_MEMBER_RUN_FORMATTER(Color32Formatter, VexalEngine::Color32, &VexalEngine::Color32::r, &VexalEngine::Color32::g, &VexalEngine::Color32::b,
                        &VexalEngine::Color32::a)
// The rectangle's and the layer mask's accessors read and store their fields unchanged.
VX_MEMBER_RUN_FORMATTER(RectFormatter, VexalEngine::Rect, &VexalEngine::Rect::x, &VexalEngine::Rect::y, &VexalEngine::Rect::width,
                        &VexalEngine::Rect::height)
VX_MEMBER_RUN_FORMATTER(LayerMaskFormatter, VexalEngine::LayerMask, &VexalEngine::LayerMask::m_Mask)
VX_MEMBER_RUN_FORMATTER(GradientAlphaKeyFormatter, VexalEngine::GradientAlphaKey, &VexalEngine::GradientAlphaKey::alpha,
                        &VexalEngine::GradientAlphaKey::time)
// The colour is a nested node of its own, through the colour's serializer.
VX_MEMBER_RUN_FORMATTER(GradientColorKeyFormatter, VexalEngine::GradientColorKey, &VexalEngine::GradientColorKey::color,
                        &VexalEngine::GradientColorKey::time)
#undef VX_MEMBER_RUN_FORMATTER

// Centre, then size (twice the extents); reading stores half the size as the extents.
#define VX_MEMBERS_BoundsFormatter(F, S, M, X)
class BoundsFormatter : public FlatFormatterBase<VexalEngine::Bounds>
{
    VX_CLASS(BoundsFormatter, FlatFormatterBase<VexalEngine::Bounds>, "Parvex.Serialization", "BoundsFormatter", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

protected:
    void WriteContents(VexalEngine::Bounds& value, IDataWriter* writer) override;
    void ReadContents(VexalEngine::Bounds& value, IDataReader* reader) override;
};

// Written in the versioned layout (a named version entry, then the key member by member) when
// the engine's key has weights, else in the older five-entry layout; either layout reads.
#define VX_MEMBERS_KeyframeFormatter(F, S, M, X) \
    S(bool, s_UsesVersionedLayout, vexrt::FieldAttr::Public) \
    S(vexrt::Object*, s_KeyframeMemberFormatter, vexrt::FieldAttr::Private)
class KeyframeFormatter : public FlatFormatterBase<VexalEngine::Keyframe>
{
    VX_CLASS(KeyframeFormatter, FlatFormatterBase<VexalEngine::Keyframe>, "Parvex.Serialization", "KeyframeFormatter", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    using MemberFormatter = MemberwiseFormatter<VexalEngine::Keyframe>;
    // Whether the engine's key type has the weighted-key property.
    static bool KeyHasWeights();
    static MemberFormatter* KeyframeMemberFormatter();
    // Fixes the layout once, before the first key is written or read.
    static void EnsureSetUp();

protected:
    void WriteContents(VexalEngine::Keyframe& value, IDataWriter* writer) override;
    void ReadContents(VexalEngine::Keyframe& value, IDataReader* reader) override;
};

// The key array, then the two wrap modes; the curve is made from the keys it reads.
#define VX_MEMBERS_AnimationCurveFormatter(F, S, M, X)
class AnimationCurveFormatter : public FlatFormatterBase<VexalEngine::AnimationCurve*>
{
    VX_CLASS(AnimationCurveFormatter, FlatFormatterBase<VexalEngine::AnimationCurve*>, "Parvex.Serialization", "AnimationCurveFormatter",
             kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

protected:
    VexalEngine::AnimationCurve* CreateUninitializedValue() override { return nullptr; }
    void WriteContents(VexalEngine::AnimationCurve*& value, IDataWriter* writer) override;
    void ReadContents(VexalEngine::AnimationCurve*& value, IDataReader* reader) override;
};

// The alpha keys, then the colour keys, then the mode as a named entry when the gradient type has
// its mode property. The gradient is made (its engine side too) and registered before its keys
// are read. A failing mode costs a warning, never the gradient.
#define VX_MEMBERS_GradientFormatter(F, S, M, X) S(vexrt::RuntimePropertyInfo*, s_ModeProperty, vexrt::FieldAttr::Public)
class GradientFormatter : public FlatFormatterBase<VexalEngine::Gradient*>
{
    VX_CLASS(GradientFormatter, FlatFormatterBase<VexalEngine::Gradient*>, "Parvex.Serialization", "GradientFormatter", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    // Looks the mode property up once, before the first gradient is written or read.
    static void EnsureSetUp();

protected:
    VexalEngine::Gradient* CreateUninitializedValue() override;
    void WriteContents(VexalEngine::Gradient*& value, IDataWriter* writer) override;
    void ReadContents(VexalEngine::Gradient*& value, IDataReader* reader) override;
};

// The 64-bit binary form: ticks and kind, a local time as its UTC instant.
#define VX_MEMBERS_DateTimeFormatter(F, S, M, X)
class DateTimeFormatter : public FlatFormatterBase<vexrt::DateTime>
{
    VX_CLASS(DateTimeFormatter, FlatFormatterBase<vexrt::DateTime>, "Parvex.Serialization", "DateTimeFormatter", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

protected:
    void WriteContents(vexrt::DateTime& value, IDataWriter* writer) override;
    void ReadContents(vexrt::DateTime& value, IDataReader* reader) override;
};

// The round-trip text (yyyy-MM-ddTHH:mm:ss.fffffff and the offset), written and parsed invariantly.
#define VX_MEMBERS_DateTimeOffsetFormatter(F, S, M, X)
class DateTimeOffsetFormatter : public FlatFormatterBase<vexrt::DateTimeOffset>
{
    VX_CLASS(DateTimeOffsetFormatter, FlatFormatterBase<vexrt::DateTimeOffset>, "Parvex.Serialization", "DateTimeOffsetFormatter",
             kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    // The round-trip text's exact pattern; false for anything else.
    static bool TryParseRoundTrip(vexrt::String* text, vexrt::DateTimeOffset& value);

protected:
    void WriteContents(vexrt::DateTimeOffset& value, IDataWriter* writer) override;
    void ReadContents(vexrt::DateTimeOffset& value, IDataReader* reader) override;
};

#define VX_MEMBERS_TimeSpanFormatter(F, S, M, X)
class TimeSpanFormatter : public FlatFormatterBase<vexrt::TimeSpan>
{
    VX_CLASS(TimeSpanFormatter, FlatFormatterBase<vexrt::TimeSpan>, "Parvex.Serialization", "TimeSpanFormatter", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

protected:
    void WriteContents(vexrt::TimeSpan& value, IDataWriter* writer) override;
    void ReadContents(vexrt::TimeSpan& value, IDataReader* reader) override;
};

// Major, minor, build, revision; an undefined part is -1.
#define VX_MEMBERS_VersionFormatter(F, S, M, X)
class VersionFormatter : public FlatFormatterBase<vexrt::Version*>
{
    VX_CLASS(VersionFormatter, FlatFormatterBase<vexrt::Version*>, "Parvex.Serialization", "VersionFormatter", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

protected:
    vexrt::Version* CreateUninitializedValue() override { return nullptr; }
    void WriteContents(vexrt::Version*& value, IDataWriter* writer) override;
    void ReadContents(vexrt::Version*& value, IDataReader* reader) override;
};

// A type descriptor as the name the context's binder gives it. Type objects have no C++ class of
// their own: the formatter takes them as objects.
#define VX_MEMBERS_TypeFormatter(F, S, M, X)
class TypeFormatter : public FlatFormatterBase<vexrt::Object*>
{
    VX_CLASS(TypeFormatter, FlatFormatterBase<vexrt::Object*>, "Parvex.Serialization", "TypeFormatter", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    // The class of type descriptors.
    static vexrt::Class* DescriptorClass();

protected:
    vexrt::Object* CreateUninitializedValue() override { return nullptr; }
    void WriteContents(vexrt::Object*& value, IDataWriter* writer) override;
    void ReadContents(vexrt::Object*& value, IDataReader* reader) override;
};

// The engine type the serializer never stores: nothing is written, null is read, whatever the data holds.
#define VX_MEMBERS_NeverSerializedTypeFormatter(F, S, M, X)
class NeverSerializedTypeFormatter : public TypedFormatter<VexalEngine::Coroutine*>
{
    VX_CLASS(NeverSerializedTypeFormatter, TypedFormatter<VexalEngine::Coroutine*>, "Parvex.Serialization", "NeverSerializedTypeFormatter",
             kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    void Serialize(VexalEngine::Coroutine*, IDataWriter*) override {}
    VexalEngine::Coroutine* Deserialize(IDataReader*) override { return nullptr; }
};

} // namespace Parvex::Serialization
