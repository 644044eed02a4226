#pragma once
// The native plug-ins the player has loaded, as far as the engine asks them for audio effect
// definitions. This player loads none: the list stays empty unless a test adds to it.
#include "Runtime/Utilities/DynamicArray.h"

struct VexalAudioEffectDefinition;

// Points `definitions` at the plug-in's array of definition pointers and answers their count
// (0 when the plug-in has none).
typedef int NativePluginEffectDefinitionGetter(VexalAudioEffectDefinition*** definitions);

struct NativePlugin
{
    const char* name;
    NativePluginEffectDefinitionGetter* getAudioEffectDefinitions; // null: no effects
};

dynamic_array<NativePlugin>& GetNativePluginList();
