#pragma once
// The engine-wide registry of callback lists: subsystems register for engine events
// (start-up stages, pause, low memory, scene changes, asset collection) without the
// engine knowing them. Scene arguments are scene handles.
#include <cstdint>
#include "Runtime/Utilities/CallbackArray.h"

class GameObject;
class PostLoadQueue;
struct GarbageCollectorThreadState;
class BaseRenderer;
class Camera;
struct IndexList;
struct SceneCullingParameters;
struct RendererViewContext;
struct ExtraLightOutput;

struct GlobalCallbacks
{
#define VX_GLOBAL_CALLBACK(name, ...) CallbackArrayBase<__VA_ARGS__> name;
#include "Runtime/BaseClasses/GlobalCallbacks.def"
#undef VX_GLOBAL_CALLBACK
    // The names analytics gives the two graphics start-up moments.
    CallbackArray& didInitializeGfx = engineGraphicsReady;
    CallbackArray& didInitializeEngineGraphics = afterGraphicsInitialized;

    static GlobalCallbacks& Get();
};
