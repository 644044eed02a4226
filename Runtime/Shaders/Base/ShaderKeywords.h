#pragma once
// Shader keywords: names such as "SHADOWS_SCREEN" that pick one compiled variant of a program.
// One process-wide registry numbers them 0-255 in order of first use (the built-ins first, at
// fixed indices); a keyword set is 256 bits over those numbers. The numbers belong to this run
// of the process only, so stored data names keywords, never numbers.
#include <cstdint>
#include <vector>
#include "Runtime/Utilities/CoreString.h"

inline constexpr int kMaxShaderKeywords = 256;
// What a name past the registry's limit gets: no keyword, and no bit of any set.
inline constexpr int kShaderKeywordIgnored = -1;

enum ShaderKeywordType : int32_t
{
    KeywordTypeRequestUser = 1, // a request: user keyword unless the name is known already
    KeywordTypeBuiltin = 2,
    KeywordTypeEngine = 6,
    KeywordTypeBuiltinGlobal = 10,
    KeywordTypeUser = 16,
};

// Fixed indices of the built-in keywords engine code names.
enum BuiltinShaderKeyword : int32_t
{
    kKeywordShadowsDepth = 5,
    kKeywordShadowsScreen = 6,
    kKeywordShadowsCube = 7,
    kKeywordInstancingOn = 25,
    kKeywordProceduralInstancingOn = 26,
    kBuiltinShaderKeywordCount = 33,
};

namespace ShaderKeywordRegistry
{
// Creates the registry and registers the built-in keywords, fixing their indices.
void Initialize();
// Frees every name; indices and names obtained before are void afterwards.
void Cleanup();
// The index of a name, registering it when new; kShaderKeywordIgnored (with an error logged
// once per distinct message) when 256 names are registered already.
int Register(const char* name, int type);
inline int RegisterUserKeyword(const char* name) { return Register(name, KeywordTypeRequestUser); }
// The name registered with the index; "" when none has it. Valid until Cleanup.
const char* GetName(int index);
// The stored type of a name, 0 when it is not registered.
int GetType(const char* name);
} // namespace ShaderKeywordRegistry

// 256 bits, keyword index i at bit (i mod 64) of word (i div 64). A plain value.
struct ShaderKeywordSet
{
    static constexpr int kWordCount = kMaxShaderKeywords / 64;
    uint64_t words[kWordCount] = {};

    // Indices outside 0-255 (the ignored keyword among them) change and hold nothing.
    void Enable(int index)
    {
        if (unsigned(index) < unsigned(kMaxShaderKeywords))
            words[index >> 6] |= uint64_t(1) << (index & 63);
    }
    void Disable(int index)
    {
        if (unsigned(index) < unsigned(kMaxShaderKeywords))
            words[index >> 6] &= ~(uint64_t(1) << (index & 63));
    }
    bool IsEnabled(int index) const
    {
        return unsigned(index) < unsigned(kMaxShaderKeywords) && (words[index >> 6] >> (index & 63) & 1) != 0;
    }
    void Clear()
    {
        for (uint64_t& w : words)
            w = 0;
    }
    bool IsEmpty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
    bool operator==(const ShaderKeywordSet& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] && words[3] == other.words[3];
    }
    bool operator!=(const ShaderKeywordSet& other) const { return !(*this == other); }

    int Count() const
    {
        return __builtin_popcountll(words[0]) + __builtin_popcountll(words[1]) + __builtin_popcountll(words[2]) + __builtin_popcountll(words[3]);
    }
    // Keywords in both sets.
    int CountShared(const ShaderKeywordSet& other) const
    {
        return __builtin_popcountll(words[0] & other.words[0]) + __builtin_popcountll(words[1] & other.words[1]) +
               __builtin_popcountll(words[2] & other.words[2]) + __builtin_popcountll(words[3] & other.words[3]);
    }
    // Keywords of this set that `other` lacks.
    int CountWithout(const ShaderKeywordSet& other) const
    {
        return __builtin_popcountll(words[0] & ~other.words[0]) + __builtin_popcountll(words[1] & ~other.words[1]) +
               __builtin_popcountll(words[2] & ~other.words[2]) + __builtin_popcountll(words[3] & ~other.words[3]);
    }

    // Clears the set, then enables every space-separated name of the text (registering new ones).
    static void SetFromString(const core::string& text, ShaderKeywordSet& set);
    // The names of the set's keywords, sorted byte-wise.
    static void GetNames(const ShaderKeywordSet& set, std::vector<core::string>& names);
    // The sorted names joined by single spaces.
    static void ToString(const ShaderKeywordSet& set, core::string& text);
};

// Sorts a copy of the names and joins it by single spaces.
void JoinSortedKeywordNames(const std::vector<core::string>& names, core::string& text);
// Joins the names in their order by single spaces.
void JoinWithSpaces(const std::vector<core::string>& names, core::string& text);
