#pragma once
// Mesh assets in the sources: per-channel arrays, submeshes with their topology, the index
// format, bone weights, bind poses, blend shapes and the compression level, put into a mesh
// through its editing operations.
#include <string>
#include <rapidjson/document.h>
#include "Tools/DataBuilder/Builder/TextureSources.h"

class Mesh;

// True when the fields are in the per-channel source form (they have "vertices").
bool IsMeshSourceForm(const rapidjson::Value& fields);
// False with `problem` ("<member>: <what is wrong>") when the source cannot be used. A mesh
// with "streamed" keeps its vertex bytes in the side file.
bool FillMeshFromSource(Mesh& mesh, const rapidjson::Value& fields, TextureSideFile sideFile, std::string& problem);
