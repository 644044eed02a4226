// The halo colour, 1 at the centre and 0 half the square's width away from it.
#include "shaders/Include/ColouredQuad.metal"

fragment FragmentOut frag(Varyings input [[stage_in]])
{
    FragmentOut output;
    output.SV_Target0 = input.COLOR0 * clamp(1.0 - 2.0 * length(input.TEXCOORD0 - float2(0.5)), 0.0, 1.0);
    return output;
}
