#pragma once
// Animation clips in the sources: their stored curves, and "m_AnimationClipSettings" (start and
// stop, loop, offsets, keep and mirror flags) that the tool compiles into the muscle clip.
#include <string>
#include <rapidjson/document.h>

class AnimationClip;

// Reads the settings (when given) and compiles the clip's muscle clip unless it has one. False
// with `problem` ("<member>: <what is wrong>") for a setting of the wrong kind or unknown name.
bool CompileClipFromSource(AnimationClip& clip, const rapidjson::Value& fields, std::string& problem);
