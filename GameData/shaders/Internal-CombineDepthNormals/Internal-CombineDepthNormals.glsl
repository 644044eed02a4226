#version 300 es
// Depth and normals of the G-buffer into one texture: the view-space normal projected
// stereographically into x and y, linear depth over two channels in z and w.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform highp mat4 vexal_WorldToCamera;
uniform highp vec4 _ZBufferParams;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraGBufferTexture2;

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
    highp float depth = texture(_CameraDepthTexture, vs_TEXCOORD0).r;
    highp float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    highp vec3 worldNormal = texture(_CameraGBufferTexture2, vs_TEXCOORD0).xyz * 2.0 - 1.0;
    highp vec3 n = normalize(mat3(vexal_WorldToCamera) * worldNormal);
    highp vec2 projected = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    highp vec2 packedDepth = fract(vec2(1.0, 255.0) * min(linear01, 0.999));
    packedDepth.x -= packedDepth.y / 255.0;
    SV_Target0 = linear01 >= 1.0 ? vec4(0.5, 0.5, 1.0, 1.0) : vec4(projected, packedDepth);
}
#endif
