// vxgibake SCENE.json FOLDER: precomputes the realtime GI data files of every system and probe
// set of a scene description into FOLDER.
#include <cstdio>
#include <string>
#include "Runtime/Utilities/BoundedFileRead.h"
#include "Tools/GIBake/Baker/GIBake.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: vxgibake SCENE.json FOLDER\n");
        return 2;
    }
    // A scene description is small: anything past 64 MiB, or not a regular file, is not one.
    constexpr size_t kMaxSceneBytes = size_t(64) << 20;
    std::string text;
    if (const BoundedReadResult read = ReadHostFileBounded(argv[1], kMaxSceneBytes, text, FileKinds::kRegularOnly); read != BoundedReadResult::kRead)
    {
        std::fprintf(stderr, "%s\n", DescribeBoundedRead(read, argv[1], kMaxSceneBytes).c_str());
        return 1;
    }
    gibake::Scene scene;
    std::string problem;
    if (!gibake::ParseScene(text, scene, problem) || !gibake::BakeScene(scene, argv[2], problem))
    {
        std::fprintf(stderr, "%s: %s\n", argv[1], problem.c_str());
        return 1;
    }
    return 0;
}
