#include "Runtime/Utilities/BootConfig.h"
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/Word.h"

// Records live in C-library memory: the configuration exists before the memory manager.
struct BootConfig::Value
{
    Value* next;
    const char* text;
};

struct BootConfig::Key
{
    Key* next;
    Value* first;
    const char* text;
};

template <typename Record>
static Record* AllocateRecordWithText(const char* text, size_t length)
{
    void* memory = std::malloc(sizeof(Record) + length + 1);
    if (!memory)
        return nullptr;
    Record* record = static_cast<Record*>(memory);
    char* chars = static_cast<char*>(memory) + sizeof(Record);
    if (length)
        std::memcpy(chars, text, length);
    chars[length] = 0;
    record->next = nullptr;
    record->text = chars;
    return record;
}

// Stored keys are terminated; the probe is a counted run of characters.
static bool KeyMatches(const char* stored, const char* key, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (stored[i] == 0 || ToLowerASCII(stored[i]) != ToLowerASCII(key[i]))
            return false;
    return stored[length] == 0;
}

void BootConfig::FreeValues(Value*& first)
{
    while (first)
    {
        Value* next = first->next;
        std::free(first);
        first = next;
    }
}

void BootConfig::Clear()
{
    while (m_First)
    {
        Key* next = m_First->next;
        FreeValues(m_First->first);
        std::free(m_First);
        m_First = next;
    }
}

BootConfig::Key* BootConfig::FindKey(const char* key, size_t keyLength) const
{
    for (Key* k = m_First; k; k = k->next)
        if (KeyMatches(k->text, key, keyLength))
            return k;
    return nullptr;
}

BootConfig::Key* BootConfig::FindOrAddKey(const char* key, size_t keyLength)
{
    Key** link = &m_First;
    for (Key* k = m_First; k; k = k->next)
    {
        if (KeyMatches(k->text, key, keyLength))
            return k;
        link = &k->next;
    }
    Key* added = AllocateRecordWithText<Key>(key, keyLength);
    if (!added)
        return nullptr;
    added->first = nullptr;
    *link = added;
    return added;
}

void BootConfig::AddValue(const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    Key* k = FindOrAddKey(key ? key : "", key ? keyLength : 0);
    if (!k || !value)
        return;
    Value* added = AllocateRecordWithText<Value>(value, valueLength);
    if (!added)
        return;
    Value** link = &k->first;
    while (*link)
        link = &(*link)->next;
    *link = added;
}

void BootConfig::SetValue(const char* key, const char* value)
{
    if (!key)
        key = "";
    const size_t keyLength = std::strlen(key);
    if (Key* k = FindOrAddKey(key, keyLength))
        FreeValues(k->first);
    if (value)
        AddValue(key, keyLength, value, std::strlen(value));
}

bool BootConfig::HasKey(const char* key) const
{
    return key && FindKey(key, std::strlen(key)) != nullptr;
}

const char* BootConfig::GetValue(const char* key, int index) const
{
    if (!key || index < 0)
        return nullptr;
    const Key* k = FindKey(key, std::strlen(key));
    if (!k)
        return nullptr;
    const Value* v = k->first;
    for (int i = 0; v && i < index; ++i)
        v = v->next;
    return v ? v->text : nullptr;
}

void BootConfig::MergeArguments(const char* const* arguments, int count)
{
    const char* currentKey = "";
    for (int i = 0; arguments && i < count; ++i)
    {
        const char* argument = arguments[i];
        if (!argument)
            continue;
        if (IsCommandLineSwitch(argument))
        {
            currentKey = argument + 1;
            // A switch overrides whatever the file gave its key.
            SetValue(currentKey, nullptr);
        }
        else
            AddValue(currentKey, std::strlen(currentKey), argument, std::strlen(argument));
    }
}

void BootConfig::InitFromArguments(const char* const* arguments, int count)
{
    Clear();
    MergeArguments(arguments, count);
}

static inline bool IsLineEnd(char c) { return c == 0 || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
static inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
static inline bool IsWhiteSpace(char c) { return IsBlank(c) || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void BootConfig::ParseText(const char* text, const char* const* arguments, int count)
{
    Clear();
    const char* p = text ? text : "";
    for (;;)
    {
        while (IsWhiteSpace(*p))
            ++p;
        if (*p == 0)
            break;

        const char* key = p;
        while (*p != '=' && !IsLineEnd(*p))
            ++p;
        const char* keyEnd = p;
        while (keyEnd > key && IsBlank(keyEnd[-1]))
            --keyEnd;

        if (*p != '=')
        {
            // No "=": the key stands alone and the next line is left to itself.
            AddValue(key, size_t(keyEnd - key), nullptr, 0);
            continue;
        }

        ++p;
        while (IsBlank(*p))
            ++p;
        const char* value = p;
        while (!IsLineEnd(*p))
            ++p;
        const char* valueEnd = p;
        while (valueEnd > value && IsBlank(valueEnd[-1]))
            --valueEnd;
        AddValue(key, size_t(keyEnd - key), value, size_t(valueEnd - value));
    }
    MergeArguments(arguments, count);
}

bool BootConfig::InitFromFile(const char* const* arguments, int count, const char* pathFormat, ...)
{
    va_list args;
    va_start(args, pathFormat);
    va_list measure;
    va_copy(measure, args);
    const int pathLength = std::vsnprintf(nullptr, 0, pathFormat, measure);
    va_end(measure);
    if (pathLength < 0)
    {
        va_end(args);
        return false;
    }
    char* path = static_cast<char*>(std::malloc(size_t(pathLength) + 1));
    if (!path)
    {
        va_end(args);
        return false;
    }
    std::vsnprintf(path, size_t(pathLength) + 1, pathFormat, args);
    va_end(args);

    FILE* file = std::fopen(path, "rb");
    std::free(path);
    if (!file)
        return false;

    // A file whose size cannot be told is treated as missing.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0)
    {
        std::fclose(file);
        return false;
    }

    char stackBuffer[1999];
    char* buffer = stackBuffer;
    if (size_t(size) + 1 > sizeof(stackBuffer))
    {
        buffer = static_cast<char*>(VX_MALLOC_MAY_FAIL(kMemTempAlloc, size_t(size) + 1, VX_DEFAULT_ALIGN));
        if (!buffer)
        {
            std::fclose(file);
            return false;
        }
    }
    const size_t read = std::fread(buffer, 1, size_t(size), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (!failed)
    {
        buffer[read] = 0;
        ParseText(buffer, arguments, count);
    }
    if (buffer != stackBuffer)
        VX_FREE(kMemTempAlloc, buffer);
    return !failed;
}

bool BootConfig::GetBool(const char* value, bool defaultValue)
{
    if (!value || *value == 0)
        return true;
    static const char* const kTrue[] = {"true", "yes", "1", "on"};
    static const char* const kFalse[] = {"false", "no", "0", "off"};
    for (const char* t : kTrue)
        if (CommandLineNamesEqual(value, t))
            return true;
    for (const char* f : kFalse)
        if (CommandLineNamesEqual(value, f))
            return false;
    return defaultValue;
}

// Reads a leading number as "%d" / "%u" would, but a value out of the type's
// range reads as unreadable instead of wrapping.
static bool ScanInteger(const char* value, long long minimum, long long maximum, long long& out)
{
    if (!value)
        return false;
    const char* p = value;
    while (IsWhiteSpace(*p))
        ++p;
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    if (*digits < '0' || *digits > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(p, &end, 10);
    if (errno == ERANGE || parsed < minimum || parsed > maximum)
        return false;
    out = parsed;
    return true;
}

int BootConfig::GetInt(const char* value, int defaultValue)
{
    long long parsed;
    return ScanInteger(value, INT_MIN, INT_MAX, parsed) ? int(parsed) : defaultValue;
}

unsigned BootConfig::GetUInt(const char* value, unsigned defaultValue)
{
    long long parsed;
    return ScanInteger(value, 0, UINT_MAX, parsed) ? unsigned(parsed) : defaultValue;
}

static BootConfig gBootConfig;

BootConfig& GetBootConfig()
{
    return gBootConfig;
}

template <>
bool BootOption<bool>::Get(int index) const
{
    if (!m_Config->HasKey(m_Key))
        return m_Default;
    return BootConfig::GetBool(m_Config->GetValue(m_Key, index), m_Default);
}

template <>
int BootOption<int>::Get(int index) const
{
    if (!m_Config->HasKey(m_Key))
        return m_Default;
    return BootConfig::GetInt(m_Config->GetValue(m_Key, index), m_Default);
}

template <>
unsigned BootOption<unsigned>::Get(int index) const
{
    if (!m_Config->HasKey(m_Key))
        return m_Default;
    return BootConfig::GetUInt(m_Config->GetValue(m_Key, index), m_Default);
}

template <>
const char* BootOption<const char*>::Get(int index) const
{
    if (!m_Config->HasKey(m_Key))
        return m_Default;
    return m_Config->GetValue(m_Key, index);
}

const IntBootOption gBootMaxNumLoopsNoJobBeforeGoingIdle(gBootConfig, "max-num-loops-no-job-before-going-idle", 10);
const BoolBootOption gBootWaitForNativeDebugger(gBootConfig, "wait-for-native-debugger", false);
const BoolBootOption gBootWaitForManagedDebugger(gBootConfig, "wait-for-managed-debugger", false);
const UIntBootOption gBootPreloadManagerThreadStackSize(gBootConfig, "preload-manager-thread-stack-size", 0);
const BoolBootOption gBootGfxEnableGfxJobs(gBootConfig, "gfx-enable-gfx-jobs", false);
const BoolBootOption gBootGfxEnableNativeGfxJobs(gBootConfig, "gfx-enable-native-gfx-jobs", false);
const BoolBootOption gBootGfxDisableMTRendering(gBootConfig, "gfx-disable-mt-rendering", false);
const StringBootOption gBootForceGfxJobs(gBootConfig, "force-gfx-jobs", nullptr);
const BoolBootOption gBootForceGfxDirect(gBootConfig, "force-gfx-direct", false);
const BoolBootOption gBootForceGfxST(gBootConfig, "force-gfx-st", false);
const BoolBootOption gBootForceGfxMT(gBootConfig, "force-gfx-mt", false);
const StringBootOption gBootGfxJobsSync(gBootConfig, "gfx-jobs-sync", nullptr);
const BoolBootOption gBootHttpFileSystemEnable(gBootConfig, "http-filesystem-enable", false);
const StringBootOption gBootHttpFileSystemPrefix(gBootConfig, "http-filesystem-prefix", "");
const StringBootOption gBootHttpFileSystemApiKey(gBootConfig, "http-filesystem-apikey", "");
const StringBootOption gBootHttpFileSystemPubKey(gBootConfig, "http-filesystem-pubkey", "");
