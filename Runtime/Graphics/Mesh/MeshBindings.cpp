#include "Runtime/Graphics/Mesh/MeshBindings.h"
#include "Runtime/Scripting/Bindings/BindingRangeChecks.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/Word.h"

namespace MeshBindings
{
namespace
{
constexpr int32_t kFormatFloat = 0;

// The managed element class of a channel read: colours by their format, the rest by dimension.
const char* ElementClassName(int32_t channel, int32_t format, size_t elementSize)
{
    if (channel == kShaderChannelColor)
        return format != kFormatFloat ? "Color32" : "Color";
    switch (elementSize / sizeof(float))
    {
        case 2: return "Vector2";
        case 3: return "Vector3";
        case 4: return "Vector4";
        default: return nullptr;
    }
}

const void* FirstElement(ScriptingArrayPtr array, int32_t count, size_t elementSize)
{
    return count > 0 ? ScriptingArrayElementPtr(array, 0, elementSize) : nullptr;
}
} // namespace

void Internal_Create(ScriptingObjectPtr mono) { MeshScripting::CreateMesh(mono); }

ScriptingBool get_canAccess(ScriptingObjectPtr self) { return RequireNativeObject<Mesh>(self)->CanAccessFromScript() ? 1 : 0; }

int32_t get_subMeshCount(ScriptingObjectPtr self) { return int32_t(RequireNativeObject<Mesh>(self)->GetSubMeshCount()); }

ScriptingBool HasChannel(ScriptingObjectPtr self, int32_t channel) { return MeshScripting::HasChannel(*RequireNativeObject<Mesh>(self), channel) ? 1 : 0; }

ScriptingArrayPtr GetAllocArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension)
{
    const Mesh& mesh = *RequireNativeObject<Mesh>(self);
    dynamic_array<uint8_t> elements(kMemTempAlloc);
    const size_t elementSize = AllocExtractMeshComponentFromScript(mesh, channel, format, dimension, elements);
    const char* className = elementSize != 0 ? ElementClassName(channel, format, elementSize) : nullptr;
    if (className == nullptr)
        return nullptr;
    return PlainArrayToScripting(className, elements.data(), elements.size() / elementSize, elementSize);
}

void SetArrayForChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension, ScriptingArrayPtr values, int32_t count)
{
    Mesh& mesh = *RequireNativeObject<Mesh>(self);
    RequireRangeInArray(values, 0, count, "arraySize");
    const size_t elementSize = channel == kShaderChannelColor && format != kFormatFloat ? sizeof(ColorRGBA32) : sizeof(float) * size_t(std::max(dimension, 1));
    SetMeshComponentFromArrayFromScript(mesh, channel, format, dimension, FirstElement(values, count, elementSize), uint32_t(count));
}

void PrintErrorCantAccessChannel(ScriptingObjectPtr self, int32_t channel) { MeshScripting::PrintErrorCantAccessChannel(*RequireNativeObject<Mesh>(self), channel); }

ScriptingArrayPtr GetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh, ScriptingBool applyBaseVertex)
{
    const Mesh& mesh = *RequireNativeObject<Mesh>(self);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    MeshScripting::GetIndices(mesh, indices, uint32_t(subMesh), ScriptingBoolToBool(applyBaseVertex));
    ScriptingArrayPtr array = ScriptingArrayNew(FindScriptingClass("mscorlib.dll", "System", "Int32"), sizeof(int32_t), uint32_t(indices.size()));
    if (!indices.empty())
        std::memcpy(ScriptingArrayElementPtr(array, 0, sizeof(int32_t)), indices.data(), indices.size() * sizeof(int32_t));
    return array;
}

void SetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh, int32_t topology, ScriptingArrayPtr indices, int32_t count, ScriptingBool calculateBounds,
                    int32_t baseVertex)
{
    Mesh& mesh = *RequireNativeObject<Mesh>(self);
    RequireRangeInArray(indices, 0, count, "arraySize");
    SetMeshIndicesFromScript(mesh, subMesh, topology, static_cast<const uint32_t*>(FirstElement(indices, count, sizeof(uint32_t))), uint32_t(count),
                             ScriptingBoolToBool(calculateBounds), uint32_t(baseVertex));
}

void ClearImpl(ScriptingObjectPtr self, ScriptingBool keepVertexLayout) { RequireNativeObject<Mesh>(self)->Clear(ScriptingBoolToBool(keepVertexLayout)); }

void RecalculateBoundsImpl(ScriptingObjectPtr self) { RequireNativeObject<Mesh>(self)->RecalculateBounds(); }

void RecalculateNormalsImpl(ScriptingObjectPtr self) { RequireNativeObject<Mesh>(self)->RecalculateNormals(); }

void UploadMeshDataImpl(ScriptingObjectPtr self, ScriptingBool markNoLongerReadable)
{
    RequireNativeObject<Mesh>(self)->UploadMeshData(ScriptingBoolToBool(markNoLongerReadable));
}
} // namespace MeshBindings
