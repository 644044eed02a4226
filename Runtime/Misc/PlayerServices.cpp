#include "Runtime/Misc/PlayerServices.h"

PlayerEngineServices& GetPlayerEngineServices()
{
    static PlayerEngineServices s_Services;
    return s_Services;
}

PlayerLoopHooks& GetPlayerLoopHooks()
{
    static PlayerLoopHooks s_Hooks;
    return s_Hooks;
}
