#version 300 es
// The light pre-pass final: albedo times (ambient plus the accumulated light).
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform highp vec4 vexal_Ambient;
uniform highp vec4 _ScreenParams;
uniform highp vec4 _Color;
uniform highp sampler2D _LightBuffer;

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
    vec3 light = texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb;
#ifndef VEXAL_HDR_ON
    light = -log2(max(light, vec3(0.0001)));
#endif
    SV_Target0 = vec4(_Color.rgb * (vexal_Ambient.rgb + light), 1.0);
}
#endif
