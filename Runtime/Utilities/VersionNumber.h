#pragma once
// An engine version such as "2018.4.10v1": major, minor, patch, release type and
// revision, ordered field by field.
#include <cstdint>
#include <string_view>

struct VersionNumber
{
    enum ReleaseType : int32_t
    {
        kAlpha = 0,        // "a"
        kBeta = 1,         // "b"
        kFinal = 2,        // "f", also when no letter is given
        kPatch = 3,        // "p"
        kExperimental = 4, // "x"
    };

    int32_t major = 0;
    int32_t minor = 0;
    int32_t patch = 0;
    int32_t releaseType = 0;
    int32_t revision = 0;

    VersionNumber() = default;
    explicit VersionNumber(std::string_view text) { Parse(text); }

    // Fills the fields; a malformed text logs an error and leaves the later fields 0.
    // Returns false on that error.
    bool Parse(std::string_view text);

    friend bool operator<(const VersionNumber& a, const VersionNumber& b);
    friend bool operator==(const VersionNumber& a, const VersionNumber& b) = default;
};

// The version this engine reports.
extern const char* const kEngineVersionText;
// The oldest player data this engine can read.
extern const char* const kOldestSupportedDataVersionText;
