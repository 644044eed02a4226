// vxgibake SCENE.json FOLDER: precomputes the realtime GI data files of every system and probe
// set of a scene description into FOLDER.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include "Tools/GIBake/Baker/GIBake.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: vxgibake SCENE.json FOLDER\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gibake::Scene scene;
    std::string problem;
    if (!gibake::ParseScene(text, scene, problem) || !gibake::BakeScene(scene, argv[2], problem))
    {
        std::fprintf(stderr, "%s: %s\n", argv[1], problem.c_str());
        return 1;
    }
    return 0;
}
