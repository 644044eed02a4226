#pragma once
// The playable graphs as the player's pause reaches them; the playables module installs
// itself, and without it a pause only leaves them alone.
#include "Runtime/Utilities/Slot.h"

class IPlayables
{
public:
    virtual ~IPlayables() = default;
    virtual void SetPaused(bool paused) = 0;
};

extern Slot<IPlayables> gPlayables;
