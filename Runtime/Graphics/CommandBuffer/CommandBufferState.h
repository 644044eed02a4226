#pragma once
// CommandBufferState: what one execution of a command buffer resolves before it walks the
// stream: the objects behind the side lists' instance IDs, the built-in targets of the current
// camera, one render node per draw entry, and the temporary targets the buffer makes.
#include <cstdint>
#include "Runtime/Camera/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Utilities/DynamicArray.h"

class Material;
class RenderTexture;
class Shader;
class SharedMaterialData;
class Texture;
struct RenderNodeQueue;

class CommandBufferState
{
public:
    CommandBufferState(const RenderingCommandBuffer& buffer, RenderNodeQueue& queue, TempTargetPairs* pairs, Texture* const* cameraTargetOverride);
    ~CommandBufferState();
    CommandBufferState(const CommandBufferState&) = delete;
    CommandBufferState& operator=(const CommandBufferState&) = delete;

    // Resolves one target; `texture` comes in as the object of the command's instance ID.
    bool GetAndCheckRT(int32_t type, int32_t nameID, const char* caller, Texture*& texture) const;
    TempTargetPair* FindTempRTPair(int32_t nameID) const;
    Texture* ResolveIdentifier(const RenderTargetIdentifier& id, const char* caller) const;

    const RenderingCommandBuffer& buffer;
    bool setUp = false;
    TempTargetPairs* pairs;
    TempTargetPairs ownPairs{kMemDynamicArray};
    Texture* builtins[kBuiltinTargetCount] = {};
    dynamic_array<Texture*> renderTargets{kMemTempAlloc};
    dynamic_array<Texture*> textures{kMemTempAlloc};
    dynamic_array<Material*> materials{kMemTempAlloc};
    dynamic_array<Shader*> shaders{kMemTempAlloc};
    dynamic_array<SharedMaterialData*> sharedMaterials{kMemTempAlloc};
    dynamic_array<int32_t> nodeIndices{kMemTempAlloc};

private:
    void PrepareDrawEntries(RenderNodeQueue& queue);
};

// The render texture behind a target, created; null for anything else.
RenderTexture* AsCreatedRenderTexture(Texture* texture);
