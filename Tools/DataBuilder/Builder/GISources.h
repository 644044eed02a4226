#pragma once
// Realtime GI in the sources. A scene's lightmap settings name a precompute description (the
// form vxgibake reads) and the renderers each of its systems lights:
//
//   "realtimeGI": { "description": "gi/room.json",
//                   "renderers": [ { "renderer": { "$ref": "floor" }, "system": "floor",
//                                    "quad": 0, "scaleOffset": [1, 1, 0, 0] } ] }
//
// Its systems and probe sets are precomputed here into files under the scene's GI data folder,
// and the settings' scene mapping is made from it: the systems in their order, side by side in
// one atlas, each with its renderers ("quad", an index into the system's quads with a box
// counting six, names the material instance the renderer's emission goes to), and the probe
// sets. Light probes that name the same description ("realtimeGI": "gi/room.json") take its
// probe sets' positions one after the other, with their ranges and zero baked coefficients.
#include <filesystem>
#include <string>
#include <rapidjson/document.h>
#include "Tools/DataBuilder/Writers/GIDataFileWriter.h"

// True when the fields carry "realtimeGI".
bool IsRealtimeGISourceForm(const rapidjson::Value& fields);

// Replaces "realtimeGI" by "m_EnlightenSceneMapping" and appends the precomputed files, their
// paths under `dataFolder`. False with `problem` ("<member>: <what is wrong>").
bool ExpandLightmapGISource(rapidjson::Value& fields, rapidjson::Document::AllocatorType& allocator, const std::filesystem::path& sourceFolder,
                            const std::string& dataFolder, GIFileList& files, std::string& problem);

// Replaces "realtimeGI" by "m_Data" and "m_BakedCoefficients". False with `problem`.
bool ExpandLightProbesGISource(rapidjson::Value& fields, rapidjson::Document::AllocatorType& allocator, const std::filesystem::path& sourceFolder,
                               std::string& problem);
