// The ambient light from the object's spherical harmonics, for the Diffuse passes: the seven
// coefficients (vexal_SHAr ... vexal_SHC) are members of the stage's constant buffer `g`.
template <typename Globals>
float3 AmbientSH(constant Globals& g, float3 n)
{
    float4 a = float4(n, 1.0);
    float3 l01 = float3(dot(g.vexal_SHAr, a), dot(g.vexal_SHAg, a), dot(g.vexal_SHAb, a));
    float4 b = n.xyzz * n.yzzx;
    float3 l2 = float3(dot(g.vexal_SHBr, b), dot(g.vexal_SHBg, b), dot(g.vexal_SHBb, b)) + g.vexal_SHC.rgb * (n.x * n.x - n.y * n.y);
    return max(float3(0.0), l01 + l2);
}
