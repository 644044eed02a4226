#include <gtest/gtest.h>
#include "Managed/Serializer/Binary/NodeInfo.h"
#include "Managed/Serializer/Core/FormatterLocator.h"
#include "Managed/Serializer/Core/CompositeSerializer.h"
#include "Managed/Serializer/Core/MemberwiseFormatter.h"
#include "Managed/Serializer/Core/SerializationPolicies.h"
#include "Managed/Serializer/Tests/DataFormatFixtures.h"
#include "Managed/Serializer/Tests/EngineNatives.h"
#include "Managed/Serializer/Tests/SaveFixtures.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

using namespace sertest;

// A module of its own, so its registrations reach no other test's image.
#define VX_LOCATOR_IMAGE "LocatorTests.dll"

namespace sertest
{
#define VX_MEMBERS_Plain(F, S, M, X) F(int32_t, value, FieldAttr::Public)
class Plain : public vexrt::Object
{
    VX_CLASS(Plain, vexrt::Object, "Tests.Locator", "Plain", VX_LOCATOR_IMAGE, TypeAttr::Public)
};
#define VX_MEMBERS_Refused(F, S, M, X) F(int32_t, value, FieldAttr::Public)
class Refused : public vexrt::Object
{
    VX_CLASS(Refused, vexrt::Object, "Tests.Locator", "Refused", VX_LOCATOR_IMAGE, TypeAttr::Public)
};
#define VX_MEMBERS_Early(F, S, M, X)
class Early : public vexrt::Object
{
    VX_CLASS(Early, vexrt::Object, "Tests.Locator", "Early", VX_LOCATOR_IMAGE, TypeAttr::Public)
};
#define VX_MEMBERS_Late(F, S, M, X)
class Late : public vexrt::Object
{
    VX_CLASS(Late, vexrt::Object, "Tests.Locator", "Late", VX_LOCATOR_IMAGE, TypeAttr::Public)
};
#define VX_MEMBERS_Stray(F, S, M, X) F(int32_t, value, FieldAttr::Public)
class Stray : public vexrt::Object
{
    VX_CLASS(Stray, vexrt::Object, "Tests.Locator", "Stray", VX_LOCATOR_IMAGE, TypeAttr::Public)
};
// No formatter code is compiled for it.
#define VX_MEMBERS_Uncompiled(F, S, M, X)
class Uncompiled : public vexrt::Object
{
    VX_CLASS(Uncompiled, vexrt::Object, "Tests.Locator", "Uncompiled", VX_LOCATOR_IMAGE, TypeAttr::Public)
};

// A saved record whose item may be any of the types above.
#define VX_MEMBERS_Keeper(F, S, M, X) \
    F(vexrt::Object*, item, FieldAttr::Public) \
    F(int32_t, after, FieldAttr::Public)
class Keeper : public vexrt::Object
{
    VX_CLASS(Keeper, vexrt::Object, "Tests.Locator", "Keeper", VX_LOCATOR_IMAGE, TypeAttr::Public | TypeAttr::Serializable)
};
VX_SERIALIZABLE(Keeper)

// A registered formatter for Plain.
#define VX_MEMBERS_PlainFormatter(F, S, M, X)
class PlainFormatter : public TypedFormatter<Plain*>
{
    VX_CLASS(PlainFormatter, TypedFormatter<Plain*>, "Tests.Locator", "PlainFormatter", VX_LOCATOR_IMAGE, TypeAttr::Public)
    void Serialize(Plain*, IDataWriter*) override {}
    Plain* Deserialize(IDataReader*) override { return nullptr; }
};
// Registered for Refused with a higher priority, but turns it down.
#define VX_MEMBERS_PickyFormatter(F, S, M, X) X(Implements<IFormatterTypeCheck>)
class PickyFormatter : public TypedFormatter<Refused*>
{
    VX_CLASS(PickyFormatter, TypedFormatter<Refused*>, "Tests.Locator", "PickyFormatter", VX_LOCATOR_IMAGE, TypeAttr::Public)
    void Serialize(Refused*, IDataWriter*) override {}
    Refused* Deserialize(IDataReader*) override { return nullptr; }
    bool CanFormat(Class*) { return false; }
};
// Registered with a lower priority than the picky one: what Refused ends with.
#define VX_MEMBERS_RefusedFormatter(F, S, M, X)
class RefusedFormatter : public TypedFormatter<Refused*>
{
    VX_CLASS(RefusedFormatter, TypedFormatter<Refused*>, "Tests.Locator", "RefusedFormatter", VX_LOCATOR_IMAGE, TypeAttr::Public)
    void Serialize(Refused*, IDataWriter*) override {}
    Refused* Deserialize(IDataReader*) override { return nullptr; }
};
// Abstract: its registration is ignored.
#define VX_MEMBERS_AbstractFormatter(F, S, M, X)
class AbstractFormatter : public TypedFormatter<Plain*>
{
    VX_CLASS(AbstractFormatter, TypedFormatter<Plain*>, "Tests.Locator", "AbstractFormatter", VX_LOCATOR_IMAGE,
             TypeAttr::Public | TypeAttr::Abstract)
};

inline int gLocatorCalls = 0;
// Claims Early before the registered formatters (answering no formatter) and Late after them;
// fails on Plain, which must not stop the search.
#define VX_MEMBERS_StagedLocator(F, S, M, X) X(Implements<IFormatterLocator>)
class StagedLocator : public vexrt::Object
{
    VX_CLASS(StagedLocator, vexrt::Object, "Tests.Locator", "StagedLocator", VX_LOCATOR_IMAGE, TypeAttr::Public)
    bool TryGetFormatter(Class* type, FormatterSearchStage stage, vexrt::Object*, vexrt::Object*& formatter)
    {
        ++gLocatorCalls;
        formatter = nullptr;
        if (type == ClassOf<Plain>() && stage == FormatterSearchStage::BeforeRegistered)
            Raise<InvalidOperationException>("locator failure");
        if (type == ClassOf<Early>())
            return stage == FormatterSearchStage::BeforeRegistered;
        if (type == ClassOf<Late>() && stage == FormatterSearchStage::AfterRegistered)
        {
            formatter = MemberwiseFormatter<Late*>::Create();
            return true;
        }
        return false;
    }
};

// Echoed and what derives from it are formatted by EchoFormatter`1<T> where T : Echoed, registered
// as its open definition: its typed formatter base is over its own parameter.
#define VX_MEMBERS_Echoed(F, S, M, X)
class Echoed : public vexrt::Object
{
    VX_CLASS(Echoed, vexrt::Object, "Tests.Locator", "Echoed", VX_LOCATOR_IMAGE, TypeAttr::Public)
};

inline Class gEchoFormatterDefinition{};
inline void DescribeEchoFormatter(ClassBuilder& b)
{
    b.BeginRaw("Tests.Locator", "EchoFormatter`1", VX_LOCATOR_IMAGE, TypeAttr::Public, kKindGenericDefinition, ClassOf<vexrt::Object>(), 0,
               ElementType::Class, nullptr, false);
    b.SetGenericParameters({"T"});
    b.SetParameterConstraints(0, 0, {ClassOf<Echoed>()});
    Class* parameter = b.GenericParameter(0);
    b.GetClass()->parent = MakeGenericType(DescribeOnce(&TypedFormatterDefinition, &VxDescribeGeneric_TypedFormatterDefinition), &parameter, 1);
}
inline Class* EchoFormatterDefinition() { return DescribeOnce(&gEchoFormatterDefinition, &DescribeEchoFormatter); }

template <class T>
class EchoFormatter : public TypedFormatter<T>
{
public:
#define VX_MEMBERS_EchoFormatter(F, S, M, X) X(vexrt::GenericInstanceOf<&gEchoFormatterDefinition, T>)
    VX_CLASS(EchoFormatter, TypedFormatter<T>, "Tests.Locator", "EchoFormatter`1", VX_LOCATOR_IMAGE, TypeAttr::Public)
    void Serialize(T, IDataWriter*) override {}
    T Deserialize(IDataReader*) override { return nullptr; }
};

} // namespace sertest

// Registrations whose data their constructors set, as image attributes are made here.
#define VX_FORMATTER_REGISTRATION(Name, Formatter, Rank) \
    namespace sertest \
    { \
    class Name : public RegisterFormatterAttribute \
    { \
    public: \
        VX_CLASS(Name, RegisterFormatterAttribute, "Tests.Locator", #Name, VX_LOCATOR_IMAGE, TypeAttr::Public) \
        void Ctor() \
        { \
            FormatterType = TypeObjectOf(ClassOf<Formatter>()); \
            Priority = Rank; \
        } \
    }; \
    } \
    VX_IMAGE_ATTRIBUTE(Name, VX_LOCATOR_IMAGE, sertest::Name)

namespace sertest
{
#define VX_MEMBERS_RegisterPlain(F, S, M, X) M(".ctor", &RegisterPlain::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
#define VX_MEMBERS_RegisterPicky(F, S, M, X) M(".ctor", &RegisterPicky::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
#define VX_MEMBERS_RegisterRefused(F, S, M, X) M(".ctor", &RegisterRefused::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
#define VX_MEMBERS_RegisterAbstract(F, S, M, X) M(".ctor", &RegisterAbstract::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
#define VX_MEMBERS_RegisterStaged(F, S, M, X) M(".ctor", &RegisterStaged::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
} // namespace sertest
VX_FORMATTER_REGISTRATION(RegisterPlain, PlainFormatter, 0)
VX_FORMATTER_REGISTRATION(RegisterPicky, PickyFormatter, 5)
VX_FORMATTER_REGISTRATION(RegisterRefused, RefusedFormatter, 1)
VX_FORMATTER_REGISTRATION(RegisterAbstract, AbstractFormatter, 9)

namespace sertest
{
class RegisterStaged : public RegisterFormatterLocator
{
public:
    VX_CLASS(RegisterStaged, RegisterFormatterLocator, "Tests.Locator", "RegisterStaged", VX_LOCATOR_IMAGE, TypeAttr::Public)
    void Ctor()
    {
        FormatterLocatorType = TypeObjectOf(ClassOf<StagedLocator>());
        Priority = 0;
    }
};
} // namespace sertest
VX_IMAGE_ATTRIBUTE(RegisterStaged, VX_LOCATOR_IMAGE, sertest::RegisterStaged)

namespace sertest
{
#define VX_MEMBERS_RegisterEcho(F, S, M, X) M(".ctor", &RegisterEcho::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class RegisterEcho : public RegisterFormatterAttribute
{
public:
    VX_CLASS(RegisterEcho, RegisterFormatterAttribute, "Tests.Locator", "RegisterEcho", VX_LOCATOR_IMAGE, TypeAttr::Public)
    void Ctor()
    {
        FormatterType = TypeObjectOf(EchoFormatterDefinition());
        Priority = 2;
    }
};
} // namespace sertest
VX_IMAGE_ATTRIBUTE(RegisterEcho, VX_LOCATOR_IMAGE, sertest::RegisterEcho)

namespace
{
// Compiled so that the fallback can be made for these.
Class* (*const kCompiled[])() = {&ClassOf<MemberwiseFormatter<Plain*>>, &ClassOf<MemberwiseFormatter<Refused*>>,
                                 &ClassOf<MemberwiseFormatter<Late*>>, &ClassOf<MemberwiseFormatter<Stray*>>,
                                 &ClassOf<EchoFormatter<Echoed*>>};
} // namespace

TEST(FormatterLocator, GathersRegistrationsThatQualifySortedByPriority)
{
    Initialize();
    std::vector<std::pair<std::string, int32_t>> ours;
    for (const FormatterInfo& info : FormatterLocator::Formatters())
        if (std::string(info.FormatterType->namespaze) == "Tests.Locator")
            ours.emplace_back(info.FormatterType->name, info.Priority);
    // The abstract formatter is left out; higher priority first.
    EXPECT_EQ(ours, (std::vector<std::pair<std::string, int32_t>>{{"PickyFormatter", 5}, {"EchoFormatter`1", 2}, {"RefusedFormatter", 1}, {"PlainFormatter", 0}}));
    int staged = 0;
    for (const FormatterLocatorInfo& info : FormatterLocator::Locators())
        staged += info.LocatorInstance->GetClass() == ClassOf<StagedLocator>();
    EXPECT_EQ(staged, 1);
    for (const FormatterInfo& info : FormatterLocator::Formatters())
        if (info.FormatterType == ClassOf<PickyFormatter>())
        {
            EXPECT_TRUE(info.ChecksType);
            EXPECT_EQ(info.TargetType, ClassOf<Refused>());
        }
}

// The library's seven locators carry the seven priorities its registrations are given, so that a
// locator another module registers lands among them where its priority says.
TEST(FormatterLocator, TheLibrarysLocatorsCarryTheirGivenPriorities)
{
    Initialize();
    std::vector<std::pair<std::string, int32_t>> library;
    for (const FormatterLocatorInfo& info : FormatterLocator::Locators())
        if (std::string(info.LocatorInstance->GetClass()->namespaze) == "Parvex.Serialization")
            library.emplace_back(info.LocatorInstance->GetClass()->name, info.Priority);
    EXPECT_EQ(library, (std::vector<std::pair<std::string, int32_t>>{{"SelfFormattingLocator", 0},
                                                                     {"DelegateFormatterLocator", -50},
                                                                     {"TypeFormatterLocator", -60},
                                                                     {"NamedTypeFormatterLocator", -70},
                                                                     {"ArrayLocator", -80},
                                                                     {"CollectionLocator", -100},
                                                                     {"SelfSerializingLocator", -110}}));
}

TEST(FormatterLocator, ChoosesInStageOrderAndCachesPerTypeAndPolicy)
{
    Initialize();
    InstallEngineNatives();
    FormatterLocator::ForgetChoicesForTests(); // an earlier run of the case chose them
    ScopedLogCapture log;
    vexrt::Object* marked = SerializationPolicies::MarkedOnly();
    vexrt::Object* all = SerializationPolicies::AllFields();
    // A failing locator is logged and the registered formatter still wins.
    vexrt::Object* plain = FormatterLocator::GetFormatter(ClassOf<Plain>(), marked);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetClass(), ClassOf<PlainFormatter>());
    // The locator's failure is logged once (the engine's exception log carries no text here).
    EXPECT_EQ(log.lines.size(), 1u);
    // Cached: the same object, and the locator is not asked again; null stands for MarkedOnly.
    int calls = gLocatorCalls;
    EXPECT_EQ(FormatterLocator::GetFormatter(ClassOf<Plain>(), nullptr), plain);
    EXPECT_EQ(FormatterLocator::GetFormatter<Plain*>(marked), plain);
    EXPECT_EQ(gLocatorCalls, calls);
    // Another policy selects again but shares the registered formatter's one instance.
    EXPECT_EQ(FormatterLocator::GetFormatter(ClassOf<Plain>(), all), plain);
    EXPECT_GT(gLocatorCalls, calls);

    // The picky formatter turns Refused down; the next registration takes it.
    EXPECT_EQ(FormatterLocator::GetFormatter(ClassOf<Refused>(), marked)->GetClass(), ClassOf<RefusedFormatter>());
    // Claimed before the registrations with no formatter: none is used.
    EXPECT_EQ(FormatterLocator::GetFormatter(ClassOf<Early>(), marked), nullptr);
    // Claimed after them: the locator's own new formatter.
    EXPECT_EQ(FormatterLocator::GetFormatter(ClassOf<Late>(), marked)->GetClass(), ClassOf<MemberwiseFormatter<Late*>>());
    // A type no one claims gets the member-by-member fallback.
    EXPECT_EQ(FormatterLocator::GetFormatter(ClassOf<Stray>(), marked)->GetClass(), ClassOf<MemberwiseFormatter<Stray*>>());
}

// A formatter registered over its own type parameter is closed over each type its constraints
// admit, and passes the others by.
TEST(FormatterLocator, ClosesAFormatterOverItsOwnParameterForWhatItsConstraintsAdmit)
{
    Initialize();
    InstallEngineNatives();
    ScopedLogCapture log;
    Class* target = nullptr;
    for (const FormatterInfo& info : FormatterLocator::Formatters())
        if (info.FormatterType == EchoFormatterDefinition())
            target = info.TargetType;
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target, EchoFormatterDefinition()->genericArgs[0]);

    vexrt::Object* echo = nullptr;
    ASSERT_EQ(RaisedBy([&] { echo = FormatterLocator::GetFormatter(ClassOf<Echoed>(), nullptr); }), "");
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(echo->GetClass(), ClassOf<EchoFormatter<Echoed*>>());
    EXPECT_EQ(FormatterLocator::GetFormatterInstance(ClassOf<EchoFormatter<Echoed*>>()), echo);
    // Stray is no Echoed: only the fallback fits it (the list is never cached).
    std::vector<vexrt::Object*> stray;
    ASSERT_EQ(RaisedBy([&] { stray = FormatterLocator::GetAllCompatibleFormatters(ClassOf<Stray>(), nullptr); }), "");
    ASSERT_EQ(stray.size(), 1u);
    EXPECT_EQ(stray[0]->GetClass(), ClassOf<MemberwiseFormatter<Stray*>>());
}

TEST(FormatterLocator, ListsEveryCompatibleFormatterFallbackLast)
{
    Initialize();
    InstallEngineNatives();
    ScopedLogCapture log;
    std::vector<vexrt::Object*> found = FormatterLocator::GetAllCompatibleFormatters(ClassOf<Refused>(), nullptr);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->GetClass(), ClassOf<RefusedFormatter>());
    EXPECT_EQ(found[1]->GetClass(), ClassOf<MemberwiseFormatter<Refused*>>());
}

TEST(FormatterLocator, RefusesWhatItCannotFormat)
{
    Initialize();
    InstallEngineNatives();
    for (Class* type : {ClassOf<int32_t>(), ClassOf<String*>(), ClassOf<Decimal>(), ClassOf<Guid>()})
        EXPECT_EQ(RaisedBy([&] { FormatterLocator::GetFormatter(type, nullptr); }), "ArgumentException") << type->name;
    EXPECT_EQ(RaisedBy([] { FormatterLocator::GetFormatter(nullptr, nullptr); }), "ArgumentNullException");
    // The typed form keeps a claimed "no formatter" null.
    EXPECT_EQ(FormatterLocator::GetFormatter<Early*>(nullptr), nullptr);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    EXPECT_EQ(RaisedBy([] { FormatterLocator::add_FormatterResolve(nullptr); }), "NotSupportedException");
    EXPECT_EQ(RaisedBy([] { FormatterLocator::remove_FormatterResolve(nullptr); }), "NotSupportedException");
#pragma GCC diagnostic pop
}

TEST(FormatterLocator, MissingCodeLogsTheTypeAndFails)
{
    Initialize();
    InstallEngineNatives();
    ScopedLogCapture log;
    EXPECT_EQ(RaisedBy([] { FormatterLocator::GetFormatter(ClassOf<Uncompiled>(), nullptr); }), "NotSupportedException");
    EXPECT_EQ(log.Count("No formatter could be made for Tests.Locator.Uncompiled"), 1);
    EXPECT_NE(MessageRaisedBy([] { FormatterLocator::GetFormatter(ClassOf<Uncompiled>(), nullptr); }).find("Tests.Locator.Uncompiled"),
              std::string::npos);
    // A generic type lists its arguments after itself, each with the name the binder gives it.
    Class* list = ClassOf<vexrt::List<Uncompiled*>>();
    EXPECT_EQ(RaisedBy([&] { FormatterLocator::GetFormatter(list, nullptr); }), "NotSupportedException");
    const std::string argument = "Tests.Locator.Uncompiled (bound as \"" + Utf8(TypeBinder::Default()->TypeToName(ClassOf<Uncompiled>(), nullptr)) + "\")";
    EXPECT_EQ(log.Count(Utf8(TypeHelpers::FullDisplayName(list)) + " (bound as \""), 1);
    EXPECT_EQ(log.Count(", " + argument + ". Register the type"), 1);
}

// A save that names an admitted type with no formatter, for want of compiled code or because a
// locator claimed the type without one: a lenient read fails that value alone and reads on, a
// strict one stops; a write reports the value rather than following a null formatter.
TEST(FormatterLocator, AValueWithNoFormatterFailsAloneInALenientRead)
{
    Initialize();
    InstallEngineNatives();
    ScopedLogCapture log;
    SerializableTypes::Register(ClassOf<Uncompiled>());
    SerializableTypes::Register(ClassOf<Early>());
    auto keeperWith = [](const char16_t* itemType) {
        return Cat({{0x02, 0x2F, 0, 0, 0, 0}, Text(u"Tests.Locator.Keeper, LocatorTests"), {0, 0, 0, 0}, {0x01}, Text(u"item"), {0x2F, 1, 0, 0, 0}, Text(itemType), {1, 0, 0, 0}, {0x05}, {23}, Text(u"after"), {9, 0, 0, 0}, {0x05}});
    };
    const struct
    {
        const char16_t* type;
        const char* failure;
    } cases[] = {{u"Tests.Locator.Uncompiled, LocatorTests", "exception NotSupportedException"},
                 {u"Tests.Locator.Early, LocatorTests", "exception InvalidOperationException"}};
    for (const auto& c : cases)
    {
        const B bytes = keeperWith(c.type);
        Keeper* read = ReadBack<Keeper*>(bytes);
        ASSERT_NE(read, nullptr) << c.failure;
        EXPECT_EQ(read->item, nullptr) << c.failure;
        EXPECT_EQ(read->after, 9) << c.failure;
        EXPECT_EQ(CountLogged(c.failure), 1u) << c.failure;
        EXPECT_EQ(RaisedBy([&] { ReadBack<Keeper*>(bytes, RecordingContext(ErrorHandlingPolicy::ThrowOnErrors)); }), "SerializationAbortException")
            << c.failure;
        // Passed over by a reader walking the entries, the node fails alone too.
        BinaryDataReader* reader = ReaderOver(Cat({{0x02, 0x2F, 1, 0, 0, 0}, Text(c.type), {1, 0, 0, 0}, {0x05}, {0x2C, 0x01}}));
        EXPECT_EQ(RaisedBy([&] { reader->SkipEntry(); }), "") << c.failure;
        EXPECT_EQ(CountLogged(c.failure), 1u) << c.failure;
        bool flag = false;
        EXPECT_TRUE(reader->ReadBoolean(flag)) << c.failure;
        EXPECT_TRUE(flag) << c.failure;
    }
    // Written, the member fails and is reported; the record goes on to its next member.
    auto* keeper = New<Keeper>();
    keeper->item = New<Early>();
    keeper->after = 4;
    B saved;
    EXPECT_EQ(RaisedBy([&] { saved = Save<Keeper*>(keeper); }), "");
    EXPECT_EQ(CountLogged("exception InvalidOperationException"), 1u);
    Keeper* again = ReadBack<Keeper*>(saved);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->item, nullptr);
    EXPECT_EQ(again->after, 4);
}
