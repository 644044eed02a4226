#pragma once
// A test scene of the game's sources (a folder of Samples/GameData/tests) laid out as a game of its own,
// with what every built game takes from the main sources: shaders, meshes, images and the
// built-in resources.
#include <filesystem>

inline void CopyGameDataTestScene(const std::filesystem::path& sources, const char* scene, const std::filesystem::path& game)
{
    namespace fs = std::filesystem;
    fs::create_directories(game);
    fs::copy(sources / "tests" / scene, game, fs::copy_options::recursive);
    for (const char* shared : {"shaders", "meshes", "images"})
        fs::copy(sources / shared, game / shared, fs::copy_options::recursive);
    fs::copy_file(sources / "builtin.json", game / "builtin.json");
}
