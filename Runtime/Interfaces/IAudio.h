#pragma once
// What the engine asks of the audio module, reached through GetIAudio(); absent until the
// module installs itself, and every caller has a path for no audio.

class IAudio
{
public:
    virtual ~IAudio() = default;

    // The player's pause and quit.
    virtual void SetPause(bool paused) = 0;
    virtual void OnPlayerQuit() = 0;
};
