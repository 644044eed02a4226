#pragma once
// RenderingCommandBuffer: a reusable list of rendering commands, recorded once and replayed at a
// camera or light event or by a scriptable render context. Recording only appends to the command
// stream (RenderCommandTypes.h) and to the side lists of the objects the commands name; every
// check waits for execution. Reference-counted: the script, each event list entry and each
// render context hold one reference.
#include <cstdint>
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Camera/CommandBuffer/RenderCommandTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/GrowableBuffer.h"
#include "Runtime/Utilities/SharedObject.h"
#include "Runtime/Utilities/Slot.h"

class RenderTexture;
class ShaderPropertySheet;
class Texture;
struct GpuFenceRecord;
struct RenderNodeQueue;
struct ShaderStateContext;

// A temporary render target a buffer made, by the property name id it was asked for under.
struct TempTargetPair
{
    int32_t nameID;
    RenderTexture* texture;
};
typedef dynamic_array<TempTargetPair> TempTargetPairs;

// One recorded draw that becomes a render node at execution.
struct DrawEntry
{
    int32_t rendererID; // 0 when the draw is not a renderer
    int32_t meshID;
    int32_t material; // index into materialIDs
    int32_t flags;    // bit 0: instanced
};
static_assert(sizeof(DrawEntry) == 16);

enum : int32_t
{
    kGraphicsQueue = 3,
    kDrawEntryInstanced = 1,
};

class RenderingCommandBuffer : public ThreadSharedObject<RenderingCommandBuffer>
{
public:
    explicit RenderingCommandBuffer(MemLabelId label);
    RenderingCommandBuffer(MemLabelId label, const RenderingCommandBuffer& source);
    ~RenderingCommandBuffer() override;

    // Empties the stream (keeping its storage) and every side list; name, queue and the
    // camera-target flag stay.
    void Clear();

    const core::string& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name; }

    // Sheet index of a frozen copy of the sheet; -1 for none.
    int32_t AddPropertySheet(const ShaderPropertySheet* sheet);

    // The recording operations; objects are given by instance ID (0 for none).
    void DrawMesh(const Matrix4x4f& matrix, int32_t meshID, int32_t materialID, int32_t submesh, int32_t pass, const ShaderPropertySheet* sheet);
    void DrawRenderer(int32_t rendererID, int32_t materialID, int32_t submesh, int32_t pass);
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination, int32_t materialID, int32_t pass, Vector2f scale,
              Vector2f offset);
    // Load and store action arrays may be null (0 for every colour).
    void SetRenderTargetMulti(int32_t count, const RenderTargetIdentifier* colors, const int32_t* loadActions, const int32_t* storeActions,
                              const RenderTargetIdentifier& depth, int32_t depthLoad, int32_t depthStore, int32_t mipLevel, int32_t cubeFace,
                              int32_t depthSlice);
    void SetRenderTarget(const RenderTargetIdentifier& target, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice, int32_t colorLoad = 0,
                         int32_t colorStore = 0, int32_t depthLoad = 0, int32_t depthStore = 0);
    // Width and height may be negative: divisors of the current camera's pixel size.
    void GetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthBits, int32_t filterMode, int32_t colorFormat, int32_t readWrite,
                        int32_t antiAliasing, bool randomWrite, uint32_t memoryless, bool dynamicScale);
    void ReleaseTemporaryRT(int32_t nameID);
    void ClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil);
    void SetGlobalFloat(int32_t nameID, float value);
    void SetGlobalVector(int32_t nameID, const Vector4f& value);
    void SetGlobalMatrix(int32_t nameID, const Matrix4x4f& value);
    void SetGlobalTexture(int32_t nameID, const RenderTargetIdentifier& source);
    void SetViewport(float x, float y, float width, float height);
    void SetViewProjectionMatrices(const Matrix4x4f* view, const Matrix4x4f* projection);
    void SetGlobalDepthBias(float bias, float slopeBias);
    void SetInvertCulling(bool invert);
    // Whole-texture copy (mode 1).
    void CopyTexture(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination);
    void DrawProcedural(const Matrix4x4f& matrix, int32_t materialID, int32_t pass, int32_t topology, int32_t vertexCount, int32_t instanceCount,
                        const ShaderPropertySheet* sheet);

    // Appends one record: the kind, then its block at the kind's alignment (extra payload bytes
    // follow the block directly). A kind outside the table is written bare.
    void WriteCommand(RenderCommandType kind, const void* block, size_t blockBytes, const void* payload = nullptr, size_t payloadBytes = 0);
    template <class Block>
    void WriteCommand(RenderCommandType kind, const Block& block)
    {
        WriteCommand(kind, &block, sizeof(Block));
    }

    const GrowableBuffer& GetStream() const { return m_Stream; }
    const dynamic_array<ShaderPropertySheet*>& GetPropertySheets() const { return m_PropertySheets; }
    const dynamic_array<DrawEntry>& GetDrawEntries() const { return m_DrawEntries; }
    const dynamic_array<int32_t>& GetTextureIDs() const { return m_TextureIDs; }
    const dynamic_array<int32_t>& GetMaterialIDs() const { return m_MaterialIDs; }
    const dynamic_array<int32_t>& GetRenderTargetIDs() const { return m_RenderTargetIDs; }
    const dynamic_array<GpuFenceRecord*>& GetFences() const { return m_Fences; }
    // Each entry holds one reference on its fence, dropped by Clear.
    void AddFence(GpuFenceRecord* fence);
    // Keeps a managed callback that a command points at alive (a strong handle) until Clear.
    void AddCallback(ScriptingObjectPtr delegate);
    const dynamic_array<ScriptingGCHandle>& GetCallbacks() const { return m_Callbacks; }

    // Replays the stream on the current device. Temporaries made into `pairs` stay with the
    // caller; without pairs they are returned when the execution ends. A camera-target
    // override (may point at null: the back buffer) replaces built-in target 2. Defined with the
    // executor (Runtime/Graphics/CommandBuffer), which the render loops link.
    static void Execute(const RenderingCommandBuffer& buffer, ShaderStateContext& context, RenderNodeQueue& queue, bool keepState, TempTargetPairs* pairs,
                        int32_t queueValue, Texture* const* cameraTargetOverride);

    int32_t GetExecutionQueue() const { return m_ExecutionQueue; }
    void SetExecutionQueue(int32_t queue) { m_ExecutionQueue = queue; }
    bool ReadsCameraTarget() const { return m_ReadsCameraTarget; }

private:
    CommandTarget SplitTexture(const RenderTargetIdentifier& id);
    CommandTarget SplitRenderTarget(const RenderTargetIdentifier& id);
    int32_t AddMaterial(int32_t materialID);
    void NoteSource(const RenderTargetIdentifier& id);
    void ReleaseCallbacks();

    GrowableBuffer m_Stream;
    dynamic_array<ShaderPropertySheet*> m_PropertySheets;
    dynamic_array<DrawEntry> m_DrawEntries;
    dynamic_array<int32_t> m_TextureIDs;
    dynamic_array<int32_t> m_MaterialIDs;
    dynamic_array<int32_t> m_RenderTargetIDs;
    core::string m_Name;
    dynamic_array<GpuFenceRecord*> m_Fences;
    dynamic_array<ScriptingGCHandle> m_Callbacks;
    int32_t m_ExecutionQueue = kGraphicsQueue;
    bool m_ReadsCameraTarget = false;
};

// References on GPU fence records, which the graphics helpers' fence pool owns; fences exist
// only where the pool does.
class ICommandBufferFences
{
public:
    virtual ~ICommandBufferFences() = default;
    virtual void Retain(GpuFenceRecord* fence) = 0;
    virtual void Release(GpuFenceRecord* fence) = 0;
};
extern Slot<ICommandBufferFences> gCommandBufferFences;
