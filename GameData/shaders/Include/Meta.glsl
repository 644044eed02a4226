#version 300 es
// The surface as realtime GI sees it, drawn at its lightmap UVs (the second set) into the
// albedo texture space: the colour raised by the boost and capped as albedo; no emission.
precision highp float;
uniform highp mat4 vexal_MatrixVP;
uniform highp vec4 vexal_LightmapST;
uniform highp vec4 vexal_DynamicLightmapST;
uniform highp vec4 vexal_MetaVertexControl;
uniform highp vec4 vexal_MetaFragmentControl;
uniform highp float vexal_OneOverOutputBoost;
uniform highp float vexal_MaxOutputValue;
uniform lowp vec4 _Color;

#ifdef VERTEX
in highp vec2 in_TEXCOORD1;
void main()
{
    // x: the static lightmap's scale-offset; otherwise the realtime one.
    highp vec4 st = vexal_MetaVertexControl.x > 0.0 ? vexal_LightmapST : vexal_DynamicLightmapST;
    highp vec2 uv = in_TEXCOORD1 * st.xy + st.zw;
    gl_Position = vexal_MatrixVP * vec4(uv, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
    highp vec3 albedo = _Color.rgb;
    if (vexal_MetaFragmentControl.x > 0.0)
    {
        highp vec3 boosted = pow(clamp(albedo, 0.0, 1.0), vec3(vexal_OneOverOutputBoost));
        SV_Target0 = vec4(min(boosted, vec3(vexal_MaxOutputValue)), 1.0);
    }
    else
    {
        // These surfaces emit nothing.
        SV_Target0 = vec4(0.0, 0.0, 0.0, 1.0);
    }
}
#endif
