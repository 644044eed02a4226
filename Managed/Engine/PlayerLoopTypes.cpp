// The player loop's phase and system types of "VexalEngine.Experimental.PlayerLoop" and the
// low-level record type of "VexalEngine.Experimental.LowLevel": member-less structs that the
// loop's records hold as type identities, each system nested in its phase. The engine's
// core-module class table is their one list: every row of those namespaces becomes a type.
#include <array>
#include <string_view>
#include <utility>
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace VexalEngine::playerloop
{
struct ClassRow
{
    std::string_view namespaze, path;
};

constexpr ClassRow kCoreModuleRows[] = {
#define VX_SCRIPTING_CLASS(member, namespaze, path, lookup) {namespaze, path},
#define VX_SCRIPTING_METHOD(member, namespaze, klass, method, lookup)
#include "Runtime/Export/CoreModuleScriptingClasses.def"
#undef VX_SCRIPTING_CLASS
#undef VX_SCRIPTING_METHOD
};

constexpr bool IsPlayerLoopRow(const ClassRow& row)
{
    return row.namespaze == "VexalEngine.Experimental.PlayerLoop" || row.namespaze == "VexalEngine.Experimental.LowLevel";
}

constexpr size_t CountTypes()
{
    size_t n = 0;
    for (const ClassRow& row : kCoreModuleRows)
        n += IsPlayerLoopRow(row);
    return n;
}

// A phase has the namespace and no declaring type; a system is named after the slash and
// declared in the phase its path starts with.
struct TypeRow
{
    const char* namespaze = "";
    const char* name = "";
    int parent = -1;
};

constexpr std::array<TypeRow, CountTypes()> MakeTypes()
{
    std::array<TypeRow, CountTypes()> types{};
    std::array<std::string_view, CountTypes()> paths{};
    size_t n = 0;
    for (const ClassRow& row : kCoreModuleRows)
    {
        if (!IsPlayerLoopRow(row))
            continue;
        paths[n] = row.path;
        const size_t slash = row.path.find('/');
        if (slash == std::string_view::npos)
            types[n] = TypeRow{row.namespaze.data(), row.path.data(), -1};
        else
        {
            int parent = -1;
            for (size_t k = 0; k < n; ++k)
                if (paths[k] == row.path.substr(0, slash))
                    parent = int(k);
            if (parent < 0)
                throw "a system row comes before its phase's row";
            types[n] = TypeRow{"", row.path.data() + slash + 1, parent};
        }
        ++n;
    }
    return types;
}

constexpr auto kTypes = MakeTypes();

template <size_t I>
struct PlayerLoopType
{
    static inline vexrt::Class s_Class{};
    static void VxDescribe(vexrt::ClassBuilder& b)
    {
        constexpr TypeRow row = kTypes[I];
        const uint32_t visibility = row.parent < 0 ? vexrt::TypeAttr::Public : vexrt::TypeAttr::NestedPublic;
        b.Begin<PlayerLoopType, void>(row.namespaze, row.name, "VexalEngine.CoreModule.dll", visibility | vexrt::TypeAttr::Sealed);
        if constexpr (row.parent >= 0)
            b.SetDeclaringType(vexrt::ClassOf<PlayerLoopType<size_t(row.parent)>>());
    }
    static inline vexrt::ClassLink s_Link{&s_Class, &VxDescribe};
};

template <size_t... I>
constexpr std::array<const vexrt::ClassLink*, sizeof...(I)> LinkAll(std::index_sequence<I...>)
{
    return {&PlayerLoopType<I>::s_Link...};
}

// Naming every link instantiates it, so each type joins the image.
[[maybe_unused]] const auto kLinks = LinkAll(std::make_index_sequence<kTypes.size()>());
} // namespace VexalEngine::playerloop
