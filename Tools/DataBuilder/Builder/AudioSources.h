#pragma once
// Audio clips in the sources: a WAV or Ogg Vorbis file of the sources folder, or a score
// (".score") synthesized in memory, stored as a one-sound bank appended to the side file of the serialized file holding the clip, which
// the clip's resource then points into.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
#include <rapidjson/document.h>

class AudioClip;

// True when the fields name an audio file ("audioFile").
bool IsAudioSourceForm(const rapidjson::Value& fields);
// Appends the clip's bank to `sideFile` (named `sideName` in the Data folder) and fills the
// clip's format, load settings and resource. False with `problem` ("<member>: <what is
// wrong>") when the source cannot be used. Without `synthesize` a score's bank holds one silent
// frame of the score's shape, which tells whether the bank takes it; the clip's fields are the same.
bool FillAudioClipFromSource(AudioClip& clip, const rapidjson::Value& fields, const std::filesystem::path& sourceFolder, const std::string& sideName,
                             std::vector<uint8_t>& sideFile, std::string& problem, bool synthesize = true);
