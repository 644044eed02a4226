#pragma once
// The manager behind the player-loop step that initialises and updates custom render
// textures. This build creates no custom render textures, so its lists stay empty; what it
// does is keep the blit material and the depth state such updates draw with, made on the first
// step (on a device that draws nothing, at the first use) and again whenever the graphics layer
// asks its callback list to re-create resources.
#include <cstdint>
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Utilities/DynamicArray.h"

class CustomRenderTexture;
class Material;
struct DeviceDepthState;

class CustomRenderTextureManager
{
public:
    CustomRenderTextureManager();

    void UpdateCustomRenderTextures(bool force);
    void ReinitializeCustomRenderTextures();

    // On a device that draws nothing the resources are made at the first of these asks.
    Material* GetBlitMaterial();
    const DeviceDepthState* GetDepthState();
    bool IsInitialized() const { return m_Initialized; }
    FastPropertyName GetPropertyID(int index) const { return m_PropertyIDs[index]; }

private:
    void InitializeBlitResources();
    bool HasTexturesToUpdate() const;

    dynamic_array<CustomRenderTexture*> m_Textures;
    dynamic_array<CustomRenderTexture*> m_PendingInitialization[2];
    dynamic_array<CustomRenderTexture*> m_PendingUpdate;
    dynamic_array<CustomRenderTexture*> m_RequestedUpdate;
    dynamic_array<CustomRenderTexture*> m_Dependencies[2];
    [[maybe_unused]] uint8_t m_CurrentDependencies = 0; // the record keeps it; no update swaps the two lists yet
    Material* m_BlitMaterial = nullptr;
    const DeviceDepthState* m_DepthState = nullptr;
    bool m_Initialized = false;
    uint8_t m_UpdateAllRequested = 0;
    FastPropertyName m_PropertyIDs[8];
    int32_t m_LastFrame = -1;
};

// Made at start-up (the step's slot and the graphics-layer callback joined), gone at shut-down.
void CreateCustomRenderTextureManager();
void DestroyCustomRenderTextureManager();
CustomRenderTextureManager* GetCustomRenderTextureManager();
