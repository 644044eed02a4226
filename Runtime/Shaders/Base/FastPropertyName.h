#pragma once
// FastPropertyName: the 32-bit id that stands for a shader property name at run time, so that
// property sheets, materials and the device compare integers, never strings. The top two bits
// give the kind: 00 a registered name (index in order of registration), 01/10/11 a built-in
// vector, matrix or texture environment (index in the device's built-in block); -1 is
// "<noninit>". Ids hold for one run only and are never written to files.
#include <cstdint>

enum : uint32_t
{
    kFastPropertyKindMask = 0xC0000000u,
    kFastPropertyIndexMask = 0x3FFFFFFFu,
    kFastPropertyBuiltinVector = 0x40000000u,
    kFastPropertyBuiltinMatrix = 0x80000000u,
    kFastPropertyBuiltinTexture = 0xC0000000u,
};

struct FastPropertyName
{
    int32_t index = -1;

    FastPropertyName() = default;
    explicit constexpr FastPropertyName(int32_t id) : index(id) {}

    // Sets the id of a name; never fails. Before the registry starts the request is only
    // recorded, and this id word is written at start-up: the name must outlive it (a literal).
    void Init(const char* name);
    // The name of the id, valid until the registry shuts down; "<noninit>" for ids that name
    // nothing. Built-in ids give the canonical name, never an alias.
    const char* GetName() const;

    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && (uint32_t(index) & kFastPropertyKindMask) != 0; }

    // The id of a name given to Init before whose PropertyNameHash is `hash`; of several, the
    // one whose name sorts last. -1 when none.
    static FastPropertyName FindByNameHash(uint32_t hash);

    friend constexpr bool operator==(FastPropertyName a, FastPropertyName b) { return a.index == b.index; }
    friend constexpr bool operator<(FastPropertyName a, FastPropertyName b) { return a.index < b.index; }
};

// The id of a name resolved at once, for names built at run time (a deferred request would
// write into a word that is gone by start-up): -1 before start-up, nothing recorded.
FastPropertyName ResolveFastPropertyName(const char* name);

// The 28-bit hash under which animation bindings store material property names: the low 28
// bits of the CRC-32 of the name's bytes.
uint32_t PropertyNameHash(const char* name);

// Start-up of the registry: builds the built-in tables, registers "" as id 0 and then resolves
// every request recorded before, in order. Shutdown frees every name; earlier ids are void.
void InitializeFastPropertyNames();
void CleanupFastPropertyNames();
// Counts the registry's start-ups (0 before the first), so ids kept across calls can tell that a
// restart voided them (PropertyIdsOfRun).
uint32_t FastPropertyNamesRun();
