// The element's image tinted by its colour.
#include "shaders/Include/ColouredQuad.metal"

fragment FragmentOut frag(Varyings input [[stage_in]], texture2d<float> _FlareTexture [[texture(0)]], sampler sampler_FlareTexture [[sampler(0)]])
{
    FragmentOut output;
    output.SV_Target0 = _FlareTexture.sample(sampler_FlareTexture, input.TEXCOORD0) * input.COLOR0;
    return output;
}
