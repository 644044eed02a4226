#pragma once
// The player's graphics device coming to exist and going: the device for a graphics API code
// (the threaded client over it when the threading mode asks for one), the services installed
// while it lives, the player-loop points that flush its jobs, and teardown.
#include <cstdint>
class GfxDevice;
class RenderTexture;


// Creates the device for the shell's rendering-API choice; null when none can be made.
GfxDevice* InitializeGfxDevice(int32_t renderingAPI);
GfxDevice* CreateGfxDeviceForRenderer(int32_t api, bool noSync);
GfxDevice* CreateGfxDevice(int32_t api, bool noSync);
GfxDevice* CreateRealGfxDevice(int32_t api);
void DestroyGfxDevice();
void DestroyRealGfxDevice();

// Once the back end has filled the capabilities: derives the deferred paths and runs the
// callbacks waiting for the capabilities.
void FinishGraphicsCapsForDevice();
