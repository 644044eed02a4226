#pragma once
// Native halves of the line and trail renderers' managed calls: the line's positions, space
// and end colours, and the trail's time and the widths of its width curve.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Math/Color.h"

struct LineParameters;

// What both renderers do to their shared settings block (made private before any change).
namespace LineParameterScripting
{
// An empty width curve answers 0.
float GetStartWidth(const LineParameters& parameters);
float GetEndWidth(const LineParameters& parameters);
// Stores width / multiplier in the first key (a key at time 0 is added to an empty curve);
// a zero multiplier leaves the curve as it is.
void SetStartWidth(LineParameters& parameters, float width);
// Stores width / multiplier in the last key of a curve of two or more keys, else adds a key
// at time 1 (nothing when one is there); a zero multiplier leaves the curve as it is.
void SetEndWidth(LineParameters& parameters, float width);
// The colour quantised to 8 bits a channel goes to the first colour and alpha keys.
void SetStartColor(LineParameters& parameters, const ColorRGBAf& color);
// Likewise to the last keys, making at least two of each first.
void SetEndColor(LineParameters& parameters, const ColorRGBAf& color);
} // namespace LineParameterScripting

namespace LineRendererBindings
{
void set_useWorldSpace(ScriptingObjectPtr self, ScriptingBool worldSpace);
VX_INTERNAL_CALL("VexalEngine.LineRenderer::set_useWorldSpace", set_useWorldSpace);
void set_startColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* color);
VX_INTERNAL_CALL("VexalEngine.LineRenderer::set_startColor_Injected", set_startColor_Injected);
void set_endColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* color);
VX_INTERNAL_CALL("VexalEngine.LineRenderer::set_endColor_Injected", set_endColor_Injected);
int32_t get_positionCount(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.LineRenderer::get_positionCount", get_positionCount);
// A negative count logs and empties the line.
void set_positionCount(ScriptingObjectPtr self, int32_t count);
VX_INTERNAL_CALL("VexalEngine.LineRenderer::set_positionCount", set_positionCount);
// The positions copied into the Vector3 array; an array too small takes what fits.
int32_t GetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions);
VX_INTERNAL_CALL("VexalEngine.LineRenderer::GetPositions", GetPositions);
// Overwrites the line's first positions with the array's; the count stays.
void SetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions);
VX_INTERNAL_CALL("VexalEngine.LineRenderer::SetPositions", SetPositions);
} // namespace LineRendererBindings

namespace TrailRendererBindings
{
float get_time(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.TrailRenderer::get_time", get_time);
void set_time(ScriptingObjectPtr self, float seconds);
VX_INTERNAL_CALL("VexalEngine.TrailRenderer::set_time", set_time);
float get_startWidth(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.TrailRenderer::get_startWidth", get_startWidth);
void set_startWidth(ScriptingObjectPtr self, float width);
VX_INTERNAL_CALL("VexalEngine.TrailRenderer::set_startWidth", set_startWidth);
float get_endWidth(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.TrailRenderer::get_endWidth", get_endWidth);
void set_endWidth(ScriptingObjectPtr self, float width);
VX_INTERNAL_CALL("VexalEngine.TrailRenderer::set_endWidth", set_endWidth);
void set_widthMultiplier(ScriptingObjectPtr self, float multiplier);
VX_INTERNAL_CALL("VexalEngine.TrailRenderer::set_widthMultiplier", set_widthMultiplier);
void set_numCapVertices(ScriptingObjectPtr self, int32_t count);
VX_INTERNAL_CALL("VexalEngine.TrailRenderer::set_numCapVertices", set_numCapVertices);
// A full copy of the curve: keys, wrap modes and cache.
void SetWidthCurve(ScriptingObjectPtr self, ScriptingObjectPtr curve);
VX_INTERNAL_CALL("VexalEngine.TrailRenderer::SetWidthCurve", SetWidthCurve);
} // namespace TrailRendererBindings
