#pragma once
// Writes the GI data files of one system (six) or one probe set (two) with the kit's inner
// layouts, under a data folder as the loaders look for them.
#include <cstdint>
#include <string>
#include <vector>

struct GIBounceWeight
{
    uint32_t to, from;
    float weight;
};

struct GISystemFiles
{
    uint8_t key[16] = {};
    uint8_t guid[16] = {};
    int32_t outputWidth = 0, outputHeight = 0;
    uint32_t clusterCount = 0;
    // What a precompute solved; empty ones write zero point records and empty blocks.
    std::vector<float> pointNormals;     // three per point
    std::vector<float> pointPositions;   // three per point; none leaves point and spot lights out
    std::vector<uint32_t> texelPoints;   // the point each output texel shows, row by row
    std::vector<GIBounceWeight> weights; // point to point
    std::vector<uint8_t> materialMap;    // the material data's texel map block
    std::vector<uint8_t> visibility;
    std::vector<uint32_t> ecm; // ecmWidth x ecmHeight values
    int32_t ecmWidth = 0, ecmHeight = 0;
    int32_t rgbxWidth = 0, rgbxHeight = 0;
};

struct GIProbeSetFiles
{
    uint8_t key[16] = {};
    uint8_t guid[16] = {};
    std::vector<float> positions; // four floats per probe
};

// (relative path, bytes) of each file; relative paths as "3f/3fa0....rsc.neo".
typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> GIFileList;
GIFileList WriteGISystemFiles(const GISystemFiles& system);
GIFileList WriteGIProbeSetFiles(const GIProbeSetFiles& probeSet);
// Writes each file under the folder, making the two-digit folders; false on the first failure.
bool SaveGIFiles(const std::string& folder, const GIFileList& files);
