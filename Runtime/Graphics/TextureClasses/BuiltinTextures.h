#pragma once
// The small textures the engine makes for itself at graphics start-up (plain colours, a flat
// normal map, light and specular lookup tables, random rotations, dither masks, one neutral
// default per texture dimension) and the two tables that tie them into rendering: the
// per-dimension default bindings and the device's built-in texture properties.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureClasses/TextureFill.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"

class Texture;
class Texture2D;
class Cubemap;

// A texture bound to a property: what a material property or a default slot holds.
struct TextureBinding
{
    uint32_t textureID = 0;
    int32_t dimension = 0;
    int32_t expectedDimension = 1; // 1 accepts any
    int32_t value = 0;
    bool flag = false;
};

// Stores the texture and dimension (an error when the dimension is not the expected one),
// then the value and the flag (set only for 1).
void SetTexturePropertyChecked(TextureBinding& binding, uint32_t textureID, int32_t dimension, int32_t value, int32_t flag, FastPropertyName property);

enum
{
    kTextureDimensionCount = 7
};

// Every texture this module made, null before InitializeBuiltinTextures or where the device
// lacks that texture kind.
struct BuiltinTextureSet
{
    Texture2D *white, *black, *red, *grey, *linearGrey, *grayscaleRamp, *normalMap, *randomRotation, *halo, *attenuation, *nhRoughness;
    Cubemap* blackCube;
    Texture2D* ditherMask2D;
    Texture* ditherMask3D;
    Texture* defaults[kTextureDimensionCount];
};
// Makes the textures first when their making was put off.
const BuiltinTextureSet& GetBuiltinTextures();

// Makes every built-in texture and binds them; a second call does nothing.
void InitializeBuiltinTextures();
// The graphics start-up's step: InitializeBuiltinTextures, or on a device that draws nothing the
// promise of it at the first read of a texture or default binding below.
void PrepareBuiltinTextures();
// Forgets the textures (the object model destroys them) and resets the seven default
// bindings; the special default binding keeps its values.
void CleanupBuiltinTextures();
bool AreBuiltinTexturesInitialized();
// Graphics are up on a device that draws nothing and no texture has been read yet.
bool AreBuiltinTexturesPutOff();
// Runs `use` now, or, while the textures are put off, once when they are made.
void WhenBuiltinTexturesExist(void (*use)());

// A texture made in code (hide flags 125, no anisotropy), filled pixel by pixel and uploaded;
// null when its storage cannot be made.
Texture2D* CreateTextureFromCallback(const char* name, int32_t width, int32_t height, TextureFormat format, TexturePixelFunction<void>* pixels, bool sRGB,
                                     bool mips);
Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
Cubemap* GetBlackCubeTexture();
// Read through the textures: initialisation first.
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();

// The texture ID of the default texture of a dimension 0-6; 0 when there is none.
uint32_t GetBuiltinDefaultTextureID(int32_t dimension);
// The default binding of a dimension 0-6, or the special one (the 2D default, flag set).
const TextureBinding* GetDefaultTextureIDForDimension(int32_t dimension, int32_t special);

// Binds the built-in textures to the device's built-in texture properties.
void SetBuiltinTextureProperties();

// The random-rotation texture's generator words at start-up.
struct BuiltinRandomState
{
    uint32_t words[4];
};
BuiltinRandomState GetBuiltinRandomStartState();

// The texture code's start-up values: the generator words above, no textures, every binding
// empty. Until the render settings own the two steps, the texture classes' set-up runs this
// and hangs InitializeBuiltinTextures and CleanupBuiltinTextures on the engine's graphics
// start-up and object clean-up.
void ResetBuiltinTextureStartState();
void RegisterBuiltinTextureCallbacks();
void UnregisterBuiltinTextureCallbacks();
