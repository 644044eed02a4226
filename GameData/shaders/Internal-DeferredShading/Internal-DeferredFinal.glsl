#version 300 es
// The LDR light buffer decoded onto the camera target; uncovered pixels keep the clear.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform highp sampler2D _LightBuffer;

#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0;
    gl_Position = vexal_MatrixVP * (vexal_ObjectToWorld * in_POSITION0);
}
#endif

#ifdef FRAGMENT
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
    vec4 buffer = texture(_LightBuffer, vs_TEXCOORD0);
    SV_Target0 = vec4(-log2(max(buffer.rgb, vec3(0.0001))), buffer.a);
}
#endif
