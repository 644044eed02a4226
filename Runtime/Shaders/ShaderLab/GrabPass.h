#pragma once
// Grab passes: the current target copied into a temporary render texture that the following
// passes read as a texture property ("_GrabTexture" unless the pass names one). One shared
// texture for unnamed grabs, copied at each; named grabs copy once per camera rendering. The
// camera comes from the render-texture cameras service; without a current camera a grab
// does nothing.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/DynamicArray.h"

class RenderTexture;
class ShaderLabPass;
struct ShaderStateContext;

enum GrabPassRecordFlags : uint32_t
{
    kGrabRecordUnnamed = 1,
    kGrabRecordCopied = 2,
};

// A render loop's grabs, taken before its draws so that the draws' context copies already
// name the textures; the copies then happen when the grab passes are applied.
class GrabPassList
{
public:
    struct Record
    {
        int32_t name; // property name id
        RenderTexture* texture;
        RectInt rect;
        uint32_t flags;
    };
    const Record* Find(int32_t name) const;
    Record* Find(int32_t name);
    const dynamic_array<Record>& GetRecords() const { return m_Records; }
    void Add(const Record& record) { m_Records.push_back(record); }

private:
    dynamic_array<Record> m_Records{kMemTempJobAlloc};
};

// Grabs for `pass` now and publishes the texture in the context's sheet.
void GrabNow(const ShaderLabPass& pass, ShaderStateContext& context);
// Takes the pass's texture into the list (once per name) without copying and publishes it as a
// global texture; false when there is no current camera or the texture has no colour surface.
bool PrepareGrabPassTexture(GrabPassList& list, const ShaderLabPass& pass);
// At apply time: fills the prepared texture (unnamed at every application, named once) and
// sets it in the context's sheet; nothing when the pass's name has no prepared texture.
void ApplyPreparedGrab(GrabPassList& list, const ShaderLabPass& pass, ShaderStateContext& context);
// At the end of a camera's rendering: every grab texture back to the temporary pool.
void ReleaseGrabPassTextures();
