#pragma once
// Avatars in the sources: a skeleton of transform paths with their default local transforms,
// generic (with an optional root-motion bone) or humanoid (each bone naming its human bone),
// built into the avatar's constant with "m_TOS" holding the paths.
#include <string>
#include <rapidjson/document.h>

class Avatar;

// True when the fields are in the source form (they have "skeleton").
bool IsAvatarSourceForm(const rapidjson::Value& fields);
// False with `problem` ("<member>: <what is wrong>") when the source cannot be used.
bool FillAvatarFromSource(Avatar& avatar, const rapidjson::Value& fields, std::string& problem);
