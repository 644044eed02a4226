#pragma once
// What the shader property sheet asks of textures when one is bound to a texture property.
// The texture system installs the queries; until it does, every texture reads as having
// nothing to sample. The texture unit's decode values are installed at start-up.
#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/Base/TextureID.h"
#include "Runtime/Utilities/Slot.h"
#include "Runtime/Utilities/TestHook.h"

class Texture;


enum TextureDimension : int32_t
{
    kTexDimNone = 0,
    kTexDimAny = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
};

struct TextureSize
{
    int32_t width, height;
};

class ITextureQueries
{
public:
    virtual ~ITextureQueries() = default;

    // Render textures without a usable surface.
    virtual bool HasNothingToSample(const Texture& texture) const = 0;
    virtual TextureID GetTextureID(const Texture& texture) const = 0;
    // The id to bind now; for 2D textures it can differ from GetTextureID.
    virtual TextureID GetCurrentTextureID(const Texture& texture) const = 0;
    virtual TextureDimension GetDimension(const Texture& texture) const = 0;
    virtual bool IsMultisampledBinding(const Texture& texture) const = 0;
    // Passed through to the device binding; 0 for ordinary textures.
    virtual uint32_t GetBindingExtraWord(const Texture& texture) const = 0;
    // The size as created on the device, and the size of its data.
    virtual TextureSize GetDeviceSize(const Texture& texture) const = 0;
    virtual TextureSize GetDataSize(const Texture& texture) const = 0;
    // 1/width and 1/height of the device size, as the texture stores them.
    virtual Vector2f GetTexelSize(const Texture& texture) const = 0;
    virtual int32_t GetHDREncoding(const Texture& texture) const = 0;
    virtual int32_t GetSecondHDREncoding(const Texture& texture) const = 0;
};

extern Slot<ITextureQueries> gTextureQueries;
// The HDR decode vector of an encoding pair; (0, 0) is the one of textures without HDR data.
Vector4f GetTextureDecodeValues(int32_t encoding, int32_t secondEncoding);
// Tests' stand-in for the decode; zero when they put none in.
extern TestHook<Vector4f(int32_t encoding, int32_t secondEncoding)> gTextureDecodeValuesHook;
