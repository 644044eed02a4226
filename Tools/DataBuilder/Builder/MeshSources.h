#pragma once
// Mesh assets in the sources: per-channel arrays, submeshes with their topology, the index
// format, bone weights, bind poses, blend shapes and the compression level, put into a mesh
// through its editing operations.
#include <string>
#include <rapidjson/document.h>

class Mesh;

// True when the fields are in the per-channel source form (they have "vertices").
bool IsMeshSourceForm(const rapidjson::Value& fields);
// False with `problem` ("<member>: <what is wrong>") when the source cannot be used.
bool FillMeshFromSource(Mesh& mesh, const rapidjson::Value& fields, std::string& problem);
