#pragma once
// MeshVertexFormat: one shared, immortal record per distinct channel layout, through which a
// mesh (and any fixed engine layout) gets the device vertex declaration for the channels a
// shader asks for. Channels a mesh lacks read the device's default-channel buffer, or reuse an
// earlier texture-coordinate channel. StaticVertexFormat: a handle that engine code declares
// for its own fixed layout and that graphics start-up resolves to a shared format.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

class GfxDevice;
class VertexDeclaration;

// The record of one draw's buffers: index buffer, vertex streams and the declaration.
struct MeshDrawBuffers
{
    GfxBuffer* indexBuffer = nullptr;
    uint32_t streamCount = 0;
    GfxBuffer* streams[kMaxVertexStreams] = {};
    uint32_t strides[kMaxVertexStreams] = {};
    VertexDeclaration* declaration = nullptr;
};

class MeshVertexFormat
{
public:
    enum
    {
        kDeclarationSlots = 16
    };
    explicit MeshVertexFormat(const ChannelInfo* channels);

    const ChannelInfo* GetChannels() const { return m_Channels; }
    uint32_t GetAvailableChannels() const { return m_AvailableChannels; }
    uint8_t GetStreamCount() const { return m_StreamCount; }
    // 1 + the highest stream among the mask's channels this format has; 0 when none.
    uint32_t GetStreamCount(uint32_t channelMask) const;
    // Cached per slot without an additional format, for the device last asked (a new device
    // starts the cache again); built anew with an additional format.
    VertexDeclaration* GetVertexDeclaration(GfxDevice& device, uint32_t requestedChannels, const MeshVertexFormat* additional = nullptr);
    VertexDeclaration* GetCachedDeclaration(int slot) const { return m_Declarations[slot]; }

private:
    VertexDeclaration* BuildDeclaration(GfxDevice& device, uint32_t channelMask, const MeshVertexFormat* additional) const;

    ChannelInfo m_Channels[kShaderChannelCount];
    VertexDeclaration* m_Declarations[kDeclarationSlots] = {};
    uint32_t m_DeclarationsDevice = 0; // serial of the device the cache holds declarations of
    uint32_t m_AvailableChannels = 0;
    uint8_t m_StreamCount = 0;
};

// The shared formats, one per layout, kept until shut-down. Main thread only.
class MeshVertexFormatManager
{
public:
    MeshVertexFormatManager();
    ~MeshVertexFormatManager();
    MeshVertexFormatManager(const MeshVertexFormatManager&) = delete;
    MeshVertexFormatManager& operator=(const MeshVertexFormatManager&) = delete;

    MeshVertexFormat* GetVertexFormat(const ChannelInfo* channels);
    size_t GetFormatCount() const;

private:
    struct Map;
    Map* m_Map;
};
MeshVertexFormatManager& GetMeshVertexFormatManager();

// The declaration cache slot of a request (0-15) and the channel mask a slot stands for.
int GetDeclarationCacheSlot(uint32_t requestedChannels, uint32_t availableChannels);
uint32_t GetDeclarationSlotChannels(int slot, uint32_t availableChannels);
// Whether a draw of these channels needs the kind-0 default-channel stream.
bool NeedsDefaultChannelStream(uint32_t requestedChannels, uint32_t availableChannels);
void AddDefaultChannelStream(GfxDevice& device, MeshDrawBuffers& buffers, uint32_t vertexCount, uint32_t requestedChannels, uint32_t availableChannels);
void AddDefaultChannelStream(GfxDevice& device, MeshDrawBuffers& buffers, const GfxDrawArgs& draw, uint32_t requestedChannels, uint32_t availableChannels);

// ---- fixed engine layouts ----

// Handles live for the whole run (static storage): the registry keeps every one, in the
// order they were made.
class StaticVertexFormat
{
public:
    // Kind 0: one interleaved stream of the mask's channels in their default formats.
    explicit StaticVertexFormat(uint32_t channelMask);
    // Kind 1: the given records.
    explicit StaticVertexFormat(const ChannelInfo* channels);
    StaticVertexFormat(const StaticVertexFormat&) = delete;
    StaticVertexFormat& operator=(const StaticVertexFormat&) = delete;

    // Null until graphics start and after they shut down.
    MeshVertexFormat* GetVertexFormat() const { return m_Format; }
    uint8_t GetKind() const { return m_Kind; }

private:
    friend void ResolveStaticVertexFormats();
    friend void ClearStaticVertexFormats();
    void Register();
    uint8_t m_Kind;
    uint32_t m_ChannelMask = 0;
    MeshVertexFormat* m_Format = nullptr;
    ChannelInfo m_Channels[kShaderChannelCount];
    // The registry is linked through the handles, so registering never allocates.
    StaticVertexFormat* m_NextRegistered = nullptr;
};
void ResolveStaticVertexFormats();
void ClearStaticVertexFormats();

// Missing normal, tangent and colour, plus bit 4 when a texture coordinate is missing and
// TexCoord0 is not there to stand in.
uint32_t GetStaticMissingChannels(uint32_t requestedChannels, uint32_t availableChannels);
VertexDeclaration* BuildStaticVertexDeclaration(const ChannelInfo* channels, GfxDevice& device, uint32_t requestedChannels, uint32_t firstFreeStream,
                                                bool floatNormals);
void AddStaticDefaultChannelStreams(GfxDevice& device, MeshDrawBuffers& buffers, uint32_t vertexCount, uint32_t requestedChannels, uint32_t availableChannels,
                                    bool floatNormals);
