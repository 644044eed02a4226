#version 300 es
// Motion in screen space, as half the change of normalised device position since last frame,
// in two 16-bit channels. Objects move by their previous model matrix; the camera's motion
// comes from each pixel's depth seen through last frame's view-projection.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform highp mat4 _PreviousVP;
uniform highp mat4 _NonJitteredVP;
uniform highp mat4 _PreviousM;
uniform highp float _ForceNoMotion;
uniform highp float _MotionVectorDepthBias;
uniform highp sampler2D _CameraDepthTexture;

#ifdef VERTEX
in highp vec4 in_POSITION0;
out highp vec4 vs_CURRENT;
out highp vec4 vs_PREVIOUS;
void main()
{
    highp vec4 world = vexal_ObjectToWorld * in_POSITION0;
    gl_Position = vexal_MatrixVP * world;
#ifdef OBJECT_MOTION
    gl_Position.z += _MotionVectorDepthBias * gl_Position.w;
    vs_CURRENT = _NonJitteredVP * world;
    vs_PREVIOUS = _PreviousVP * (_PreviousM * in_POSITION0);
#else
    // The full-screen quad spans 0..1: its position is the pixel's place on the screen.
    vs_CURRENT = in_POSITION0;
    vs_PREVIOUS = vec4(0.0);
#endif
}
#endif

#ifdef FRAGMENT
in highp vec4 vs_CURRENT;
in highp vec4 vs_PREVIOUS;
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
#ifdef OBJECT_MOTION
    highp vec2 motion = (vs_CURRENT.xy / vs_CURRENT.w - vs_PREVIOUS.xy / vs_PREVIOUS.w) * 0.5;
    SV_Target0 = _ForceNoMotion > 0.5 ? vec4(0.0) : vec4(motion, 0.0, 1.0);
#else
    highp vec2 uv = vs_CURRENT.xy;
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec4 device = vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    highp vec4 world = inverse(_NonJitteredVP) * device;
    world /= world.w;
    highp vec4 previous = _PreviousVP * world;
    SV_Target0 = vec4((device.xy - previous.xy / previous.w) * 0.5, 0.0, 1.0);
#ifdef WRITE_DEPTH
    gl_FragDepth = depth;
#endif
#endif
}
#endif
