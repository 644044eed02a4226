#pragma once
// Animator controllers in the sources: parameters, layers with their state machines, states
// playing a clip or a one-dimensional blend tree, transitions and their conditions, compiled
// into the controller's constant (IDs are CRC-32s of the names, which "m_TOS" keeps).
#include <string>
#include <rapidjson/document.h>

class AnimatorController;

// True when the fields are in the source form (they have "layers").
bool IsControllerSourceForm(const rapidjson::Value& fields);
// Compiles "parameters" and "layers" into the controller; `clipCount` is the length of its
// "m_AnimationClips". False with `problem` ("<member>: <what is wrong>") when the source
// cannot be used.
bool FillControllerFromSource(AnimatorController& controller, const rapidjson::Value& fields, size_t clipCount, std::string& problem);
