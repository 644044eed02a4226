#pragma once
// Shader tags: the short name/value strings of sub-shaders, passes and materials ("LightMode",
// "Queue", ...) as small integers from one process-wide, case-insensitive registry, so tag
// maps hold and compare integers. The built-in names get fixed ids, and the pass light modes
// are a table of tag ids.
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

typedef int32_t ShaderTag;

// Ids of the built-in tags (0 is also the id of the empty string: no tag).
enum BuiltinShaderTag : ShaderTag
{
#define BUILTIN_SHADER_TAG(constant, name) kShaderTag##constant,
#include "Runtime/Shaders/Base/BuiltinShaderNames.def"
    kBuiltinShaderTagCount
};

enum LightMode : int32_t
{
#define BUILTIN_LIGHT_MODE(constant, name) kLightMode##constant,
#include "Runtime/Shaders/Base/BuiltinShaderNames.def"
    kLightModeCount
};

namespace ShaderTagRegistry
{
// Creates the registry and registers the built-in tags and the light-mode names, in that order.
void Initialize();
// Frees every name; ids are void until the next Initialize, which numbers them the same way.
void Cleanup();
// The id of a name, registering it when new; names that differ only in the case of ASCII
// letters are one tag. The empty name is 0.
ShaderTag Intern(const core::string& name);
ShaderTag Intern(const char* name);
// The name as first registered; "" for 0, "<unknown tag>" for an id no name has.
core::string GetName(ShaderTag tag);
} // namespace ShaderTagRegistry

// The tag id of each light mode; all 0 before ShaderTagRegistry::Initialize.
extern ShaderTag gLightModeTags[kLightModeCount];

// The light mode a LIGHTMODE tag value names; kLightModeNeverExecuted for any other value.
LightMode GetLightModeFromTagValue(ShaderTag value);

// The light mode of a tag map (any map of ShaderTag keys to ShaderTag values with find): the
// caller's default without a LIGHTMODE entry.
template <class TagMap>
LightMode GetLightModeFromTags(LightMode defaultMode, const TagMap& tags)
{
    auto found = tags.find(ShaderTag(kShaderTagLightMode));
    if (found == tags.end())
        return defaultMode;
    return GetLightModeFromTagValue(found->second);
}
