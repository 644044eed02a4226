// Feeds arbitrary text to vxgibake's reader as a scene description; a small scene that reads is
// baked into its files in memory, as the tool bakes it before writing.
// The corpus's deep-nesting and oversized seeds (about 100 KB each) lift the fuzzer's input cap
// above the 4096 bytes it defaults to, too few to nest deep enough to overflow a recursive reader.
#include <cstdint>
#include <cstdlib>
#include "Tools/GIBake/Baker/GIBake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    gibake::Scene scene;
    std::string problem;
    if (!gibake::ParseScene(text, scene, problem))
    {
        if (problem.empty())
            std::abort();
        return 0;
    }
    // The bake is quadratic in the texels; the fuzzer keeps to scenes that bake at once.
    int64_t texels = 0;
    for (const gibake::System& system : scene.systems)
        for (const gibake::Quad& quad : system.quads)
            texels += int64_t(quad.chart[2]) * quad.chart[3];
    if (texels <= 256)
        gibake::BakeSceneFiles(scene);
    return 0;
}
