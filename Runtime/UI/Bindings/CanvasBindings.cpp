#include "Runtime/UI/Bindings/CanvasBindings.h"
#include <initializer_list>
#include "Runtime/BaseClasses/ComponentListEpoch.h"
#include "Runtime/BaseClasses/MessageEpoch.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Scripting/Bindings/BindingRangeChecks.h"
#include "Runtime/Scripting/ManagedList.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransformUtil.h"

namespace
{
UI::Canvas& NativeCanvas(ScriptingObjectPtr self) { return *RequireNativeObject<UI::Canvas>(self); }
UI::CanvasGroup& Group(ScriptingObjectPtr self) { return *RequireNativeObject<UI::CanvasGroup>(self); }
UI::CanvasRenderer& Renderer(ScriptingObjectPtr self) { return *RequireNativeObject<UI::CanvasRenderer>(self); }
ScriptingObjectPtr Wrapper(Object* object) { return Scripting::ScriptingWrapperFor(object); }
ScriptingBool Bool(bool value) { return value ? 1 : 0; }

// The stream lists arrive as plain objects: each one given must be a list of the element type
// its array is written or read as, before any of them is touched.
struct StreamList
{
    ScriptingObjectPtr list;
    ScriptingClassPtr elementClass;
    const char* name;
};
void RequireStreamLists(std::initializer_list<StreamList> lists)
{
    for (const StreamList& s : lists)
        if (s.list != nullptr && !ManagedListHoldsElementsOf(s.list, s.elementClass))
            Scripting::RaiseArgumentException("The %s argument is not a list of the stream's element type.", s.name);
}
} // namespace

namespace CanvasGroupBindings
{
float get_alpha(ScriptingObjectPtr self) { return Group(self).GetAlpha(); }
void set_alpha(ScriptingObjectPtr self, float value) { Group(self).SetAlpha(value); }
ScriptingBool get_interactable(ScriptingObjectPtr self) { return Bool(Group(self).GetInteractable()); }
ScriptingBool get_blocksRaycasts(ScriptingObjectPtr self) { return Bool(Group(self).GetBlocksRaycasts()); }
ScriptingBool get_ignoreParentGroups(ScriptingObjectPtr self) { return Bool(Group(self).GetIgnoreParentGroups()); }
} // namespace CanvasGroupBindings

namespace CanvasRendererBindings
{
void set_hasPopInstruction(ScriptingObjectPtr self, ScriptingBool value) { Renderer(self).SetHasPopInstruction(ScriptingBoolToBool(value)); }
int32_t get_materialCount(ScriptingObjectPtr self) { return Renderer(self).GetMaterialCount(); }
void set_materialCount(ScriptingObjectPtr self, int32_t value) { Renderer(self).SetMaterialCount(value); }
void set_popMaterialCount(ScriptingObjectPtr self, int32_t value) { Renderer(self).SetPopMaterialCount(value); }
void SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
{
    Renderer(self).SetMaterial(GetNativeObjectOrNull<Material>(material), index);
}
void SetPopMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
{
    Renderer(self).SetPopMaterial(GetNativeObjectOrNull<Material>(material), index);
}
void SetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture) { Renderer(self).SetTexture(GetNativeObjectOrNull<Texture>(texture)); }
void SetAlphaTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture) { Renderer(self).SetAlphaTexture(GetNativeObjectOrNull<Texture>(texture)); }
void SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh) { Renderer(self).SetMesh(GetNativeObjectOrNull<Mesh>(mesh)); }
void Clear(ScriptingObjectPtr self) { Renderer(self).Clear(); }
void SetColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* color) { Renderer(self).SetColor(*color); }
void GetColor_Injected(ScriptingObjectPtr self, ColorRGBAf* out) { *out = Renderer(self).GetColor(); }
void EnableRectClipping_Injected(ScriptingObjectPtr self, const Rectf* rect) { Renderer(self).EnableRectClipping(*rect); }
void DisableRectClipping(ScriptingObjectPtr self) { Renderer(self).DisableRectClipping(); }
ScriptingBool get_cull(ScriptingObjectPtr self) { return Bool(Renderer(self).GetCull()); }
void set_cull(ScriptingObjectPtr self, ScriptingBool value) { Renderer(self).SetCull(ScriptingBoolToBool(value)); }
int32_t get_absoluteDepth(ScriptingObjectPtr self) { return Renderer(self).GetAbsoluteDepth(); }
ScriptingBool get_hasMoved(ScriptingObjectPtr self) { return Bool(Renderer(self).GetHasMoved()); }
int32_t FindRaycastCandidate_Injected(const RaycastCandidate* candidates, int32_t count, const Vector2f* screenPoint, ScriptingObjectPtr camera,
                                      int32_t* outcome)
{
    Camera* cam = GetNativeObjectOrNull<Camera>(camera);
    const Vector2f point = *screenPoint;
    for (int32_t k = 0; k < count; ++k)
    {
        const RaycastCandidate& c = candidates[k];
        if (!c.renderer)
        {
            outcome[0] = kRaycastCandidateManaged;
            return k;
        }
        if (!c.target)
            continue;
        const UI::CanvasRenderer& renderer = *static_cast<const UI::CanvasRenderer*>(c.renderer);
        const int32_t depth = renderer.GetAbsoluteDepth();
        if (depth == -1 || renderer.GetCull())
            continue;
        // Catching the rect up may reach message handlers; what they change, the candidates
        // after this one (and this array) no longer show.
        const uint32_t messages = GetMessageEpoch();
        const uint32_t components = GetComponentListEpoch();
        const bool inside = UI::RectTransformUtility::PointInRectangle(point, static_cast<UI::RectTransform*>(c.rect), cam);
        if (inside)
        {
            outcome[0] = kRaycastCandidateHit;
            outcome[1] = depth;
            return k;
        }
        if (GetMessageEpoch() != messages || GetComponentListEpoch() != components)
        {
            outcome[0] = kRaycastCandidateCodeRan;
            return k;
        }
    }
    return count;
}

void SplitIndicesStreamsInternal(ScriptingObjectPtr vertices, ScriptingObjectPtr indices)
{
    const UI::UIVertexStreamClasses classes = UI::GetUIVertexStreamClasses();
    RequireStreamLists({{vertices, classes.uiVertex, "vertices"}, {indices, classes.int32, "indices"}});
    UI::CanvasRenderer::SplitIndicesStreams(vertices, indices, classes);
}

void SplitUIVertexStreamsInternal(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors, ScriptingObjectPtr uv0S,
                                  ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S, ScriptingObjectPtr uv3S, ScriptingObjectPtr normals,
                                  ScriptingObjectPtr tangents)
{
    const UI::UIVertexStreamClasses c = UI::GetUIVertexStreamClasses();
    RequireStreamLists({{vertices, c.uiVertex, "vertices"},
                        {positions, c.vector3, "positions"},
                        {colors, c.color32, "colors"},
                        {uv0S, c.vector2, "uv0S"},
                        {uv1S, c.vector2, "uv1S"},
                        {uv2S, c.vector2, "uv2S"},
                        {uv3S, c.vector2, "uv3S"},
                        {normals, c.vector3, "normals"},
                        {tangents, c.vector4, "tangents"}});
    UI::CanvasRenderer::SplitUIVertexStreams(vertices, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents, c);
}

void CreateUIVertexStreamInternal(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors, ScriptingObjectPtr uv0S,
                                  ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S, ScriptingObjectPtr uv3S, ScriptingObjectPtr normals,
                                  ScriptingObjectPtr tangents, ScriptingObjectPtr indices)
{
    const UI::UIVertexStreamClasses c = UI::GetUIVertexStreamClasses();
    RequireStreamLists({{vertices, c.uiVertex, "vertices"},
                        {positions, c.vector3, "positions"},
                        {colors, c.color32, "colors"},
                        {uv0S, c.vector2, "uv0S"},
                        {uv1S, c.vector2, "uv1S"},
                        {uv2S, c.vector2, "uv2S"},
                        {uv3S, c.vector2, "uv3S"},
                        {normals, c.vector3, "normals"},
                        {tangents, c.vector4, "tangents"},
                        {indices, c.int32, "indices"}});
    // An index past a stream would read outside its array: the call is refused, nothing written.
    if (!UI::CanvasRenderer::CreateUIVertexStream(vertices, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents, indices, c))
        RaiseArgumentOutOfRangeForBinding("indices", "Every index must be below the element count of every stream.");
}
} // namespace CanvasRendererBindings

namespace RectTransformUtilityBindings
{
void PixelAdjustPoint_Injected(const Vector2f* point, ScriptingObjectPtr elementTransform, ScriptingObjectPtr canvas, Vector2f* out)
{
    *out = UI::RectTransformUtility::PixelAdjustPoint(*point, GetNativeObjectOrNull<Transform>(elementTransform), GetNativeObjectOrNull<UI::Canvas>(canvas));
}
void PixelAdjustRect_Injected(ScriptingObjectPtr rectTransform, ScriptingObjectPtr canvas, Rectf* out)
{
    *out = UI::RectTransformUtility::PixelAdjustRect(GetNativeObjectOrNull<UI::RectTransform>(rectTransform), GetNativeObjectOrNull<UI::Canvas>(canvas));
}
ScriptingBool PointInRectangle_Injected(const Vector2f* screenPoint, ScriptingObjectPtr rect, ScriptingObjectPtr camera)
{
    return Bool(UI::RectTransformUtility::PointInRectangle(*screenPoint, GetNativeObjectOrNull<UI::RectTransform>(rect), GetNativeObjectOrNull<Camera>(camera)));
}
} // namespace RectTransformUtilityBindings

namespace CanvasBindings
{
int32_t get_renderMode(ScriptingObjectPtr self) { return NativeCanvas(self).GetRenderMode(); }
ScriptingBool get_isRootCanvas(ScriptingObjectPtr self) { return Bool(NativeCanvas(self).IsRootCanvas()); }
float get_scaleFactor(ScriptingObjectPtr self) { return NativeCanvas(self).GetScaleFactor(); }
void set_scaleFactor(ScriptingObjectPtr self, float value) { NativeCanvas(self).SetScaleFactor(value); }
float get_referencePixelsPerUnit(ScriptingObjectPtr self) { return NativeCanvas(self).GetReferencePixelsPerUnit(); }
void set_referencePixelsPerUnit(ScriptingObjectPtr self, float value) { NativeCanvas(self).SetReferencePixelsPerUnit(value); }
ScriptingBool get_pixelPerfect(ScriptingObjectPtr self) { return Bool(NativeCanvas(self).GetPixelPerfect()); }
int32_t get_renderOrder(ScriptingObjectPtr self) { return NativeCanvas(self).GetRenderOrder(); }
ScriptingBool get_overrideSorting(ScriptingObjectPtr self) { return Bool(NativeCanvas(self).GetOverrideSorting()); }
void set_overrideSorting(ScriptingObjectPtr self, ScriptingBool value) { NativeCanvas(self).SetOverrideSorting(ScriptingBoolToBool(value)); }
int32_t get_sortingOrder(ScriptingObjectPtr self) { return NativeCanvas(self).GetSortingOrder(); }
// The stored order is 16 bits: a wider value keeps its low half, read as signed.
void set_sortingOrder(ScriptingObjectPtr self, int32_t value) { NativeCanvas(self).SetSortingOrder(int16_t(uint16_t(uint32_t(value) & 0xFFFFu))); }
int32_t get_targetDisplay(ScriptingObjectPtr self) { return NativeCanvas(self).GetTargetDisplay(); }
int32_t get_sortingLayerID(ScriptingObjectPtr self) { return NativeCanvas(self).GetSortingLayerID(); }
void set_sortingLayerID(ScriptingObjectPtr self, int32_t value) { NativeCanvas(self).SetSortingLayerID(value); }
ScriptingObjectPtr get_rootCanvas(ScriptingObjectPtr self) { return Wrapper(&NativeCanvas(self).GetRootCanvas()); }
ScriptingObjectPtr get_worldCamera(ScriptingObjectPtr self) { return Wrapper(NativeCanvas(self).ResolveWorldCamera()); }
ScriptingObjectPtr GetDefaultCanvasMaterial() { return Wrapper(UI::GetDefaultUIMaterial()); }
ScriptingObjectPtr GetETC1SupportedCanvasMaterial() { return Wrapper(UI::GetETC1SupportedCanvasMaterial()); }
} // namespace CanvasBindings

namespace UISystemProfilerApiBindings
{
void BeginSample(int32_t type) { UI::SystemProfilerApi::BeginSample(type); }
void EndSample(int32_t type) { UI::SystemProfilerApi::EndSample(type); }
void AddMarker(ScriptingStringPtr name, ScriptingObjectPtr object)
{
    ICallStringUTF8 text(name);
    UI::SystemProfilerApi::AddMarker(text.c_str(), GetNativeObjectOrNull<Object>(object));
}
} // namespace UISystemProfilerApiBindings
