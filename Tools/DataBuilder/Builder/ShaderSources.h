#pragma once
// Shader assets in the sources: a JSON description (properties, sub-shaders, passes with their
// state, tags and keyword variants) and per pass one GLSL ES 3.00 text with "#ifdef VERTEX" and
// "#ifdef FRAGMENT" blocks. Every variant is compiled on the host's GL driver, so a GLSL error
// fails the build, and is stored as a GLSL ES program of the GLES 3 platform. A pass may also
// name a Metal source ("metal"); its variants go to the Metal platform at the same indices.
#include <cstdint>
#include <string>
#include <vector>
#include <rapidjson/document.h>

class ComputeShader;
class Shader;

// Compiles one stage (0 vertex, 4 fragment); "" on success, else the driver's log.
using GlslStageCompiler = std::string (*)(int32_t stage, const std::string& source);
// The host's driver: an ES 3 context made once for the whole build.
std::string CompileGlslOnHost(int32_t stage, const std::string& source);

// Compiles and links one compute kernel; "" on success with its work-group size, else the
// driver's log.
using GlslComputeCompiler = std::string (*)(const std::string& source, uint32_t groupSize[3]);
std::string CompileComputeOnHost(const std::string& source, uint32_t groupSize[3]);

// A variant's program text: the version line, then the stage and the keywords as "#define"
// lines, then the rest of the pass text.
std::string GlslVariantSource(const std::string& text, const char* stage, const std::vector<std::string>& keywords);
// One compiled-program entry of the blob: GLSL ES type, the keywords, the text, and no
// parameter lists (the device reflects them).
std::vector<uint8_t> EncodeGlslEntry(const std::vector<std::string>& keywords, const std::string& code);
// A pass's Metal program: the source beside its GLSL declares the vertex function "vert" and
// the fragment function "frag". One entry of the Metal platform's blob: Metal vertex (23) or
// fragment (24) type, the keywords, the program envelope (version 2) with the keywords defined
// ahead of the source, and the parameter lists the device binds by: vertex inputs
// ([[attribute(n)]] reads vertex channel n), constant buffers with their members' offsets,
// buffers and textures. Empty with `problem` set when the function is missing or a parameter
// cannot be bound.
inline constexpr const char* kMetalVertexEntry = "vert";
inline constexpr const char* kMetalFragmentEntry = "frag";
std::vector<uint8_t> EncodeMetalEntry(int32_t programType, const std::vector<std::string>& keywords, const std::string& text, std::string& problem);
// The decompressed blob: the entry table (count, then offset and length of each), the entries.
std::vector<uint8_t> BuildShaderBlob(const std::vector<std::vector<uint8_t>>& entries);

// True when the fields are in the source form (they have "description").
bool IsShaderSourceForm(const rapidjson::Value& fields);
// False with `problem` ("<member>: <what is wrong>") when the description, a pass text or a
// variant's compile fails; the compile failure names the file, the stage and the driver's log.
bool FillShaderFromSource(Shader& shader, const rapidjson::Value& fields, const std::string& sourceFolder, std::string& problem,
                          GlslStageCompiler compile = CompileGlslOnHost);
// A compute shader's description: its kernels, each a GLSL ES 3.10 text with the names of the
// textures, buffers it reads and targets it writes. The GLES 3 variant is written at level 3
// (or the description's "level"), bound by name when the device loads it.
bool FillComputeShaderFromSource(ComputeShader& shader, const rapidjson::Value& fields, const std::string& sourceFolder, std::string& problem,
                                 GlslComputeCompiler compile = CompileComputeOnHost);
