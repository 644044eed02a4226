// Chooses the formatter that writes and reads the values of a type under a policy: the locators
// that act first, the formatters modules register, the locators that act after them, then the
// member-by-member fallback. Choices are cached per (type, policy) for the life of the process.
#pragma once
#include "Managed/Serializer/Core/Formatter.h"

namespace Parvex::Serialization
{

enum class FormatterSearchStage : int32_t
{
    BeforeRegistered = 0,
    AfterRegistered = 1,
};

struct IFormatterLocatorTable
{
    bool (*TryGetFormatter)(vexrt::Object* self, vexrt::Class* type, FormatterSearchStage stage, vexrt::Object* policy,
                            vexrt::Object*& formatter);
};
// Takes class records and an out argument, which managed metadata cannot name: table-only.
#define VX_MEMBERS_IFormatterLocator(F, S, M, X)
// A locator claims a family of types: true with a formatter (or with none) ends the search.
struct IFormatterLocator
{
    using VTable = IFormatterLocatorTable;
    VX_INTERFACE(IFormatterLocator, "Parvex.Serialization", "IFormatterLocator", kSerializerImage)
    static bool TryGetFormatter(vexrt::Object* self, vexrt::Class* type, FormatterSearchStage stage, vexrt::Object* policy,
                                vexrt::Object*& formatter)
    {
        return TableOf(self)->TryGetFormatter(self, type, stage, policy, formatter);
    }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o, vexrt::Class* t, FormatterSearchStage s, vexrt::Object* p, vexrt::Object*& f) {
        return static_cast<T*>(o)->TryGetFormatter(t, s, p, f);
    }};
};

struct IFormatterTypeCheckTable
{
    bool (*CanFormat)(vexrt::Object* self, vexrt::Class* type);
};
#define VX_MEMBERS_IFormatterTypeCheck(F, S, M, X)
// A formatter registered for a family of types that cannot format every member of it.
struct IFormatterTypeCheck
{
    using VTable = IFormatterTypeCheckTable;
    VX_INTERFACE(IFormatterTypeCheck, "Parvex.Serialization", "IFormatterTypeCheck", kSerializerImage)
    static bool CanFormat(vexrt::Object* self, vexrt::Class* type) { return TableOf(self)->CanFormat(self, type); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o, vexrt::Class* t) { return static_cast<T*>(o)->CanFormat(t); }};
};

struct FormatterInfo
{
    vexrt::Class* FormatterType;
    vexrt::Class* TargetType;
    bool ChecksType;
    int32_t Priority;
};

struct FormatterLocatorInfo
{
    vexrt::Object* LocatorInstance;
    int32_t Priority;
};

struct FormatterLocator
{
    // Null type: ArgumentNullException; null policy: MarkedOnly. A type written as a primitive:
    // ArgumentException. Code missing for a formatter: an error, then SerializationAbortException.
    static vexrt::Object* GetFormatter(vexrt::Class* type, vexrt::Object* policy);
    template <class T>
    static TypedFormatter<T>* GetFormatter(vexrt::Object* policy)
    {
        vexrt::Object* found = GetFormatter(vexrt::ClassOf<T>(), policy);
        if (found && !vexrt::IsSubclassOf(found->GetClass(), vexrt::ClassOf<TypedFormatter<T>>()))
            vexrt::RaiseInvalidCast();
        return static_cast<TypedFormatter<T>*>(found);
    }
    // Every candidate, in the order GetFormatter weighs them, the fallback last; nothing cached.
    static std::vector<vexrt::Object*> GetAllCompatibleFormatters(vexrt::Class* type, vexrt::Object* policy);
    // The resolution event of an older scheme: both raise NotSupportedException.
    [[deprecated("Use the new IFormatterLocator interface instead, and register your custom locator with the "
                 "RegisterFormatterLocator assembly attribute.")]] static void
    add_FormatterResolve(vexrt::Object* handler);
    [[deprecated("Use the new IFormatterLocator interface instead, and register your custom locator with the "
                 "RegisterFormatterLocator assembly attribute.")]] static void
    remove_FormatterResolve(vexrt::Object* handler);

    static vexrt::Object* CreateFormatter(vexrt::Class* type, vexrt::Object* policy);
    // The one shared instance of a formatter class; null (logged, retried later) when it cannot be made.
    static vexrt::Object* GetFormatterInstance(vexrt::Class* formatterType);
    // A new instance of a formatter class: its constructor's failure raised, a class that is no
    // formatter an invalid cast.
    static vexrt::Object* NewFormatter(vexrt::Class* formatterClass);
    // A class that is neither abstract nor an interface, with a public parameterless constructor.
    static bool IsConstructibleClass(vexrt::Class* type);
    // The sorted lists the first use gathered from every loaded module.
    // Forgets which formatter each type and policy got, so the next ask chooses again. For tests,
    // whose cases run twice in one process.
    static void ForgetChoicesForTests();
    static const std::vector<FormatterInfo>& Formatters();
    static const std::vector<FormatterLocatorInfo>& Locators();
};

} // namespace Parvex::Serialization
