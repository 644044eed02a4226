#version 300 es
// The reflections buffer added into the light buffer (multiplied as exp2(-light) in LDR).
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform highp vec4 _ScreenParams;
uniform highp sampler2D _CameraReflectionsTexture;

#ifdef VERTEX
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = vexal_MatrixVP * (vexal_ObjectToWorld * in_POSITION0);
}
#endif

#ifdef FRAGMENT
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
    vec3 reflection = texture(_CameraReflectionsTexture, gl_FragCoord.xy / _ScreenParams.xy).rgb;
#ifdef VEXAL_HDR_ON
    SV_Target0 = vec4(reflection, 0.0);
#else
    SV_Target0 = vec4(exp2(-reflection), 1.0);
#endif
}
#endif
