#include "Runtime/Misc/NativePlugins.h"

dynamic_array<NativePlugin>& GetNativePluginList()
{
    static dynamic_array<NativePlugin> s_Plugins(kMemDynamicArray);
    return s_Plugins;
}
