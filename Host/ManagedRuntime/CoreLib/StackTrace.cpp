#include "Host/ManagedRuntime/CoreLib/StackTrace.h"
#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>
#include <unwind.h>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>
#include "Host/ManagedRuntime/CoreLib/StringBuilder.h"
#include "Host/ManagedRuntime/RuntimeInternal.h"

namespace vexrt
{
namespace
{
struct UnwindState
{
    uintptr_t* addresses;
    int32_t capacity;
    int32_t skip;
    int32_t count;
};

_Unwind_Reason_Code CollectAddress(_Unwind_Context* context, void* data)
{
    auto* state = static_cast<UnwindState*>(data);
    uintptr_t ip = _Unwind_GetIP(context);
    if (ip == 0)
        return _URC_END_OF_STACK;
    if (state->skip > 0)
    {
        --state->skip;
        return _URC_NO_REASON;
    }
    if (state->count == state->capacity)
        return _URC_END_OF_STACK;
    state->addresses[state->count++] = ip;
    return _URC_NO_REASON;
}

internal::Text Demangle(const char* symbol)
{
    int status = 0;
    char* plain = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    internal::Text result(status == 0 && plain ? plain : symbol);
    std::free(plain);
    return result;
}

// "ns::Class<int>::Method(int, float) const" -> qualified name and parameter count; templates
// and nested parentheses count as one level.
struct SplitName
{
    internal::Text owner;
    internal::Text member;
    int32_t paramCount = -1;
};

SplitName SplitFunctionName(const internal::Text& name)
{
    SplitName split;
    int depth = 0;
    size_t open = internal::Text::npos, lastScope = internal::Text::npos;
    for (size_t i = 0; i < name.size(); ++i)
    {
        char c = name[i];
        if (c == '<' || c == '(' || c == '[' || c == '{')
        {
            if (c == '(' && depth == 0)
            {
                open = i;
                break;
            }
            ++depth;
        }
        else if (c == '>' || c == ')' || c == ']' || c == '}')
            --depth;
        else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':')
            lastScope = i++;
    }
    if (open == internal::Text::npos || lastScope == internal::Text::npos)
        return split;
    split.owner = name.substr(0, lastScope);
    split.member = name.substr(lastScope + 2, open - lastScope - 2);
    depth = 0;
    bool any = false;
    split.paramCount = 0;
    for (size_t i = open + 1; i < name.size(); ++i)
    {
        char c = name[i];
        if (c == ')' && depth == 0)
            break;
        if (c == '<' || c == '(')
            ++depth;
        else if (c == '>' || c == ')')
            --depth;
        else if (c == ',' && depth == 0)
            ++split.paramCount;
        if (c != ' ')
            any = true;
    }
    if (any)
        ++split.paramCount;
    return split;
}

struct MethodEntry
{
    uintptr_t code;
    const Class* klass;
    const char* method;
};
std::mutex g_MethodEntriesMutex;
internal::Vector<MethodEntry> g_MethodEntries;

// The program's modules and debug information, opened on first use; the caches behind it are
// never freed, so resolved file texts stay valid.
class Symbolizer
{
public:
    // The managed frames at an address, innermost first: methods inlined into others count as
    // frames of their own.
    int32_t Resolve(uintptr_t address, ResolvedFrame* out, int32_t capacity)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto found = m_Frames.find(address);
        if (found == m_Frames.end())
            found = m_Frames.emplace(address, Lookup(address)).first;
        int32_t count = 0;
        for (const ResolvedFrame& frame : found->second)
            if (count < capacity)
                out[count++] = frame;
        return count;
    }

private:
    bool Open()
    {
        if (m_Opened)
            return m_Dwfl != nullptr;
        m_Opened = true;
        static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, nullptr};
        m_Dwfl = dwfl_begin(&callbacks);
        if (m_Dwfl && (dwfl_linux_proc_report(m_Dwfl, getpid()) != 0 || dwfl_report_end(m_Dwfl, nullptr, nullptr) != 0))
        {
            dwfl_end(m_Dwfl);
            m_Dwfl = nullptr;
        }
        return m_Dwfl != nullptr;
    }

    // Every class record is a static data member named "<C++ class>::s_Class". Records are keyed
    // by the mangled name of their class, which a member function's mangled name starts with, so
    // only the records a frame may name are ever demangled.
    // Classes are described as they are first used: the index grows when their number has.
    void IndexClasses()
    {
        size_t described = 0;
        ForEachClass([](Class*, void* count) { ++*static_cast<size_t*>(count); }, &described);
        if (described == m_IndexedClassCount)
            return;
        m_IndexedClassCount = described;
        ForEachClass(
            [](Class* klass, void* self) {
                auto* symbolizer = static_cast<Symbolizer*>(self);
                auto address = reinterpret_cast<Dwarf_Addr>(klass);
                Dwfl_Module* module = dwfl_addrmodule(symbolizer->m_Dwfl, address);
                if (!module)
                    return;
                const auto& records = symbolizer->SymbolsOf(module).classRecords;
                auto record = records.find(address);
                if (record == records.end())
                    return;
                static constexpr std::string_view kPrefix = "_ZN", kSuffix = "7s_ClassE";
                const std::string_view symbol = record->second;
                if (symbol.size() > kPrefix.size() + kSuffix.size() && symbol.substr(0, kPrefix.size()) == kPrefix)
                    symbolizer->m_Classes.emplace(symbol.substr(kPrefix.size(), symbol.size() - kPrefix.size() - kSuffix.size()),
                                                  ClassRecord{klass, record->second, {}, false});
            },
            this);
    }

    // The class a member function belongs to, told by its mangled name (a local entity's by the
    // function around it) and its owner as demangled: the longest class name the mangled name
    // starts with whose record demangles to that owner.
    Class* OwnerClass(std::string_view mangled, const internal::Text& owner)
    {
        static constexpr std::string_view kRecordSuffix = "::s_Class";
        if (owner.empty() || mangled.substr(0, 2) != "_Z")
            return nullptr;
        mangled.remove_prefix(2);
        while (!mangled.empty() && mangled.front() == 'Z')
            mangled.remove_prefix(1);
        if (mangled.empty() || mangled.front() != 'N')
            return nullptr;
        mangled.remove_prefix(1);
        while (!mangled.empty() && std::strchr("rVKRO", mangled.front()) != nullptr)
            mangled.remove_prefix(1);
        for (size_t length = mangled.size(); length > 0; --length)
        {
            auto found = m_Classes.find(mangled.substr(0, length));
            if (found == m_Classes.end())
                continue;
            ClassRecord& record = found->second;
            if (!record.named)
            {
                record.name = Demangle(record.symbol);
                record.named = true;
            }
            if (record.name.size() == owner.size() + kRecordSuffix.size() && std::string_view(record.name).substr(0, owner.size()) == owner &&
                std::string_view(record.name).substr(owner.size()) == kRecordSuffix)
                return record.klass;
        }
        return nullptr;
    }

    static const MethodInfo* FindMethod(const Class* klass, const internal::Text& member, int32_t paramCount)
    {
        const char* managedName = member == "Ctor" ? ".ctor" : member.c_str();
        const MethodInfo* byName = nullptr;
        for (uint32_t i = 0; i < klass->methodCount; ++i)
        {
            const MethodInfo& method = klass->methods[i];
            if (std::strcmp(method.name, managedName) != 0)
                continue;
            if (method.paramCount == paramCount)
                return &method;
            if (!byName)
                byName = &method;
        }
        return byName;
    }

    const MethodInfo* ManagedMethodNamed(const char* mangled)
    {
        if (!mangled)
            return nullptr;
        SplitName split = SplitFunctionName(Demangle(mangled));
        Class* owner = OwnerClass(mangled, split.owner);
        return owner ? FindMethod(owner, split.member, split.paramCount) : nullptr;
    }

    static const char* LinkageName(Dwarf_Die* die)
    {
        Dwarf_Attribute attribute;
        if (dwarf_attr_integrate(die, DW_AT_linkage_name, &attribute) || dwarf_attr_integrate(die, DW_AT_MIPS_linkage_name, &attribute))
            return dwarf_formstring(&attribute);
        return nullptr;
    }

    // Where an inlined body was called from, in the function around it: the file as an index
    // into its unit's file table, read only when a frame needs it (the table is the unit's
    // line program, the costly part).
    static bool CallSite(Dwarf_Die* inlined, Dwarf_Word& fileIndex, int32_t& line)
    {
        Dwarf_Attribute attribute;
        Dwarf_Word lineNumber = 0;
        if (dwarf_formudata(dwarf_attr(inlined, DW_AT_call_file, &attribute), &fileIndex) != 0 ||
            dwarf_formudata(dwarf_attr(inlined, DW_AT_call_line, &attribute), &lineNumber) != 0)
            return false;
        line = int32_t(lineNumber);
        return true;
    }
    static const char* UnitFile(Dwarf_Die* unit, Dwarf_Word fileIndex)
    {
        Dwarf_Files* files = nullptr;
        size_t fileCount = 0;
        if (dwarf_getsrcfiles(unit, &files, &fileCount) != 0 || fileIndex >= fileCount)
            return nullptr;
        return dwarf_filesrc(files, fileIndex, nullptr, nullptr);
    }

    // A module section's bytes as libdw reads them (it inflates compressed ones in place).
    static std::string_view SectionBytes(Elf* elf, const char* wanted)
    {
        size_t names = 0;
        if (!elf || elf_getshdrstrndx(elf, &names) != 0)
            return {};
        for (Elf_Scn* section = nullptr; (section = elf_nextscn(elf, section)) != nullptr;)
        {
            GElf_Shdr header;
            const char* name = gelf_getshdr(section, &header) ? elf_strptr(elf, names, header.sh_name) : nullptr;
            if (!name || std::strcmp(name, wanted) != 0)
                continue;
            if ((header.sh_flags & SHF_COMPRESSED) != 0 && elf_compress(section, 0, 0) < 0)
                return {};
            Elf_Data* data = elf_getdata(section, nullptr);
            return data && data->d_buf ? std::string_view(static_cast<const char*>(data->d_buf), data->d_size) : std::string_view();
        }
        return {};
    }

    // The compile unit holding a module address. Each module's units are indexed once: the ranges
    // its address table lists, and for the units that table leaves out their own ranges (slow to
    // read, so only those).
    Dwarf_Die* UnitAt(Dwfl_Module* module, uintptr_t address, Dwarf_Addr& bias, Dwarf_Die& unit)
    {
        Dwarf* dwarf = dwfl_module_getdwarf(module, &bias);
        if (!dwarf)
            return nullptr;
        auto found = m_Units.find(dwarf);
        if (found == m_Units.end())
        {
            UnitAddressTable table = ReadUnitAddressTable(SectionBytes(dwarf_getelf(dwarf), ".debug_aranges"));
            std::sort(table.units.begin(), table.units.end());
            Dwarf_Off offset = 0, next = 0;
            size_t headerSize = 0;
            for (; dwarf_nextcu(dwarf, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0; offset = next)
            {
                Dwarf_Die die;
                if (std::binary_search(table.units.begin(), table.units.end(), offset) || !dwarf_offdie(dwarf, offset + headerSize, &die))
                    continue;
                Dwarf_Addr base = 0, low = 0, high = 0;
                for (ptrdiff_t at = 0; (at = dwarf_ranges(&die, at, &base, &low, &high)) > 0;)
                    table.ranges.push_back(UnitCodeRange{low, high, offset});
            }
            found = m_Units.emplace(dwarf, std::move(table.ranges)).first;
        }
        // A stack names a few dozen addresses, each once: scanning costs less than sorting.
        const Dwarf_Addr target = address - bias;
        for (const UnitCodeRange& range : found->second)
            if (target >= range.low && target < range.high)
            {
                Dwarf_Off next = 0;
                size_t headerSize = 0;
                if (dwarf_nextcu(dwarf, range.unit, &next, &headerSize, nullptr, nullptr, nullptr) != 0)
                    return nullptr;
                return dwarf_offdie(dwarf, range.unit + headerSize, &unit);
            }
        return nullptr;
    }

    // The scopes below `parent` that hold `pc`, outermost first. Only a scope whose ranges hold
    // it is entered (and namespaces and classes, which have none but may hold functions), so a
    // lookup reads one path down the unit rather than the whole unit, which libdw's scope search
    // reads again for each inlined level.
    static bool ScopesAt(Dwarf_Die* parent, Dwarf_Addr pc, internal::Vector<Dwarf_Die>& chain)
    {
        Dwarf_Die die;
        if (dwarf_child(parent, &die) != 0)
            return false;
        do
        {
            switch (dwarf_tag(&die))
            {
                case DW_TAG_subprogram:
                case DW_TAG_inlined_subroutine:
                case DW_TAG_lexical_block:
                case DW_TAG_try_block:
                case DW_TAG_catch_block:
                case DW_TAG_with_stmt:
                case DW_TAG_entry_point:
                    // Most of a unit's functions are declarations, with no code: told by their
                    // abbreviation, before reading any attribute.
                    if ((dwarf_hasattr(&die, DW_AT_low_pc) || dwarf_hasattr(&die, DW_AT_ranges)) && dwarf_haspc(&die, pc) > 0)
                    {
                        chain.push_back(die);
                        ScopesAt(&die, pc, chain);
                        return true;
                    }
                    break;
                case DW_TAG_namespace:
                case DW_TAG_class_type:
                case DW_TAG_structure_type:
                case DW_TAG_union_type:
                case DW_TAG_module:
                    if (dwarf_haschildren(&die) && ScopesAt(&die, pc, chain))
                        return true;
                    break;
                default:
                    break;
            }
        } while (dwarf_siblingof(&die, &die) == 0);
        return false;
    }

    struct Symbol
    {
        Dwarf_Addr low, high;
        const char* name;
    };
    // A module's defined symbols, read once: libdw names an address by a scan of the symbol
    // table per call. Class records are found by address; a code address is named by a scan of
    // our own list, rare enough (a frame without debug information) that sorting the whole table
    // would cost more than it saves.
    struct ModuleSymbols
    {
        internal::Vector<Symbol> symbols;
        internal::Map<Dwarf_Addr, const char*> classRecords;
    };
    const ModuleSymbols& SymbolsOf(Dwfl_Module* module)
    {
        auto found = m_Symbols.find(module);
        if (found != m_Symbols.end())
            return found->second;
        ModuleSymbols& table = m_Symbols[module];
        auto add = [&table](const char* name, int type, GElf_Addr address, GElf_Xword size) {
            static constexpr std::string_view kClassRecordSuffix = "7s_ClassE";
            table.symbols.push_back(Symbol{address, address + std::max<GElf_Xword>(size, 1), name});
            if (type != STT_OBJECT)
                return;
            const std::string_view view(name);
            if (view.size() > kClassRecordSuffix.size() && view.substr(view.size() - kClassRecordSuffix.size()) == kClassRecordSuffix)
                table.classRecords.emplace(address, name);
        };
        // The module's own symbol table, read directly: libdwfl's reader costs several times as
        // much a symbol, and the program has tens of thousands.
        GElf_Addr bias = 0;
        Elf* elf = dwfl_module_getelf(module, &bias);
        Elf_Scn* section = nullptr;
        GElf_Shdr header;
        while (elf && (section = elf_nextscn(elf, section)) != nullptr)
            if (gelf_getshdr(section, &header) && header.sh_type == SHT_SYMTAB)
                break;
        if (Elf_Data* data = section ? elf_getdata(section, nullptr) : nullptr; data && header.sh_entsize == sizeof(Elf64_Sym) && gelf_getclass(elf) == ELFCLASS64)
        {
            const auto* symbols = static_cast<const Elf64_Sym*>(data->d_buf);
            Elf_Data* names = elf_getdata(elf_getscn(elf, header.sh_link), nullptr);
            const size_t count = data->d_size / sizeof(Elf64_Sym);
            // Every name ends inside a table whose last byte ends one.
            const char* text = names && names->d_buf && names->d_size ? static_cast<const char*>(names->d_buf) : nullptr;
            const size_t namesSize = text && text[names->d_size - 1] == '\0' ? names->d_size : 0;
            table.symbols.reserve(count);
            for (size_t i = 1; i < count; ++i)
            {
                const Elf64_Sym& sym = symbols[i];
                const int type = ELF64_ST_TYPE(sym.st_info);
                if (sym.st_shndx == SHN_UNDEF || (type != STT_FUNC && type != STT_OBJECT) || sym.st_name == 0 || sym.st_name >= namesSize)
                    continue;
                add(text + sym.st_name, type, sym.st_shndx == SHN_ABS ? sym.st_value : sym.st_value + bias, sym.st_size);
            }
            return table;
        }
        // Without a table of its own (a stripped library) libdwfl finds one, in a debug file
        // or the dynamic symbols.
        const int count = dwfl_module_getsymtab(module);
        for (int i = 1; i < count; ++i)
        {
            GElf_Sym sym;
            GElf_Addr address = 0;
            GElf_Word shndx = 0;
            const char* name = dwfl_module_getsym_info(module, i, &sym, &address, &shndx, nullptr, nullptr);
            const int type = GELF_ST_TYPE(sym.st_info);
            if (name && *name && shndx != SHN_UNDEF && (type == STT_FUNC || type == STT_OBJECT))
                add(name, type, address, sym.st_size);
        }
        return table;
    }

    Dwfl_Module* ProgramModule()
    {
        if (!m_Program)
            m_Program = dwfl_addrmodule(m_Dwfl, reinterpret_cast<uintptr_t>(&ResolveReturnAddress));
        return m_Program;
    }

    // The name of the function or object whose extent holds the address; of nested extents
    // (aliases, a function's parts) the innermost.
    const Symbol* SymbolHolding(uintptr_t address)
    {
        Dwfl_Module* module = dwfl_addrmodule(m_Dwfl, address);
        if (!module)
            return nullptr;
        const Symbol* best = nullptr;
        for (const Symbol& symbol : SymbolsOf(module).symbols)
            if (address >= symbol.low && address < symbol.high && (!best || symbol.low > best->low))
                best = &symbol;
        return best;
    }
    const char* SymbolAt(uintptr_t address)
    {
        const Symbol* symbol = SymbolHolding(address);
        return symbol ? symbol->name : nullptr;
    }

    // The method whose invoke thunk (either kind) or added entry starts where the function around
    // the address does: a compiler may build the method's body into it, leaving no symbol of its own.
    const MethodInfo* MethodInvokedBy(uintptr_t address)
    {
        const Symbol* symbol = SymbolHolding(address);
        if (!symbol)
            return nullptr;
        std::lock_guard<std::mutex> entriesLock(g_MethodEntriesMutex);
        if (m_InvokersIndexed != m_IndexedClassCount || m_EntriesIndexed != g_MethodEntries.size())
        {
            m_InvokersIndexed = m_IndexedClassCount;
            m_EntriesIndexed = g_MethodEntries.size();
            m_Invokers.clear();
            for (const MethodEntry& entry : g_MethodEntries)
                if (const MethodInfo* method = vexrt::FindMethod(entry.klass, entry.method))
                    m_Invokers.emplace(entry.code, method);
            for (const auto& entry : m_Classes)
                for (uint32_t i = 0; i < entry.second.klass->methodCount; ++i)
                {
                    const MethodInfo& method = entry.second.klass->methods[i];
                    if (method.invoker)
                        m_Invokers.emplace(reinterpret_cast<uintptr_t>(method.invoker), &method);
                    if (method.valueInvoker)
                        m_Invokers.emplace(reinterpret_cast<uintptr_t>(method.valueInvoker), &method);
                }
        }
        auto found = m_Invokers.find(uintptr_t(symbol->low));
        return found == m_Invokers.end() ? nullptr : found->second;
    }

    void Add(internal::Vector<ResolvedFrame>& frames, const MethodInfo* method, const char* file, int32_t line)
    {
        if (method)
            frames.push_back(ResolvedFrame{method, file ? internal::PermanentString(file) : nullptr, line});
    }

    internal::Vector<ResolvedFrame> Lookup(uintptr_t address)
    {
        internal::Vector<ResolvedFrame> frames;
        if (!Open())
            return frames;
        IndexClasses();
        Dwfl_Module* module = dwfl_addrmodule(m_Dwfl, address);
        // Managed code is linked into the program: a shared library's frame is never a managed
        // method, and reading its line tables (a debug package's, compressed) is most of the
        // cost of the first logged stack.
        if (!module || module != ProgramModule())
            return frames;
        Dwarf_Addr bias = 0;
        Dwarf_Die unitDie;
        Dwarf_Die* unit = UnitAt(module, address, bias, unitDie);
        // A frame's line: the line table's entry for the address (the innermost line), or the
        // call site of the inlined body it holds. Reading a unit's line program is most of a
        // frame's cost and most frames name no managed method, so a line is read only for a
        // managed frame.
        const char* file = nullptr;
        int32_t line = 0;
        bool resolved = false, atCallSite = false;
        Dwarf_Word callFile = 0;
        int32_t callLine = 0;
        auto add = [&](const MethodInfo* method) {
            if (!method)
                return;
            if (!resolved && unit)
            {
                resolved = true;
                if (atCallSite && (file = UnitFile(unit, callFile)) != nullptr)
                    line = callLine;
                else if (Dwarf_Line* entry = dwarf_getsrc_die(unit, address - bias))
                {
                    int lineNumber = 0;
                    file = dwarf_linesrc(entry, nullptr, nullptr);
                    dwarf_lineno(entry, &lineNumber);
                    line = lineNumber;
                }
            }
            Add(frames, method, file, line);
        };
        // Innermost first: each inlined body, then the function it was inlined into.
        internal::Vector<Dwarf_Die> scopes;
        if (unit)
            ScopesAt(unit, address - bias, scopes);
        bool sawSubprogram = false;
        for (size_t i = scopes.size(); i-- > 0;)
        {
            Dwarf_Die* scope = &scopes[i];
            const int tag = dwarf_tag(scope);
            if (tag != DW_TAG_inlined_subroutine && tag != DW_TAG_subprogram)
                continue;
            // Light debug information may name a function only by its symbol.
            const char* name = LinkageName(scope);
            if (!name && tag == DW_TAG_subprogram)
                name = SymbolAt(address);
            add(ManagedMethodNamed(name));
            if (tag == DW_TAG_subprogram)
            {
                sawSubprogram = true;
                break;
            }
            // The function around an inlined body holds it at the call; without a known call
            // site the body's own line stands.
            if (CallSite(scope, callFile, callLine))
            {
                atCallSite = true;
                resolved = false;
            }
        }

        // Without debug information for the function around the address, its symbol names it,
        // or, for an invoke thunk, the method it calls.
        if (!sawSubprogram)
        {
            if (const MethodInfo* method = ManagedMethodNamed(SymbolAt(address)))
                add(method);
            else if (const MethodInfo* invoked = MethodInvokedBy(address))
            {
                add(invoked);
                if (!frames.empty())
                    frames.back().viaInvoker = true;
            }
        }
        return frames;
    }

    std::mutex m_Mutex;
    bool m_Opened = false;
    size_t m_IndexedClassCount = 0;
    Dwfl* m_Dwfl = nullptr;
    Dwfl_Module* m_Program = nullptr;
    internal::Map<uintptr_t, internal::Vector<ResolvedFrame>> m_Frames;
    struct ClassRecord
    {
        Class* klass;
        const char* symbol;
        internal::Text name; // demangled when first asked for
        bool named = false;
    };
    internal::Map<std::string_view, ClassRecord> m_Classes;
    internal::Map<uintptr_t, const MethodInfo*> m_Invokers; // by the thunk's address
    size_t m_InvokersIndexed = 0, m_EntriesIndexed = 0;
    internal::Map<Dwarf*, std::vector<UnitCodeRange>> m_Units;
    internal::Map<Dwfl_Module*, ModuleSymbols> m_Symbols;
};

// The stacks exceptions were raised on, beside them: a weak handle tells an entry whose exception
// is gone (and whose address a new object may reuse), and such entries are swept as the table grows.
class RaiseStacks
{
public:
    void Record(Exception* exception, const uintptr_t* addresses, int32_t count)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto key = reinterpret_cast<uintptr_t>(exception);
        auto found = m_Entries.find(key);
        if (found == m_Entries.end())
        {
            if (m_Entries.size() >= m_SweepAt)
                Sweep();
            found = m_Entries.emplace(key, Entry{NewHandle(exception, HandleType::Weak), {}}).first;
        }
        else if (HandleTarget(found->second.handle) != exception)
        {
            // A dead exception's entry at a reused address.
            FreeHandle(found->second.handle);
            found->second.handle = NewHandle(exception, HandleType::Weak);
        }
        found->second.addresses.assign(addresses, addresses + count);
    }

    internal::Vector<uintptr_t> Find(Exception* exception)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto found = m_Entries.find(reinterpret_cast<uintptr_t>(exception));
        if (!exception || found == m_Entries.end() || HandleTarget(found->second.handle) != exception)
            return {};
        return found->second.addresses;
    }

private:
    struct Entry
    {
        uint32_t handle;
        internal::Vector<uintptr_t> addresses;
    };

    void Sweep()
    {
        for (auto it = m_Entries.begin(); it != m_Entries.end();)
        {
            if (HandleTarget(it->second.handle) == nullptr)
            {
                FreeHandle(it->second.handle);
                it = m_Entries.erase(it);
            }
            else
                ++it;
        }
        m_SweepAt = std::max<size_t>(256, m_Entries.size() * 2);
    }

    std::mutex m_Mutex;
    size_t m_SweepAt = 256;
    internal::Map<uintptr_t, Entry> m_Entries;
};

RaiseStacks& GetRaiseStacks()
{
    static RaiseStacks* stacks = new RaiseStacks();
    return *stacks;
}

Symbolizer& GetSymbolizer()
{
    static Symbolizer* symbolizer = new Symbolizer();
    return *symbolizer;
}

void AppendUTF8(internal::Text& out, const String* text)
{
    if (!text)
        return;
    size_t size = StringToUTF8(text, nullptr, 0);
    size_t start = out.size();
    out.resize(start + size + 1);
    StringToUTF8(text, out.data() + start, size + 1);
    out.resize(start + size);
}
} // namespace

UnitAddressTable ReadUnitAddressTable(std::string_view bytes)
{
    UnitAddressTable table;
    // Fields are in the program's own byte order.
    auto read = [bytes](size_t at, size_t size, uint64_t& value) {
        auto as = [&](auto field) {
            if (at > bytes.size() || sizeof(field) > bytes.size() - at)
                return false;
            std::memcpy(&field, bytes.data() + at, sizeof(field));
            value = field;
            return true;
        };
        return size == 1 ? as(uint8_t()) : size == 2 ? as(uint16_t())
                                       : size == 4   ? as(uint32_t())
                                                     : size == 8 && as(uint64_t());
    };
    for (size_t at = 0; at < bytes.size();)
    {
        // A set: its length (past the length field), version 2, the unit's offset, the address
        // and segment sizes, then (address, length) pairs aligned to a pair's size, up to a pair of zeros.
        uint64_t length = 0, version = 0, unit = 0, addressSize = 0, segmentSize = 0;
        size_t offsetSize = 4, header = at + 4;
        if (!read(at, 4, length))
            break;
        if (length == 0xffffffffu)
        {
            offsetSize = 8;
            header = at + 12;
            if (!read(at + 4, 8, length))
                break;
        }
        if (length < 4 + offsetSize || length > bytes.size() - header || !read(header, 2, version) || !read(header + 2, offsetSize, unit) ||
            !read(header + 2 + offsetSize, 1, addressSize) || !read(header + 3 + offsetSize, 1, segmentSize) || version != 2 ||
            (addressSize != 4 && addressSize != 8) || segmentSize != 0)
            break;
        const size_t end = header + length, pair = 2 * addressSize;
        for (size_t tuple = at + (header + 4 + offsetSize - at + pair - 1) / pair * pair; tuple + pair <= end; tuple += pair)
        {
            uint64_t low = 0, size = 0;
            read(tuple, addressSize, low);
            read(tuple + addressSize, addressSize, size);
            if (low == 0 && size == 0)
                break;
            // Code the linker dropped is left at address 0, or at the top of the address space.
            if (low != 0 && size != 0 && low + size > low)
                table.ranges.push_back(UnitCodeRange{low, low + size, unit});
        }
        table.units.push_back(unit);
        at = end;
    }
    return table;
}

int32_t CaptureReturnAddresses(uintptr_t* addresses, int32_t capacity, int32_t skip)
{
    // One more for this function's own frame.
    UnwindState state{addresses, capacity, skip + 1, 0};
    _Unwind_Backtrace(&CollectAddress, &state);
    return state.count;
}

void AddMethodEntry(uintptr_t code, const Class* klass, const char* method)
{
    std::lock_guard<std::mutex> lock(g_MethodEntriesMutex);
    g_MethodEntries.push_back(MethodEntry{code, klass, method});
}

int32_t ResolveReturnAddress(uintptr_t address, ResolvedFrame* frames, int32_t capacity)
{
    // A return address points past its call: the call itself is one byte earlier.
    return GetSymbolizer().Resolve(address - 1, frames, capacity);
}

StackFrame* StackFrame::Create(const MethodInfo* method, String* fileName, int32_t lineNumber)
{
    StackFrame* frame = New<StackFrame>();
    frame->_method = method ? RuntimeMethodInfo::For(method) : nullptr;
    frame->_fileName = fileName;
    frame->_lineNumber = lineNumber;
    return frame;
}

const MethodInfo* StackFrame::Method() const { return _method ? _method->Record() : nullptr; }

StackTrace* StackTrace::FromFrames(ArrayOf<StackFrame*>* frames)
{
    StackTrace* trace = New<StackTrace>();
    trace->_frames = frames;
    return trace;
}

StackTrace* StackTrace::FromAddresses(const uintptr_t* addresses, int32_t count, bool needFileInfo, int32_t skipFrames)
{
    ResolvedFrame resolved[kMaxStackFrames];
    int32_t managed = 0;
    for (int32_t i = 0; i < count && i < kMaxStackFrames; ++i)
    {
        ResolvedFrame here[8];
        int32_t count = ResolveReturnAddress(addresses[i], here, 8);
        for (int32_t k = 0; k < count && managed < kMaxStackFrames; ++k)
        {
            // A thunk that only called the method: its frame is already the one inside.
            if (here[k].viaInvoker && managed > 0 && resolved[managed - 1].method == here[k].method)
                continue;
            if (skipFrames > 0)
                --skipFrames;
            else
                resolved[managed++] = here[k];
        }
    }
    auto* frames = ArrayOf<StackFrame*>::New(managed);
    for (int32_t i = 0; i < managed; ++i)
    {
        const ResolvedFrame& frame = resolved[i];
        frames->Elements()[i] = needFileInfo ? StackFrame::Create(frame.method, NewStringUTF8(frame.file), frame.line)
                                             : StackFrame::Create(frame.method, nullptr, 0);
    }
    return FromFrames(frames);
}

StackTrace* StackTrace::Create(int32_t skipFrames, bool needFileInfo)
{
    uintptr_t addresses[kMaxStackFrames];
    int32_t count = CaptureReturnAddresses(addresses, kMaxStackFrames, 0);
    return FromAddresses(addresses, count, needFileInfo, skipFrames);
}

StackTrace* StackTrace::Create(Exception* exception, bool needFileInfo)
{
    internal::Vector<uintptr_t> addresses = GetRaiseStacks().Find(exception);
    return FromAddresses(addresses.data(), int32_t(addresses.size()), needFileInfo);
}

StackFrame* StackTrace::GetFrame(int32_t index)
{
    if (!_frames || index < 0 || index >= int32_t(_frames->Length()))
        return nullptr;
    return _frames->Elements()[index];
}

String* StackTrace::ToString()
{
    internal::Text text;
    for (int32_t i = 0; i < get_FrameCount(); ++i)
    {
        StackFrame* frame = GetFrame(i);
        const MethodInfo* method = frame->Method();
        if (!method || !method->klass)
            continue;
        if (!text.empty())
            text += '\n';
        text += StackTextForm::kFramePrefix;
        if (method->klass->namespaze && *method->klass->namespaze)
            (text += method->klass->namespaze) += '.';
        ((text += method->klass->name) += '.') += method->name;
        text += " (";
        for (uint16_t p = 0; p < method->paramCount; ++p)
        {
            if (p)
                text += ", ";
            const Class* type = method->params[p].klass;
            text += type ? type->name : "?";
        }
        text += ')';
        text += StackTextForm::kOffset;
        text += StackTextForm::kLocation;
        if (frame->GetFileName())
        {
            AppendUTF8(text, frame->GetFileName());
            (text += ':') += std::to_string(frame->GetFileLineNumber()).c_str();
        }
        else
            (text += StackTextForm::kUnknownFile) += ":0";
    }
    return NewStringUTF8(text.c_str(), text.size());
}

void RecordRaiseStack(Exception* exception)
{
    uintptr_t addresses[kMaxStackFrames];
    // The raise routines' own frames name no managed method and drop out when resolved.
    int32_t count = CaptureReturnAddresses(addresses, kMaxStackFrames, 0);
    GetRaiseStacks().Record(exception, addresses, count);
}

String* StackTextOf(Exception* exception)
{
    if (!exception || exception->_stackTraceString)
        return exception ? exception->_stackTraceString : nullptr;
    StackTrace* trace = StackTrace::Create(exception, true);
    if (trace->get_FrameCount() == 0)
        return nullptr;
    exception->_stackTraceString = trace->ToString();
    return exception->_stackTraceString;
}

} // namespace vexrt
