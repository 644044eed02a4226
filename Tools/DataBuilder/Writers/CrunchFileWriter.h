#pragma once
// Writes the Crunch container the engine's Crunch kit reads ("VXCR"): the header, the level
// and face table, and each level's blocks deflated.
#include <cstdint>
#include <string>
#include <vector>

struct CrunchFileLevels
{
    uint32_t formatCode = 0; // 0 DXT1, 1 DXT3, 2 DXT5, 10 ETC RGB, 12 ETC2 RGBA8
    int width = 0, height = 0;
    // blocks[level][face]: that level's blocks in the unpacked format.
    std::vector<std::vector<std::vector<uint8_t>>> blocks;
    uint32_t userValue = 1;
};

// Empty `problem` on success. Refused: an unknown format code, a size outside 1..65535,
// no levels, level or face counts above 255, faces that differ in number, or a level whose
// byte count is not that of its size.
std::vector<uint8_t> WriteCrunchFile(const CrunchFileLevels& levels, std::string& problem);
