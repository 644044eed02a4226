#version 300 es
// One minus the grabbed screen behind the fragment.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform lowp sampler2D _GrabTexture;

#ifdef VERTEX
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = vexal_MatrixVP * (vexal_ObjectToWorld * in_POSITION0);
}
#endif

#ifdef FRAGMENT
layout(location = 0) out lowp vec4 SV_Target0;
void main()
{
    lowp vec4 behind = texture(_GrabTexture, gl_FragCoord.xy / vec2(textureSize(_GrabTexture, 0)));
    SV_Target0 = vec4(vec3(1.0) - behind.rgb, 1.0);
}
#endif
