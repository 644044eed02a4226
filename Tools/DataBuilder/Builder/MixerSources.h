#pragma once
// Audio mixers in the sources: a "mixer" description of groups, effects, snapshots and exposed
// names, compiled into the mixer's constant; the group and snapshot objects it names are
// filled to match.
#include <string>
#include <rapidjson/document.h>
#include "Tools/DataBuilder/Builder/SpriteSources.h"

class AudioMixer;

// True when the fields hold a "mixer" description.
bool IsMixerSourceForm(const rapidjson::Value& fields);
// False with `problem` ("<member>: <what is wrong>") when the description cannot be used.
bool FillAudioMixerFromSource(AudioMixer& mixer, const rapidjson::Value& fields, const SourceReferenceLookup& lookup, std::string& problem);
