#version 300 es
// The colour where the projector matrix puts the point inside the unit square, nothing elsewhere.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform highp mat4 vexal_Projector;
uniform lowp vec4 _Color;

#ifdef VERTEX
in highp vec4 in_POSITION0;
out highp vec4 vs_PROJECTED;
void main()
{
    vs_PROJECTED = vexal_Projector * in_POSITION0;
    gl_Position = vexal_MatrixVP * (vexal_ObjectToWorld * in_POSITION0);
}
#endif

#ifdef FRAGMENT
in highp vec4 vs_PROJECTED;
layout(location = 0) out lowp vec4 SV_Target0;
void main()
{
    highp vec2 uv = vs_PROJECTED.xy / vs_PROJECTED.w;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))))
        discard;
    SV_Target0 = _Color;
}
#endif
