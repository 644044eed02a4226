#pragma once
// Native halves of the internal calls of the managed canvas classes: canvases, canvas groups,
// canvas renderers with their vertex-stream list fills, the rect-transform queries and the UI
// profiler's entry points.
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/RaycastCandidate.h"

namespace CanvasGroupBindings
{
float get_alpha(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.CanvasGroup::get_alpha", get_alpha);
void set_alpha(ScriptingObjectPtr self, float value);
VX_INTERNAL_CALL("VexalEngine.CanvasGroup::set_alpha", set_alpha);
ScriptingBool get_interactable(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.CanvasGroup::get_interactable", get_interactable);
ScriptingBool get_blocksRaycasts(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.CanvasGroup::get_blocksRaycasts", get_blocksRaycasts);
ScriptingBool get_ignoreParentGroups(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.CanvasGroup::get_ignoreParentGroups", get_ignoreParentGroups);
} // namespace CanvasGroupBindings

namespace CanvasRendererBindings
{
void set_hasPopInstruction(ScriptingObjectPtr self, ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::set_hasPopInstruction", set_hasPopInstruction);
int32_t get_materialCount(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::get_materialCount", get_materialCount);
void set_materialCount(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::set_materialCount", set_materialCount);
void set_popMaterialCount(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::set_popMaterialCount", set_popMaterialCount);
void SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::SetMaterial", SetMaterial);
void SetPopMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::SetPopMaterial", SetPopMaterial);
void SetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::SetTexture", SetTexture);
void SetAlphaTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::SetAlphaTexture", SetAlphaTexture);
void SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::SetMesh", SetMesh);
void Clear(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::Clear", Clear);
void SetColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* color);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::SetColor_Injected", SetColor_Injected);
void GetColor_Injected(ScriptingObjectPtr self, ColorRGBAf* out);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::GetColor_Injected", GetColor_Injected);
void EnableRectClipping_Injected(ScriptingObjectPtr self, const Rectf* rect);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::EnableRectClipping_Injected", EnableRectClipping_Injected);
void DisableRectClipping(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::DisableRectClipping", DisableRectClipping);
ScriptingBool get_cull(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::get_cull", get_cull);
void set_cull(ScriptingObjectPtr self, ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::set_cull", set_cull);
int32_t get_absoluteDepth(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::get_absoluteDepth", get_absoluteDepth);
ScriptingBool get_hasMoved(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::get_hasMoved", get_hasMoved);
// The graphic raycaster's cheap rejections, in its order, over candidates in turn: the first
// that is a target, whose renderer is drawn and not culled and whose rect holds the point.
// Answers the index it stopped at (count when none) with the reason and depth in outcome; it
// stops before a candidate it cannot test and after a test that ran code.
int32_t FindRaycastCandidate_Injected(const RaycastCandidate* candidates, int32_t count, const Vector2f* screenPoint, ScriptingObjectPtr camera,
                                      int32_t* outcome);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::FindRaycastCandidate_Injected", FindRaycastCandidate_Injected);
void SplitIndicesStreamsInternal(ScriptingObjectPtr vertices, ScriptingObjectPtr indices);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::SplitIndicesStreamsInternal", SplitIndicesStreamsInternal);
void SplitUIVertexStreamsInternal(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors, ScriptingObjectPtr uv0S,
                                  ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S, ScriptingObjectPtr uv3S, ScriptingObjectPtr normals,
                                  ScriptingObjectPtr tangents);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::SplitUIVertexStreamsInternal", SplitUIVertexStreamsInternal);
void CreateUIVertexStreamInternal(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors, ScriptingObjectPtr uv0S,
                                  ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S, ScriptingObjectPtr uv3S, ScriptingObjectPtr normals,
                                  ScriptingObjectPtr tangents, ScriptingObjectPtr indices);
VX_INTERNAL_CALL("VexalEngine.CanvasRenderer::CreateUIVertexStreamInternal", CreateUIVertexStreamInternal);
} // namespace CanvasRendererBindings

namespace RectTransformUtilityBindings
{
void PixelAdjustPoint_Injected(const Vector2f* point, ScriptingObjectPtr elementTransform, ScriptingObjectPtr canvas, Vector2f* out);
VX_INTERNAL_CALL("VexalEngine.RectTransformUtility::PixelAdjustPoint_Injected", PixelAdjustPoint_Injected);
void PixelAdjustRect_Injected(ScriptingObjectPtr rectTransform, ScriptingObjectPtr canvas, Rectf* out);
VX_INTERNAL_CALL("VexalEngine.RectTransformUtility::PixelAdjustRect_Injected", PixelAdjustRect_Injected);
ScriptingBool PointInRectangle_Injected(const Vector2f* screenPoint, ScriptingObjectPtr rect, ScriptingObjectPtr camera);
VX_INTERNAL_CALL("VexalEngine.RectTransformUtility::PointInRectangle_Injected", PointInRectangle_Injected);
} // namespace RectTransformUtilityBindings

namespace CanvasBindings
{
int32_t get_renderMode(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Canvas::get_renderMode", get_renderMode);
ScriptingBool get_isRootCanvas(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Canvas::get_isRootCanvas", get_isRootCanvas);
float get_scaleFactor(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Canvas::get_scaleFactor", get_scaleFactor);
void set_scaleFactor(ScriptingObjectPtr self, float value);
VX_INTERNAL_CALL("VexalEngine.Canvas::set_scaleFactor", set_scaleFactor);
float get_referencePixelsPerUnit(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Canvas::get_referencePixelsPerUnit", get_referencePixelsPerUnit);
void set_referencePixelsPerUnit(ScriptingObjectPtr self, float value);
VX_INTERNAL_CALL("VexalEngine.Canvas::set_referencePixelsPerUnit", set_referencePixelsPerUnit);
ScriptingBool get_pixelPerfect(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Canvas::get_pixelPerfect", get_pixelPerfect);
int32_t get_renderOrder(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Canvas::get_renderOrder", get_renderOrder);
ScriptingBool get_overrideSorting(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Canvas::get_overrideSorting", get_overrideSorting);
void set_overrideSorting(ScriptingObjectPtr self, ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.Canvas::set_overrideSorting", set_overrideSorting);
int32_t get_sortingOrder(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Canvas::get_sortingOrder", get_sortingOrder);
void set_sortingOrder(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.Canvas::set_sortingOrder", set_sortingOrder);
int32_t get_targetDisplay(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Canvas::get_targetDisplay", get_targetDisplay);
int32_t get_sortingLayerID(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Canvas::get_sortingLayerID", get_sortingLayerID);
void set_sortingLayerID(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.Canvas::set_sortingLayerID", set_sortingLayerID);
ScriptingObjectPtr get_rootCanvas(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Canvas::get_rootCanvas", get_rootCanvas);
ScriptingObjectPtr get_worldCamera(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Canvas::get_worldCamera", get_worldCamera);
ScriptingObjectPtr GetDefaultCanvasMaterial();
VX_INTERNAL_CALL("VexalEngine.Canvas::GetDefaultCanvasMaterial", GetDefaultCanvasMaterial);
ScriptingObjectPtr GetETC1SupportedCanvasMaterial();
VX_INTERNAL_CALL("VexalEngine.Canvas::GetETC1SupportedCanvasMaterial", GetETC1SupportedCanvasMaterial);
} // namespace CanvasBindings

namespace UISystemProfilerApiBindings
{
void BeginSample(int32_t type);
VX_INTERNAL_CALL("VexalEngine.UISystemProfilerApi::BeginSample", BeginSample);
void EndSample(int32_t type);
VX_INTERNAL_CALL("VexalEngine.UISystemProfilerApi::EndSample", EndSample);
void AddMarker(ScriptingStringPtr name, ScriptingObjectPtr object);
VX_INTERNAL_CALL("VexalEngine.UISystemProfilerApi::AddMarker", AddMarker);
} // namespace UISystemProfilerApiBindings
