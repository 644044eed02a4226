// The vertex-stream conversions of UI::CanvasRenderer over managed lists.
#include <algorithm>
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ManagedList.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIVertex.h"

namespace UI
{
namespace
{
// The elements of an input list; a list whose size claims more than its array holds reads as
// the array's length.
template <class T>
struct ListElements
{
    const T* data = nullptr;
    uint32_t count = 0;
};

template <class T>
ListElements<T> ReadList(ScriptingObjectPtr list)
{
    if (!list)
        return {};
    const ManagedListLayout& fields = ManagedListFields(list);
    uint32_t count = std::min(uint32_t(std::max(fields.size, 0)), GetScriptingArraySizeUInt32(fields.items));
    return {count ? static_cast<const T*>(ScriptingArrayElementPtr(fields.items, 0, sizeof(T))) : nullptr, count};
}

// Writes `count` elements into an output list, each made by `element(i)`.
template <class T, class F>
void WriteList(ScriptingObjectPtr list, ScriptingClassPtr elementClass, uint32_t count, F&& element)
{
    if (!list)
        return;
    ManagedListLayout& fields = ManagedListFields(list);
    T* out = static_cast<T*>(ManagedListPrepare(fields, elementClass, sizeof(T), count));
    for (uint32_t i = 0; i < count; ++i)
        out[i] = element(i);
    ManagedListCommit(fields, count);
}
} // namespace

UIVertexStreamClasses GetUIVertexStreamClasses()
{
    const CoreModuleScriptingClassTable& core = GetCoreModuleScriptingClassTable();
    MonoManager* manager = GetMonoManagerPtr();
    return {core.vector2, core.vector3, core.vector4, core.color32, manager ? manager->GetCommonClasses().system_Int32 : nullptr,
            GetTextRenderingModuleScriptingClasses().uIVertex};
}

void CanvasRenderer::SplitUIVertexStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors, ScriptingObjectPtr uv0,
                                          ScriptingObjectPtr uv1, ScriptingObjectPtr uv2, ScriptingObjectPtr uv3, ScriptingObjectPtr normals,
                                          ScriptingObjectPtr tangents, const UIVertexStreamClasses& classes)
{
    ListElements<UIVertex> in = ReadList<UIVertex>(vertices);
    const UIVertex* v = in.data;
    WriteList<Vector3f>(positions, classes.vector3, in.count, [v](uint32_t i) { return v[i].position; });
    WriteList<ColorRGBA32>(colors, classes.color32, in.count, [v](uint32_t i) { return v[i].color; });
    WriteList<Vector2f>(uv0, classes.vector2, in.count, [v](uint32_t i) { return v[i].uv0; });
    WriteList<Vector2f>(uv1, classes.vector2, in.count, [v](uint32_t i) { return v[i].uv1; });
    WriteList<Vector2f>(uv2, classes.vector2, in.count, [v](uint32_t i) { return v[i].uv2; });
    WriteList<Vector2f>(uv3, classes.vector2, in.count, [v](uint32_t i) { return v[i].uv3; });
    WriteList<Vector3f>(normals, classes.vector3, in.count, [v](uint32_t i) { return v[i].normal; });
    WriteList<Vector4f>(tangents, classes.vector4, in.count, [v](uint32_t i) { return v[i].tangent; });
}

void CanvasRenderer::SplitIndicesStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr indices, const UIVertexStreamClasses& classes)
{
    WriteList<int32_t>(indices, classes.int32, ReadList<UIVertex>(vertices).count, [](uint32_t i) { return int32_t(i); });
}

bool CanvasRenderer::CreateUIVertexStream(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors, ScriptingObjectPtr uv0,
                                          ScriptingObjectPtr uv1, ScriptingObjectPtr uv2, ScriptingObjectPtr uv3, ScriptingObjectPtr normals,
                                          ScriptingObjectPtr tangents, ScriptingObjectPtr indices, const UIVertexStreamClasses& classes)
{
    ListElements<Vector3f> position = ReadList<Vector3f>(positions);
    ListElements<ColorRGBA32> color = ReadList<ColorRGBA32>(colors);
    ListElements<Vector2f> uv[4] = {ReadList<Vector2f>(uv0), ReadList<Vector2f>(uv1), ReadList<Vector2f>(uv2), ReadList<Vector2f>(uv3)};
    ListElements<Vector3f> normal = ReadList<Vector3f>(normals);
    ListElements<Vector4f> tangent = ReadList<Vector4f>(tangents);
    ListElements<int32_t> index = ReadList<int32_t>(indices);

    // Every stream is read at every index, so the shortest one bounds them all.
    uint32_t limit = std::min({position.count, color.count, uv[0].count, uv[1].count, uv[2].count, uv[3].count, normal.count, tangent.count});
    for (uint32_t i = 0; i < index.count; ++i)
    {
        if (index.data[i] < 0 || uint32_t(index.data[i]) >= limit)
            return false;
    }
    WriteList<UIVertex>(vertices, classes.uiVertex, index.count, [&](uint32_t i) {
        size_t h = size_t(index.data[i]);
        UIVertex vertex;
        vertex.position = position.data[h];
        vertex.normal = normal.data[h];
        vertex.tangent = tangent.data[h];
        vertex.color = color.data[h];
        vertex.uv0 = uv[0].data[h];
        vertex.uv1 = uv[1].data[h];
        vertex.uv2 = uv[2].data[h];
        vertex.uv3 = uv[3].data[h];
        return vertex;
    });
    return true;
}
} // namespace UI
