#pragma once
// The boot configuration: key and value strings read from "boot.config" and
// merged with the process arguments before the engine starts, and the typed
// option descriptors through which the engine reads it.
#include <cstddef>
#include <cstdint>

class BootConfig
{
public:
    constexpr BootConfig() = default;
    ~BootConfig() { Clear(); }
    BootConfig(const BootConfig&) = delete;
    BootConfig& operator=(const BootConfig&) = delete;

    void Clear();
    // A null value adds the key alone; a zero length is an empty value.
    void AddValue(const char* key, size_t keyLength, const char* value, size_t valueLength);
    // Drops the key's values, then adds the value when one is given.
    void SetValue(const char* key, const char* value);
    bool HasKey(const char* key) const;
    // The index-th value, or null when the key is absent or has fewer values.
    const char* GetValue(const char* key, int index = 0) const;

    void MergeArguments(const char* const* arguments, int count);
    void InitFromArguments(const char* const* arguments, int count);
    // False, leaving the configuration untouched, when the file cannot be read.
    bool InitFromFile(const char* const* arguments, int count, const char* pathFormat, ...) __attribute__((format(printf, 4, 5)));
    // Replaces the configuration with the lines of the text, then merges the arguments.
    void ParseText(const char* text, const char* const* arguments, int count);

    // Readings of one value; a value that does not read gives the default.
    static bool GetBool(const char* value, bool defaultValue);
    static int GetInt(const char* value, int defaultValue);
    static unsigned GetUInt(const char* value, unsigned defaultValue);

private:
    struct Value;
    struct Key;
    Key* FindKey(const char* key, size_t keyLength) const;
    Key* FindOrAddKey(const char* key, size_t keyLength);
    static void FreeValues(Value*& first);

    Key* m_First = nullptr;
};

BootConfig& GetBootConfig();

// A declared key of the boot configuration with its default.
template <typename T>
class BootOption
{
public:
    constexpr BootOption(BootConfig& config, const char* key, T defaultValue) : m_Config(&config), m_Key(key), m_Default(defaultValue) {}

    // Reads the index-th value of the key.
    T Get(int index = 0) const;
    T operator()() const { return Get(0); }
    const char* GetKey() const { return m_Key; }
    T GetDefault() const { return m_Default; }

private:
    BootConfig* m_Config;
    const char* m_Key;
    T m_Default;
};

typedef BootOption<bool> BoolBootOption;
typedef BootOption<int> IntBootOption;
typedef BootOption<unsigned> UIntBootOption;
typedef BootOption<const char*> StringBootOption;

// The options of the program.
extern const IntBootOption gBootMaxNumLoopsNoJobBeforeGoingIdle;
extern const BoolBootOption gBootWaitForNativeDebugger;
extern const BoolBootOption gBootWaitForManagedDebugger;
extern const UIntBootOption gBootPreloadManagerThreadStackSize;
extern const BoolBootOption gBootGfxEnableGfxJobs;
extern const BoolBootOption gBootGfxEnableNativeGfxJobs;
extern const BoolBootOption gBootGfxDisableMTRendering;
extern const StringBootOption gBootForceGfxJobs;
extern const BoolBootOption gBootForceGfxDirect;
extern const BoolBootOption gBootForceGfxST;
extern const BoolBootOption gBootForceGfxMT;
extern const StringBootOption gBootGfxJobsSync; // "end-of-frame", "after-script-update", "after-script-late-update", "wait-for-present"
extern const BoolBootOption gBootHttpFileSystemEnable;
extern const StringBootOption gBootHttpFileSystemPrefix;
extern const StringBootOption gBootHttpFileSystemApiKey;
extern const StringBootOption gBootHttpFileSystemPubKey;
