#include "Managed/Serializer/Values/ValueFormatters.h"
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Serializer/Config/DebugContext.h"
#include "Managed/Serializer/Core/CompositeSerializer.h"
#include "Managed/Serializer/Core/SerializationPolicies.h"
#include "Managed/Serializer/Values/TypeLocators.h"

namespace Parvex::Serialization
{
using VexalEngine::Bounds;
using VexalEngine::Vector3;
using EngineKey = VexalEngine::Keyframe;
using EngineCurve = VexalEngine::AnimationCurve;
using EngineGradient = VexalEngine::Gradient;
using VexalEngine::KeyframeArray;
using VexalEngine::WrapMode;
using vexrt::Class;
using vexrt::Object;
using vexrt::String;

namespace
{
String* Text(const char* utf8) { return vexrt::NewStringUTF8(utf8); }
bool NameIs(String* name, const char* text) { return name && vexrt::StringEquals(name, text); }
} // namespace

// ---- Bounds ----

void BoundsFormatter::WriteContents(Bounds& value, IDataWriter* writer)
{
    SerializerOf<Vector3>()->WriteValue(value.get_center(), writer);
    SerializerOf<Vector3>()->WriteValue(value.get_size(), writer);
}

void BoundsFormatter::ReadContents(Bounds& value, IDataReader* reader)
{
    value.set_center(SerializerOf<Vector3>()->ReadValue(reader));
    value.set_size(SerializerOf<Vector3>()->ReadValue(reader));
}

// ---- Keyframe ----

bool KeyframeFormatter::KeyHasWeights()
{
    constexpr auto flags = vexrt::BindingFlags::Public | vexrt::BindingFlags::Instance | vexrt::BindingFlags::Static;
    return vexrt::Type::GetProperty(vexrt::ClassOf<EngineKey>(), Text(ValueTexts::kWeightedKeyProperty), flags) != nullptr;
}

void KeyframeFormatter::EnsureSetUp()
{
    static std::once_flag once;
    std::call_once(once, [] {
        s_UsesVersionedLayout = KeyHasWeights();
        if (s_UsesVersionedLayout)
            KeyframeMemberFormatter();
    });
}

// Two threads racing here each make an equivalent formatter; either one serves.
KeyframeFormatter::MemberFormatter* KeyframeFormatter::KeyframeMemberFormatter()
{
    Object* made = __atomic_load_n(&s_KeyframeMemberFormatter, __ATOMIC_ACQUIRE);
    if (!made)
    {
        made = MemberFormatter::Create(SerializationPolicies::AllFields());
        __atomic_store_n(&s_KeyframeMemberFormatter, made, __ATOMIC_RELEASE);
    }
    return static_cast<MemberFormatter*>(made);
}

void KeyframeFormatter::WriteContents(EngineKey& value, IDataWriter* writer)
{
    EnsureSetUp();
    if (s_UsesVersionedLayout)
    {
        writer->WriteInt32(Text(ValueTexts::kKeyframeVersionEntry), 1);
        KeyframeMemberFormatter()->Serialize(value, writer);
        return;
    }
    auto* floats = SerializerOf<float>();
    floats->WriteValue(value.m_InTangent, writer);
    floats->WriteValue(value.m_OutTangent, writer);
    floats->WriteValue(value.m_Time, writer);
    floats->WriteValue(value.m_Value, writer);
    // The key's tangent mode, which this engine no longer keeps.
    SerializerOf<int32_t>()->WriteValue(0, writer);
}

void KeyframeFormatter::ReadContents(EngineKey& value, IDataReader* reader)
{
    EnsureSetUp();
    String* name = nullptr;
    if (reader->PeekEntry(name) == EntryType::Integer && NameIs(name, ValueTexts::kKeyframeVersionEntry))
    {
        int32_t version = 0;
        reader->ReadInt32(version);
        value = KeyframeMemberFormatter()->Deserialize(reader);
        return;
    }
    auto* floats = SerializerOf<float>();
    value.m_InTangent = floats->ReadValue(reader);
    value.m_OutTangent = floats->ReadValue(reader);
    value.m_Time = floats->ReadValue(reader);
    value.m_Value = floats->ReadValue(reader);
    SerializerOf<int32_t>()->ReadValue(reader);
}

// ---- AnimationCurve ----

void AnimationCurveFormatter::WriteContents(EngineCurve*& value, IDataWriter* writer)
{
    SerializerOf<KeyframeArray*>()->WriteValue(value->get_keys(), writer);
    SerializerOf<WrapMode>()->WriteValue(value->get_preWrapMode(), writer);
    SerializerOf<WrapMode>()->WriteValue(value->get_postWrapMode(), writer);
}

// The curve exists only once its keys are read, so nothing registers it under its node's id.
void AnimationCurveFormatter::ReadContents(EngineCurve*& value, IDataReader* reader)
{
    value = EngineCurve::Make(SerializerOf<KeyframeArray*>()->ReadValue(reader));
    value->set_preWrapMode(SerializerOf<WrapMode>()->ReadValue(reader));
    value->set_postWrapMode(SerializerOf<WrapMode>()->ReadValue(reader));
}

// ---- Gradient ----

void GradientFormatter::EnsureSetUp()
{
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr auto flags = vexrt::BindingFlags::Instance | vexrt::BindingFlags::Public | vexrt::BindingFlags::NonPublic;
        s_ModeProperty = vexrt::Type::GetProperty(vexrt::ClassOf<EngineGradient>(), Text(ValueTexts::kGradientModeProperty), flags);
    });
}

EngineGradient* GradientFormatter::CreateUninitializedValue()
{
    auto* gradient = vexrt::New<EngineGradient>();
    gradient->Ctor();
    return gradient;
}

namespace
{
// A failing mode is reported and the gradient stands; an abort still stops the whole run.
template <class Step>
void GuardedMode(DebugContext* debug, const char* warning, Step step)
{
    try
    {
        step();
    }
    catch (const vexrt::ManagedException& e)
    {
        if (general::IsAbort(e))
            throw;
        debug->LogWarning(Text(warning));
    }
}
} // namespace

void GradientFormatter::WriteContents(EngineGradient*& value, IDataWriter* writer)
{
    EnsureSetUp();
    SerializerOf<VexalEngine::GradientAlphaKeyArray*>()->WriteValue(value->get_alphaKeys(), writer);
    SerializerOf<VexalEngine::GradientColorKeyArray*>()->WriteValue(value->get_colorKeys(), writer);
    vexrt::RuntimePropertyInfo* mode = s_ModeProperty;
    if (!mode)
        return;
    GuardedMode(general::DebugOf(writer), ValueTexts::kGradientModeWriteFailed,
                [&] { SerializerOf<Object*>()->WriteValue(Text(ValueTexts::kGradientModeProperty), mode->GetValue(value), writer); });
}

void GradientFormatter::ReadContents(EngineGradient*& value, IDataReader* reader)
{
    EnsureSetUp();
    value->set_alphaKeys(SerializerOf<VexalEngine::GradientAlphaKeyArray*>()->ReadValue(reader));
    value->set_colorKeys(SerializerOf<VexalEngine::GradientColorKeyArray*>()->ReadValue(reader));
    vexrt::RuntimePropertyInfo* mode = s_ModeProperty;
    String* name = nullptr;
    reader->PeekEntry(name);
    if (!NameIs(name, ValueTexts::kGradientModeProperty))
        return;
    GuardedMode(general::DebugOf(reader), ValueTexts::kGradientModeReadFailed, [&] {
        if (mode)
            mode->SetValue(value, SerializerOf<Object*>()->ReadValue(reader));
        else
            reader->SkipEntry();
    });
}

// ---- Dates, durations, versions ----

void DateTimeFormatter::WriteContents(vexrt::DateTime& value, IDataWriter* writer) { writer->WriteInt64(nullptr, value.ToBinary()); }

void DateTimeFormatter::ReadContents(vexrt::DateTime& value, IDataReader* reader)
{
    if (reader->PeekEntry() != EntryType::Integer)
        return;
    int64_t binary = 0;
    reader->ReadInt64(binary);
    value = vexrt::DateTime::FromBinary(binary);
}

void DateTimeOffsetFormatter::WriteContents(vexrt::DateTimeOffset& value, IDataWriter* writer) { writer->WriteString(nullptr, value.ToString(Text("o"))); }

namespace
{
bool Digits(const char16_t* at, int count, int32_t& value)
{
    value = 0;
    for (int i = 0; i < count; ++i)
    {
        if (at[i] < u'0' || at[i] > u'9')
            return false;
        value = value * 10 + (at[i] - u'0');
    }
    return true;
}
} // namespace

// yyyy-MM-ddTHH:mm:ss.fffffff+hh:mm, and nothing else: no culture decides how it reads.
bool DateTimeOffsetFormatter::TryParseRoundTrip(String* text, vexrt::DateTimeOffset& value)
{
    constexpr int32_t kLength = 33;
    if (!text || text->Length() != kLength)
        return false;
    const char16_t* c = text->Chars();
    int32_t year, month, day, hour, minute, second, fraction, offsetHours, offsetMinutes;
    if (c[4] != u'-' || c[7] != u'-' || c[10] != u'T' || c[13] != u':' || c[16] != u':' || c[19] != u'.' || (c[27] != u'+' && c[27] != u'-') ||
        c[30] != u':')
        return false;
    if (!Digits(c, 4, year) || !Digits(c + 5, 2, month) || !Digits(c + 8, 2, day) || !Digits(c + 11, 2, hour) || !Digits(c + 14, 2, minute) ||
        !Digits(c + 17, 2, second) || !Digits(c + 20, 7, fraction) || !Digits(c + 28, 2, offsetHours) || !Digits(c + 31, 2, offsetMinutes))
        return false;
    if (offsetMinutes > 59)
        return false;
    try
    {
        int64_t clock = vexrt::DateTime::Create(year, month, day, hour, minute, second).get_Ticks() + fraction;
        int64_t offset = (int64_t(offsetHours) * 60 + offsetMinutes) * vexrt::kTicksPerMinute;
        value = vexrt::DateTimeOffset::Create(clock, vexrt::TimeSpan{c[27] == u'-' ? -offset : offset});
        return true;
    }
    catch (const vexrt::ManagedException&)
    {
        return false;
    }
}

void DateTimeOffsetFormatter::ReadContents(vexrt::DateTimeOffset& value, IDataReader* reader)
{
    if (reader->PeekEntry() != EntryType::String)
        return;
    String* text = nullptr;
    reader->ReadString(text);
    if (!TryParseRoundTrip(text, value))
        value = vexrt::DateTimeOffset::MinValue();
}

void TimeSpanFormatter::WriteContents(vexrt::TimeSpan& value, IDataWriter* writer) { writer->WriteInt64(nullptr, value.get_Ticks()); }

void TimeSpanFormatter::ReadContents(vexrt::TimeSpan& value, IDataReader* reader)
{
    if (reader->PeekEntry() != EntryType::Integer)
        return;
    int64_t ticks = 0;
    reader->ReadInt64(ticks);
    value = vexrt::TimeSpan::FromTicks(ticks);
}

void VersionFormatter::WriteContents(vexrt::Version*& value, IDataWriter* writer)
{
    writer->WriteInt32(nullptr, value->get_Major());
    writer->WriteInt32(nullptr, value->get_Minor());
    writer->WriteInt32(nullptr, value->get_Build());
    writer->WriteInt32(nullptr, value->get_Revision());
}

void VersionFormatter::ReadContents(vexrt::Version*& value, IDataReader* reader)
{
    int32_t major = 0, minor = 0, build = 0, revision = 0;
    if (!reader->ReadInt32(major))
        major = 0;
    if (!reader->ReadInt32(minor))
        minor = 0;
    if (!reader->ReadInt32(build))
        build = 0;
    if (!reader->ReadInt32(revision))
        revision = 0;
    if (major < 0 || minor < 0)
        value = vexrt::Version::Create(0, 0);
    else if (build < 0)
        value = vexrt::Version::Create(major, minor);
    else if (revision < 0)
        value = vexrt::Version::Create(major, minor, build);
    else
        value = vexrt::Version::Create(major, minor, build, revision);
}

// ---- Type descriptors ----

Class* TypeFormatter::DescriptorClass()
{
    static Class* const descriptor = vexrt::TypeObjectOf(vexrt::ClassOf<Object>())->GetClass();
    return descriptor;
}

void TypeFormatter::WriteContents(Object*& value, IDataWriter* writer)
{
    DebugContext* debug = writer->get_Context()->get_Config()->get_DebugContext();
    writer->WriteString(nullptr, writer->get_Binder()->TypeToName(vexrt::ClassFromTypeObject(value), debug));
}

void TypeFormatter::ReadContents(Object*& value, IDataReader* reader)
{
    if (reader->PeekEntry() != EntryType::String)
        return;
    String* name = nullptr;
    reader->ReadString(name);
    DebugContext* debug = reader->get_Context()->get_Config()->get_DebugContext();
    value = name ? vexrt::TypeObjectOf(reader->get_Binder()->NameToType(name, debug)) : nullptr;
    if (value)
        RegisterNodeReference(value, reader);
}

bool TypeFormatterLocator::TryGetFormatter(Class* type, FormatterSearchStage, Object*, Object*& formatter)
{
    formatter = nullptr;
    if (!type || !vexrt::Type::IsAssignableFrom(TypeFormatter::DescriptorClass(), type))
        return false;
    formatter = vexrt::New<TypeFormatter>();
    return true;
}

bool NamedTypeFormatterLocator::TryGetFormatter(Class* type, FormatterSearchStage stage, Object*, Object*& formatter)
{
    formatter = nullptr;
    if (stage != FormatterSearchStage::BeforeRegistered || !type || !vexrt::StringEquals(vexrt::Type::FullName(type), kColorGroupTypeName))
        return false;
    formatter = FormatterLocator::NewFormatter(vexrt::MakeGenericType(&ColorGroupFormatterDefinition, &type, 1));
    return true;
}

} // namespace Parvex::Serialization
