#include "Runtime/GfxDevice/ImmediateModePassCache.h"

ImmediateModePassCache& GetImmediateModePassCache()
{
    static ImmediateModePassCache cache;
    return cache;
}
