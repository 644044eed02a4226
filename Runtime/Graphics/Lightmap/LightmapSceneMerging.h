#pragma once
// Keeps the active lightmap settings describing every loaded scene: an additive scene's
// lightmaps and realtime GI records are appended and its renderers' lightmap indices moved past
// the existing ones; an unloaded scene's share is cut out and the other renderers moved down;
// a new active scene takes over the combined state. Runs inside the scene callbacks.
#include <cstdint>
#include "Runtime/Graphics/Lightmap/EnlightenSceneMapping.h"
#include "Runtime/Utilities/DynamicArray.h"

class Renderer;
class PostLoadQueue;

// Moves baked indices (low half) by one shift and realtime indices (high half) by the other;
// 65534 and 65535 never move.
void ShiftRendererLightmapIndices(const dynamic_array<Renderer*>& renderers, LightmapIndexShift baked, LightmapIndexShift realtime);
uint16_t ShiftLightmapIndex(uint16_t index, LightmapIndexShift shift);
// Every loaded scene renderer (not an asset).
void CollectSceneRenderers(dynamic_array<Renderer*>& out);

void OnLightmapSceneLoaded(int32_t sceneHandle, PostLoadQueue* loaded, int32_t loadMode);
void OnLightmapSceneUnloaded(int32_t sceneHandle);
void OnLightmapActiveSceneChanged(int32_t previousScene, int32_t newScene);
