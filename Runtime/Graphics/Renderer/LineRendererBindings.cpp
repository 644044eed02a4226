#include "Runtime/Graphics/Renderer/LineRendererBindings.h"
#include "Runtime/Graphics/Renderer/LineRenderer.h"
#include "Runtime/Graphics/Renderer/TrailRenderer.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace LineParameterScripting
{
namespace
{
float KeyWidth(const LineParameters& parameters, bool last)
{
    const AnimationCurve& curve = parameters.widthCurve;
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    return curve.GetKey(last ? curve.GetKeyCount() - 1 : 0).value * parameters.widthMultiplier;
}

ColorRGBAf Quantised(const ColorRGBAf& color) { return ColorRGBA::ToColorRGBAf(ColorRGBA::FromColorRGBAf(color)); }

// At least two keys of a kind: the second at time 1.
void EnsureTwoKeys(uint8_t& count, uint16_t* times)
{
    if (count >= 2)
        return;
    count = 2;
    times[1] = 65535;
}
} // namespace

float GetStartWidth(const LineParameters& parameters) { return KeyWidth(parameters, false); }
float GetEndWidth(const LineParameters& parameters) { return KeyWidth(parameters, true); }

void SetStartWidth(LineParameters& parameters, float width)
{
    if (parameters.widthMultiplier == 0.0f)
        return;
    AnimationCurve& curve = parameters.widthCurve;
    const float value = width / parameters.widthMultiplier;
    if (curve.GetKeyCount() == 0)
    {
        curve.AddKey(Keyframe(0.0f, value));
        return;
    }
    curve.GetKey(0).value = value;
    curve.InvalidateCache();
}

void SetEndWidth(LineParameters& parameters, float width)
{
    if (parameters.widthMultiplier == 0.0f)
        return;
    AnimationCurve& curve = parameters.widthCurve;
    const float value = width / parameters.widthMultiplier;
    if (curve.GetKeyCount() > 1)
    {
        curve.GetKey(curve.GetKeyCount() - 1).value = value;
        curve.InvalidateCache();
        return;
    }
    curve.AddKey(Keyframe(1.0f, value)); // refused when a key at time 1 is there
}

void SetStartColor(LineParameters& parameters, const ColorRGBAf& color) { parameters.colorGradient.m_Keys[0] = Quantised(color); }

void SetEndColor(LineParameters& parameters, const ColorRGBAf& color)
{
    const ColorRGBAf c = Quantised(color);
    Gradient& gradient = parameters.colorGradient;
    EnsureTwoKeys(gradient.m_NumColorKeys, gradient.m_ColorTimes);
    EnsureTwoKeys(gradient.m_NumAlphaKeys, gradient.m_AlphaTimes);
    ColorRGBAf& last = gradient.m_Keys[gradient.m_NumColorKeys - 1];
    last.r = c.r;
    last.g = c.g;
    last.b = c.b;
    gradient.m_Keys[gradient.m_NumAlphaKeys - 1].a = c.a;
}
} // namespace LineParameterScripting

namespace LineRendererBindings
{
namespace
{
LineRenderer& Self(ScriptingObjectPtr self) { return *RequireNativeObject<LineRenderer>(self); }
Vector3f* Elements(ScriptingArrayPtr array) { return static_cast<Vector3f*>(ScriptingArrayElementPtr(array, 0, sizeof(Vector3f))); }
void RequirePositions(ScriptingArrayPtr positions)
{
    if (!positions)
        RaiseArgumentNullExceptionForBinding("positions");
}
} // namespace

void set_useWorldSpace(ScriptingObjectPtr self, ScriptingBool worldSpace) { Self(self).SetUseWorldSpace(ScriptingBoolToBool(worldSpace)); }

void set_startColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    LineParameterScripting::SetStartColor(Self(self).GetWritableParameters(), *color);
}

void set_endColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    LineParameterScripting::SetEndColor(Self(self).GetWritableParameters(), *color);
}

int32_t get_positionCount(ScriptingObjectPtr self) { return Self(self).GetPositionCount(); }
void set_positionCount(ScriptingObjectPtr self, int32_t count) { Self(self).SetPositionCount(count); }

int32_t GetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions)
{
    LineRenderer& line = Self(self);
    RequirePositions(positions);
    const uint32_t length = GetScriptingArraySizeUInt32(positions);
    return int32_t(line.GetPositions(length != 0 ? Elements(positions) : nullptr, length));
}

void SetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions)
{
    LineRenderer& line = Self(self);
    RequirePositions(positions);
    const uint32_t length = GetScriptingArraySizeUInt32(positions);
    line.SetPositions(length != 0 ? Elements(positions) : nullptr, length);
}
} // namespace LineRendererBindings

namespace TrailRendererBindings
{
namespace
{
TrailRenderer& Self(ScriptingObjectPtr self) { return *RequireNativeObject<TrailRenderer>(self); }
} // namespace

float get_time(ScriptingObjectPtr self) { return Self(self).GetTime(); }
void set_time(ScriptingObjectPtr self, float seconds) { Self(self).SetTime(seconds); }
float get_startWidth(ScriptingObjectPtr self) { return LineParameterScripting::GetStartWidth(Self(self).GetParameters()); }
void set_startWidth(ScriptingObjectPtr self, float width) { LineParameterScripting::SetStartWidth(Self(self).GetWritableParameters(), width); }
float get_endWidth(ScriptingObjectPtr self) { return LineParameterScripting::GetEndWidth(Self(self).GetParameters()); }
void set_endWidth(ScriptingObjectPtr self, float width) { LineParameterScripting::SetEndWidth(Self(self).GetWritableParameters(), width); }
void set_widthMultiplier(ScriptingObjectPtr self, float multiplier) { Self(self).GetWritableParameters().widthMultiplier = multiplier; }
void set_numCapVertices(ScriptingObjectPtr self, int32_t count) { Self(self).GetWritableParameters().numCapVertices = count; }

void SetWidthCurve(ScriptingObjectPtr self, ScriptingObjectPtr curve)
{
    TrailRenderer& trail = Self(self);
    const AnimationCurve* source = static_cast<const AnimationCurve*>(GetCachedPtrFromScriptingWrapper(curve));
    if (!source)
        RaiseArgumentNullExceptionForBinding("curve");
    trail.GetWritableParameters().widthCurve = *source;
}
} // namespace TrailRendererBindings
