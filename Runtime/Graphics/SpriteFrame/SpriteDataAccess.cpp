#include "Runtime/Graphics/SpriteFrame/SpriteDataAccess.h"
#include <cstring>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
// A float channel's x and y for every vertex; none for other formats.
ScriptingArrayPtr ChannelAsVector2(const Sprite& sprite, int channel)
{
    SharedMeshData* mesh = sprite.GetRenderData().AcquireSharedMesh();
    const VertexData& data = mesh->vertexData;
    const ChannelInfo& info = data.GetChannel(channel);
    dynamic_array<Vector2f> values(kMemTempAlloc);
    if (data.GetDataPtr() != nullptr && info.format == kVertexFormatFloat && info.GetComponentCount() >= 2)
    {
        StrideIterator<Vector2f> it = data.MakeStrideIterator<Vector2f>(channel);
        values.resize_uninitialized(data.GetVertexCount());
        for (uint32_t i = 0; i < data.GetVertexCount(); ++i)
            values[i] = it[i];
    }
    mesh->Release();
    return Vector2ArrayToScripting(values);
}
} // namespace

ScriptingArrayPtr SpriteAccessLegacy::GetSpriteVertices(const Sprite& sprite) { return ChannelAsVector2(sprite, kShaderChannelVertex); }

ScriptingArrayPtr SpriteAccessLegacy::GetSpriteIndices(const Sprite& sprite)
{
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingClassPtr klass = manager != nullptr ? manager->GetCommonClasses().system_UInt16 : nullptr;
    if (klass == nullptr)
        return nullptr;
    SharedMeshData* mesh = sprite.GetRenderData().AcquireSharedMesh();
    const uint32_t size = mesh->GetIndexSize();
    const uint32_t count = uint32_t(mesh->indexBuffer.size() / size);
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(uint16_t), count);
    uint16_t* out = count != 0 ? static_cast<uint16_t*>(ScriptingArrayElementPtr(array, 0, sizeof(uint16_t))) : nullptr;
    // Each index read in its own format: 32-bit ones are not split into halves.
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t value = 0;
        std::memcpy(&value, mesh->indexBuffer.data() + size_t(i) * size, size);
        out[i] = uint16_t(value);
    }
    mesh->Release();
    return array;
}

ScriptingArrayPtr SpriteAccessLegacy::GetSpriteUVs(Sprite& sprite)
{
    sprite.PrepareRenderData(true);
    return ChannelAsVector2(sprite, kShaderChannelTexCoord0);
}
