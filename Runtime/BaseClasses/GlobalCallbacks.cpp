#include "Runtime/BaseClasses/GlobalCallbacks.h"

GlobalCallbacks& GlobalCallbacks::Get()
{
    // Built on first use so registrations from static initialisers find it.
    static GlobalCallbacks s_Callbacks;
    return s_Callbacks;
}
