#pragma once
// The realtime GI precompute of a small scene description: each system's charted quads (and
// boxes, six quads) become input points, one per albedo texel a chart covers, with the
// point-to-point bounce weights of their form factors where a ray between them is clear, and
// each probe set its positions; everything is written through the GI file writers.
//
// Description (JSON): { "systems": [ { "name", "albedoSize": [w, h], "quads": [ { "origin",
// "u", "v" (edges, xyz), "chart": [x, y, w, h] (albedo texels) } ], "boxes": [ { "center",
// "size", "charts": six [x, y, w, h] for -x, +x, -y, +y, -z, +z } ] } ], "probeSets": [ {
// "name", "positions": [[x, y, z], ...] } ] }. The same description always gives the same bytes.
#include <cstdint>
#include <string>
#include <vector>
#include "Tools/DataBuilder/Writers/GIDataFileWriter.h"

namespace gibake
{
struct Quad
{
    float origin[3], u[3], v[3];
    int32_t chart[4]; // x, y, width, height in albedo texels
};

struct System
{
    std::string name;
    int32_t albedoWidth = 0, albedoHeight = 0;
    std::vector<Quad> quads;
};

struct ProbeSet
{
    std::string name;
    std::vector<float> positions; // xyz per probe
};

struct Scene
{
    std::vector<System> systems;
    std::vector<ProbeSet> probeSets;
};

// False with the problem for a description that is not one (bad JSON, a missing or
// ill-typed member, a chart outside its system's albedo space, a size out of 1..4096).
bool ParseScene(const std::string& text, Scene& scene, std::string& problem);

// The 16-byte identifiers a name gives: the system's data key and its unit GUID.
void NameKey(const std::string& kind, const std::string& name, uint8_t out[16]);
// The material instance a system's quad `quad` (a box counts six, in its face order) is baked as.
void InstanceKey(const std::string& system, size_t quad, uint8_t out[16]);

GISystemFiles BakeSystem(const Scene& scene, size_t index);
GIProbeSetFiles BakeProbeSet(const Scene& scene, size_t index);
// Every system's files, then every probe set's, relative to the scene's GI data folder.
GIFileList BakeSceneFiles(const Scene& scene);
// Every system's and probe set's files under `folder`; false on the first failure.
bool BakeScene(const Scene& scene, const std::string& folder, std::string& problem);
} // namespace gibake
