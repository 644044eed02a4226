#pragma once
// What the engine asks of the audio module, reached through GetIAudio(); absent until the
// module installs itself, and every caller has a path for no audio.

class IAudio
{
public:
    virtual ~IAudio() = default;
};
