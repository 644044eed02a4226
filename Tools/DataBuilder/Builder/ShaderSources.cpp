#include "Tools/DataBuilder/Builder/ShaderSources.h"

#include <rapidjson/error/en.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <GLES3/gl31.h>
#include "Host/GL/GLContext.h"
#include "Host/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/GpuProgramParamTable.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Shaders/Base/TextureQueries.h"
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"
#include "Runtime/Shaders/ShaderLab/ComputeShader.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/SubProgramData.h"
#include "Runtime/Utilities/BoundedJson.h"
#include "Tools/DataBuilder/Builder/SourceFiles.h"
#include "Tools/DataBuilder/Writers/ArchiveWriter.h"

namespace fs = std::filesystem;

namespace
{
constexpr int32_t kGlslEsProgramType = 4;
constexpr uint32_t kGles3CompilerPlatform = 9;
constexpr int32_t kMetalVertexProgramType = 23, kMetalFragmentProgramType = 24;
constexpr uint32_t kMetalCompilerPlatform = 14;
constexpr int kVertexSlot = 1, kFragmentSlot = 2;
constexpr int32_t kComputeStage = 5;

void PutWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

void PutBytes(std::vector<uint8_t>& out, const std::string& bytes)
{
    PutWord(out, uint32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.resize((out.size() + 3) & ~size_t(3), 0);
}

// Relative paths only, so a description cannot name files outside the sources.
// kMissing too for a path that leaves the folder.
BoundedReadResult ReadSourceFile(const fs::path& folder, const std::string& relative, std::string& text)
{
    if (relative.empty() || fs::path(relative).is_absolute() || relative.find("..") != std::string::npos)
        return BoundedReadResult::kMissing;
    return ReadSourceFileBytes(folder / relative, text);
}

// What is said of a file that could not be read: `missing` when there is none where the path leads.
std::string Unread(BoundedReadResult read, const std::string& relative, const std::string& missing)
{
    return read == BoundedReadResult::kMissing ? missing : DescribeSourceRead(read, "'" + relative + "'");
}

const rapidjson::Value* Member(const rapidjson::Value& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// Reads one description; a failure throws the problem text.
struct DescriptionReader
{
    fs::path folder;
    std::string file; // as problems name it
    GlslStageCompiler compile;
    std::vector<std::vector<uint8_t>> entries;
    fs::path sourceRoot; // what includes are named from
    // The Metal platform's entries, index for index with `entries`; empty where a pass has no
    // Metal source.
    std::vector<std::vector<uint8_t>> metalEntries;

    [[noreturn]] void Fail(const std::string& where, const std::string& what) const { throw std::string(file + ": " + where + ": " + what); }

    // A GLSL file with each line `#include "path"` replaced by that file's text, its path from
    // the source folder like a description's; includes nest a few deep at most. Metal source
    // keeps its "#include <...>" lines: the language's own library, left to its compiler.
    std::string ReadGlsl(const std::string& where, const std::string& relative, int depth = 0, bool libraryIncludes = false) const
    {
        std::string text;
        if (const BoundedReadResult read = ReadSourceFile(depth == 0 ? folder : sourceRoot, relative, text); read != BoundedReadResult::kRead)
        {
            if (depth == 0)
                Fail(where, Unread(read, relative, "'" + relative + "' cannot be read (paths stay inside the shader's folder)"));
            Fail(where, "include " + Unread(read, relative, "'" + relative + "' cannot be read (paths stay inside the source folder)"));
        }
        constexpr int kMaxIncludeDepth = 8;
        std::string expanded;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
        {
            const size_t start = line.find_first_not_of(" \t");
            const size_t operand = start == std::string::npos ? start : line.find_first_not_of(" \t", start + 8);
            if (start == std::string::npos || line.compare(start, 8, "#include") != 0 ||
                (libraryIncludes && operand != std::string::npos && line[operand] == '<'))
            {
                expanded += line;
                if (!lines.eof())
                    expanded += '\n';
                continue;
            }
            const size_t open = line.find('"', start + 8), close = open == std::string::npos ? open : line.find('"', open + 1);
            if (close == std::string::npos || line.find_first_not_of(" \t\r", close + 1) != std::string::npos)
                Fail(where, relative + ": '" + line.substr(start) + "' is not #include \"path\"");
            if (depth == kMaxIncludeDepth)
                Fail(where, relative + ": includes nest deeper than " + std::to_string(kMaxIncludeDepth) + " (does a file include itself?)");
            expanded += ReadGlsl(where, line.substr(open + 1, close - open - 1), depth + 1, libraryIncludes);
            if (!expanded.empty() && expanded.back() != '\n')
                expanded += '\n';
        }
        return expanded;
    }

    std::string String(const rapidjson::Value& object, const char* name, const std::string& where, bool required) const
    {
        const rapidjson::Value* value = Member(object, name);
        if (value == nullptr)
        {
            if (required)
                Fail(where, std::string("missing '") + name + "'");
            return std::string();
        }
        if (!value->IsString())
            Fail(where + "." + name, "must be a string");
        return std::string(value->GetString(), value->GetStringLength());
    }

    const rapidjson::Value* Array(const rapidjson::Value& object, const char* name, const std::string& where) const
    {
        const rapidjson::Value* value = Member(object, name);
        if (value != nullptr && !value->IsArray())
            Fail(where + "." + name, "must be an array");
        return value;
    }

    void Tags(const rapidjson::Value& object, const std::string& where, SerializedTagMap& tags) const
    {
        const rapidjson::Value* value = Member(object, "tags");
        if (value == nullptr)
            return;
        if (!value->IsObject())
            Fail(where + ".tags", "must be an object of strings");
        for (const auto& tag : value->GetObject())
        {
            if (!tag.value.IsString())
                Fail(where + ".tags." + tag.name.GetString(), "must be a string");
            tags.tags[ShaderTagRegistry::Intern(tag.name.GetString())] = ShaderTagRegistry::Intern(tag.value.GetString());
        }
    }

    void Property(const rapidjson::Value& source, const std::string& where, SerializedProperty& property) const
    {
        property.m_Name = String(source, "name", where, true).c_str();
        property.m_Description = String(source, "description", where, false).c_str();
        const std::string type = String(source, "type", where, true);
        static const std::pair<const char*, SerializedPropertyType> kTypes[] = {{"Color", kSerializedPropertyColor},
                                                                                {"Vector", kSerializedPropertyVector},
                                                                                {"Float", kSerializedPropertyFloat},
                                                                                {"Range", kSerializedPropertyRange},
                                                                                {"Texture", kSerializedPropertyTexture}};
        bool known = false;
        for (const auto& [name, value] : kTypes)
            if (type == name)
            {
                property.m_Type = value;
                known = true;
            }
        if (!known)
            Fail(where + ".type", "'" + type + "' is not Color, Vector, Float, Range or Texture");
        if (property.m_Type == kSerializedPropertyTexture)
        {
            TextureProperty(source, where, property.m_DefTexture);
            return;
        }
        const rapidjson::Value* value = Member(source, "default");
        if (value == nullptr)
            return;
        if (value->IsNumber())
            property.m_DefValue[0] = value->GetFloat();
        else if (value->IsArray() && value->Size() <= 4)
            for (rapidjson::SizeType i = 0; i < value->Size(); ++i)
            {
                if (!(*value)[i].IsNumber())
                    Fail(where + ".default", "must be a number or up to 4 numbers");
                property.m_DefValue[i] = (*value)[i].GetFloat();
            }
        else
            Fail(where + ".default", "must be a number or up to 4 numbers");
    }

    // The default is the name of a built-in texture ("white", "bump", ...); the dimension one of
    // the texture dimensions, 2D when not given.
    void TextureProperty(const rapidjson::Value& source, const std::string& where, SerializedTextureProperty& texture) const
    {
        texture.m_DefaultName = String(source, "default", where, false).c_str();
        const std::string dimension = String(source, "dimension", where, false);
        static const std::pair<const char*, TextureDimension> kDimensions[] = {
            {"", kTexDim2D}, {"2D", kTexDim2D}, {"3D", kTexDim3D}, {"Cube", kTexDimCube}, {"2DArray", kTexDim2DArray}, {"CubeArray", kTexDimCubeArray}, {"Any", kTexDimAny}};
        for (const auto& [name, value] : kDimensions)
            if (dimension == name)
            {
                texture.m_TexDim = value;
                return;
            }
        Fail(where + ".dimension", "'" + dimension + "' is not 2D, 3D, Cube, 2DArray, CubeArray or Any");
    }

    void State(const rapidjson::Value& pass, const std::string& where, SerializedShaderState& state) const
    {
        const rapidjson::Value* value = Member(pass, "state");
        if (value == nullptr)
            return;
        if (!value->IsObject())
            Fail(where + ".state", "must be an object");
        for (const auto& field : value->GetObject())
        {
            const std::string name = field.name.GetString();
            const std::string at = where + ".state." + name;
            auto number = [&](const rapidjson::Value& v) {
                if (!v.IsNumber())
                    Fail(at, "must be a number");
                return v.GetFloat();
            };
            // A number, or "[_Name]": the value of that material or global property.
            auto assign = [&](const rapidjson::Value& v, SerializedShaderFloatValue& out) {
                if (v.IsString())
                {
                    const std::string text = v.GetString();
                    if (text.size() < 3 || text.front() != '[' || text.back() != ']')
                        Fail(at, "a property is named as \"[_Name]\"");
                    out.name = ResolveFastPropertyName(text.substr(1, text.size() - 2).c_str());
                    return;
                }
                out.val = number(v);
            };
            if (name == "zTest")
                assign(field.value, state.zTest);
            else if (name == "zWrite")
                assign(field.value, state.zWrite);
            else if (name == "cull")
                assign(field.value, state.culling);
            else if (name == "colorMask")
                assign(field.value, state.rtBlend[0].colMask);
            else if (name == "blend")
            {
                if (!field.value.IsArray() || field.value.Size() != 2)
                    Fail(at, "must be [source factor, destination factor]");
                assign(field.value[0], state.rtBlend[0].srcBlend);
                assign(field.value[0], state.rtBlend[0].srcBlendAlpha);
                assign(field.value[1], state.rtBlend[0].destBlend);
                assign(field.value[1], state.rtBlend[0].destBlendAlpha);
            }
            else if (name == "stencil")
            {
                if (!field.value.IsArray() || field.value.Size() != 2)
                    Fail(at, "must be [comparison, pass operation]");
                state.stencilOp.comp.val = number(field.value[0]);
                state.stencilOp.pass.val = number(field.value[1]);
                state.stencilReadMask.val = state.stencilWriteMask.val = 255;
            }
            else if (name == "stencilRef")
                assign(field.value, state.stencilRef);
            // Each face alike; a mask's materials set the bound properties.
            else if (name == "stencilComp")
                for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
                    assign(field.value, op->comp);
            else if (name == "stencilPass")
                for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
                    assign(field.value, op->pass);
            else if (name == "stencilReadMask")
                assign(field.value, state.stencilReadMask);
            else if (name == "stencilWriteMask")
                assign(field.value, state.stencilWriteMask);
            else
                Fail(at, "not a pass state (zTest, zWrite, cull, colorMask, blend, stencil, stencilRef, stencilComp, stencilPass, stencilReadMask, "
                         "stencilWriteMask)");
        }
    }

    std::vector<std::vector<std::string>> Variants(const rapidjson::Value& pass, const std::string& where) const
    {
        const rapidjson::Value* list = Array(pass, "keywords", where);
        if (list == nullptr || list->Empty())
            return {{}};
        std::vector<std::vector<std::string>> variants;
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            const std::string at = where + ".keywords[" + std::to_string(i) + "]";
            if (!(*list)[i].IsArray())
                Fail(at, "must be an array of keyword names");
            std::vector<std::string>& keywords = variants.emplace_back();
            for (const auto& keyword : (*list)[i].GetArray())
            {
                if (!keyword.IsString() || keyword.GetStringLength() == 0)
                    Fail(at, "keywords are non-empty strings");
                keywords.push_back(keyword.GetString());
            }
        }
        return variants;
    }

    // The pass's Metal source, checked and encoded; `file` as problems name it.
    struct MetalSource
    {
        std::string file, text;
    };

    void AddVariant(SerializedProgram& program, const std::string& glslFile, const std::string& text, int32_t stage, const char* define,
                    const std::vector<std::string>& keywords, const MetalSource* metal)
    {
        const std::string code = GlslVariantSource(text, define, keywords);
        const std::string log = compile(stage, code);
        if (!log.empty())
        {
            std::string named;
            for (const std::string& k : keywords)
                named += (named.empty() ? "" : " ") + k;
            throw std::string(glslFile + ": " + (stage == 0 ? "vertex" : "fragment") + " stage" +
                              (named.empty() ? std::string() : " (keywords " + named + ")") + ": " + log);
        }
        SerializedSubProgram& sub = program.m_SubPrograms.emplace_back();
        // With a Metal program beside it, the type is the entry's of the platform loaded.
        sub.m_GpuProgramType = metal != nullptr ? 0 : kGlslEsProgramType;
        sub.m_BlobIndex = uint32_t(entries.size());
        for (const std::string& k : keywords)
            sub.m_KeywordSet.Enable(ShaderKeywordRegistry::RegisterUserKeyword(k.c_str()));
        entries.push_back(EncodeGlslEntry(keywords, code));
        std::string problem;
        metalEntries.push_back(metal != nullptr ? EncodeMetalEntry(stage == 0 ? kMetalVertexProgramType : kMetalFragmentProgramType, keywords, metal->text, problem)
                                                : std::vector<uint8_t>());
        if (!problem.empty())
            throw std::string(metal->file + ": " + problem);
    }

    void Pass(const rapidjson::Value& source, const std::string& where, SerializedPass& pass)
    {
        if (const rapidjson::Value* grab = Member(source, "grab"))
        {
            if (!grab->IsBool())
                Fail(where + ".grab", "must be true or false");
            if (grab->GetBool())
            {
                // A copy of the target: named by its own name, tags in the pass's own map, and
                // the texture it fills ("_GrabTexture" when none is given).
                pass.m_Type = kSerializedPassGrab;
                pass.m_Name = String(source, "name", where, false).c_str();
                pass.m_TextureName = String(source, "textureName", where, false).c_str();
                Tags(source, where, pass.m_Tags);
                return;
            }
        }
        pass.m_Type = kSerializedPassNormal;
        pass.m_Name = String(source, "name", where, false).c_str();
        pass.m_State.m_Name = pass.m_Name;
        // A normal pass keeps its tags in its state; the pass's own map is a grab pass's.
        Tags(source, where, pass.m_State.m_Tags);
        State(source, where, pass.m_State);
        const std::string glsl = String(source, "glsl", where, true);
        const std::string text = ReadGlsl(where + ".glsl", glsl);
        const std::string glslFile = (fs::path(file).parent_path() / glsl).generic_string();
        std::optional<MetalSource> metal;
        if (const std::string msl = String(source, "metal", where, false); !msl.empty())
            metal = MetalSource{(fs::path(file).parent_path() / msl).generic_string(), ReadGlsl(where + ".metal", msl, 0, true)};
        for (const std::vector<std::string>& keywords : Variants(source, where))
        {
            AddVariant(pass.m_Programs[kVertexSlot], glslFile, text, 0, "VERTEX", keywords, metal ? &*metal : nullptr);
            AddVariant(pass.m_Programs[kFragmentSlot], glslFile, text, 4, "FRAGMENT", keywords, metal ? &*metal : nullptr);
        }
        pass.m_ProgramMask = (1u << kVertexSlot) | (1u << kFragmentSlot);
    }

    void Names(const rapidjson::Value& kernel, const char* list, const std::string& where, dynamic_array<ComputeShaderResource>& out) const
    {
        const rapidjson::Value* names = Array(kernel, list, where);
        if (names == nullptr)
            return;
        for (rapidjson::SizeType i = 0; i < names->Size(); ++i)
        {
            if (!(*names)[i].IsString() || (*names)[i].GetStringLength() == 0)
                Fail(where + "." + list + "[" + std::to_string(i) + "]", "must be a non-empty name");
            out.emplace_back().name = ResolveFastPropertyName((*names)[i].GetString());
        }
    }

    // The kernels of the GLES 3 variant; the device binds them by name when it loads them.
    void ComputeDescription(const rapidjson::Value& root, ComputeShaderVariant& variant, GlslComputeCompiler compileKernel) const
    {
        variant.targetRenderer = kGfxRendererOpenGLES3x;
        variant.targetLevel = 3; // OpenGL ES 3.1, where compute starts
        if (const rapidjson::Value* level = Member(root, "level"))
        {
            if (!level->IsInt() || level->GetInt() < 3 || level->GetInt() > 4)
                Fail("level", "must be 3 (OpenGL ES 3.1) or 4 (3.1 with the Android extension pack)");
            variant.targetLevel = level->GetInt();
        }
        variant.resourcesResolved = true;
        const rapidjson::Value* kernels = Array(root, "kernels", "kernels");
        if (kernels == nullptr || kernels->Empty())
            Fail("kernels", "a compute shader needs at least one kernel");
        for (rapidjson::SizeType k = 0; k < kernels->Size(); ++k)
        {
            const rapidjson::Value& source = (*kernels)[k];
            const std::string where = "kernels[" + std::to_string(k) + "]";
            ComputeShaderKernel& kernel = variant.kernels.emplace_back();
            kernel.name = ResolveFastPropertyName(String(source, "name", where, true).c_str());
            Names(source, "textures", where, kernel.textures);
            Names(source, "inBuffers", where, kernel.inBuffers);
            Names(source, "outBuffers", where, kernel.outBuffers);
            const std::string glsl = String(source, "glsl", where, true);
            std::string text;
            if (const BoundedReadResult read = ReadSourceFile(folder, glsl, text); read != BoundedReadResult::kRead)
                Fail(where + ".glsl", Unread(read, glsl, "'" + glsl + "' cannot be read (paths stay inside the shader's folder)"));
            uint32_t groupSize[3] = {};
            const std::string log = compileKernel(text, groupSize);
            if (!log.empty())
                throw std::string((fs::path(file).parent_path() / glsl).generic_string() + ": compute kernel: " + log);
            kernel.code.assign(reinterpret_cast<const uint8_t*>(text.data()), reinterpret_cast<const uint8_t*>(text.data()) + text.size());
            kernel.threadGroupSize.count = 3;
            std::copy(groupSize, groupSize + 3, kernel.threadGroupSize.values);
        }
    }

    void Description(const rapidjson::Value& root, SerializedShader& form)
    {
        form.m_Name = String(root, "name", "name", true).c_str();
        form.m_FallbackName = String(root, "fallback", "fallback", false).c_str();
        if (const rapidjson::Value* properties = Array(root, "properties", "properties"))
            for (rapidjson::SizeType i = 0; i < properties->Size(); ++i)
                Property((*properties)[i], "properties[" + std::to_string(i) + "]", form.m_PropInfo.m_Props.emplace_back());
        const rapidjson::Value* subShaders = Array(root, "subShaders", "subShaders");
        if (subShaders == nullptr || subShaders->Empty())
            Fail("subShaders", "a shader needs at least one sub-shader");
        for (rapidjson::SizeType s = 0; s < subShaders->Size(); ++s)
        {
            const rapidjson::Value& source = (*subShaders)[s];
            const std::string where = "subShaders[" + std::to_string(s) + "]";
            SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
            Tags(source, where, subShader.m_Tags);
            if (const rapidjson::Value* lod = Member(source, "lod"))
            {
                if (!lod->IsInt())
                    Fail(where + ".lod", "must be an integer");
                subShader.m_LOD = lod->GetInt();
            }
            const rapidjson::Value* passes = Array(source, "passes", where);
            if (passes == nullptr || passes->Empty())
                Fail(where + ".passes", "a sub-shader needs at least one pass");
            for (rapidjson::SizeType p = 0; p < passes->Size(); ++p)
                Pass((*passes)[p], where + ".passes[" + std::to_string(p) + "]", subShader.m_Passes.emplace_back());
        }
    }
};

// One context for the whole build: making an EGL context per variant would dominate the build.
struct HostCompiler
{
    std::unique_ptr<host::gl::Context> context;
    std::unique_ptr<GLWrapperGLES> gl;
    std::string error;

    HostCompiler()
    {
        context = host::gl::Context::Create(3, nullptr, &error);
        if (context == nullptr || !host::gl::Context::SetCurrent(context.get()))
        {
            error = "no GL ES 3 driver to check GLSL with: " + error;
            context.reset();
            return;
        }
        // The entry points only: the device's start-up would report the driver on the console.
        gl = std::make_unique<GLWrapperGLES>();
        gl->LoadBootstrap();
        gl->Load(kGLContextLevelES30);
    }
};

HostCompiler& TheHostCompiler()
{
    static HostCompiler compiler;
    return compiler;
}
} // namespace

std::string CompileGlslOnHost(int32_t stage, const std::string& source)
{
    HostCompiler& compiler = TheHostCompiler();
    if (compiler.gl == nullptr)
        return compiler.error;
    // Another context may have been made current (and gone) since: ours is the one compiling.
    if (host::gl::Context::GetCurrent() != compiler.context.get() && !host::gl::Context::SetCurrent(compiler.context.get()))
        return "the GL ES 3 context to check GLSL with could not be made current";
    GLWrapperGLES& gl = *compiler.gl;
    GLuint shader = gl.CompileShader(stage, source.c_str());
    GLint status = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    std::string log;
    if (status != GL_TRUE)
    {
        GLint length = 0;
        gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        log.assign(size_t(length > 0 ? length : 0), '\0');
        if (length > 0)
            gl.glGetShaderInfoLog(shader, length, nullptr, log.data());
        log = log.c_str(); // drop the terminator
        while (!log.empty() && (log.back() == '\n' || log.back() == ' '))
            log.pop_back();
        if (log.empty())
            log = "the driver gave no log";
    }
    gl.DeleteShader(shader);
    return log;
}

std::string CompileComputeOnHost(const std::string& source, uint32_t groupSize[3])
{
    std::string log = CompileGlslOnHost(kComputeStage, source);
    if (!log.empty())
        return log;
    GLWrapperGLES& gl = *TheHostCompiler().gl;
    GLuint shader = gl.CompileShader(kComputeStage, source.c_str());
    GLuint program = gl.CreateComputeProgram(shader);
    gl.DeleteShader(shader);
    GLint linked = 0, size[3] = {0, 0, 0};
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE)
        gl.glGetProgramiv(program, GL_COMPUTE_WORK_GROUP_SIZE, size);
    gl.DeleteProgram(program);
    if (linked != GL_TRUE)
        return "the kernel does not link";
    for (int i = 0; i < 3; ++i)
        groupSize[i] = uint32_t(size[i]);
    return std::string();
}

std::string GlslVariantSource(const std::string& text, const char* stage, const std::vector<std::string>& keywords)
{
    std::string defines = std::string("#define ") + stage + "\n";
    for (const std::string& keyword : keywords)
        defines += "#define " + keyword + "\n";
    // The version line must stay first.
    const size_t start = text.compare(0, 8, "#version") == 0 ? 0 : text.find("\n#version");
    if (start == std::string::npos)
        return defines + text;
    const size_t end = text.find('\n', start + 1);
    if (end == std::string::npos)
        return text + "\n" + defines;
    return text.substr(0, end + 1) + defines + text.substr(end + 1);
}

std::vector<uint8_t> EncodeGlslEntry(const std::vector<std::string>& keywords, const std::string& code)
{
    std::vector<uint8_t> out;
    PutWord(out, kSubProgramDataCurrentVersion);
    PutWord(out, uint32_t(kGlslEsProgramType));
    for (int i = 0; i < 4; ++i)
        PutWord(out, 0);
    PutWord(out, uint32_t(keywords.size()));
    for (const std::string& keyword : keywords)
        PutBytes(out, keyword);
    PutBytes(out, code);
    PutWord(out, 0); // source mask
    PutWord(out, 0); // bind channels
    PutWord(out, 0); // constant buffers
    PutWord(out, 0); // textures, buffers and samplers
    return out;
}

namespace
{
constexpr uint32_t kMetalEnvelopeMagic = 0xF00DCAFEu, kMetalEnvelopeVersion = 2, kMetalEnvelopeHeaderSize = 36;
constexpr uint32_t kMetalBufferSlots = 31, kMetalTextureSlots = 64, kMetalSamplerSlots = 16, kVertexChannels = 14;
constexpr int32_t kBindChannelFirstAttribute = 13;
constexpr int32_t kBindingTexture = 0, kBindingConstantBuffer = 1, kBindingBuffer = 2;

// Only parses: the host library reads the functions and parameters a source declares.
host::metal::Device& TheMetalReflector()
{
    static host::metal::Ref<host::metal::Device> device = host::metal::Device::Create(host::metal::DeviceProfile{});
    return *device;
}

// A member's value type, rows, columns and whether it is a matrix; false for a type the
// device's value writes do not know.
bool MemberShape(uint32_t dataType, int32_t& type, int32_t& rows, int32_t& columns, bool& matrix)
{
    struct Base
    {
        uint32_t first, count;
        int32_t type;
        bool matrices;
    };
    // MTLDataType runs: each base's scalar, its 2-4 vectors, then for float and half the nine matrices.
    static const Base kBases[] = {{3, 13, kGpuValueFloat, true}, {16, 13, kGpuValueHalf, true}, {29, 4, kGpuValueInt, false}, {33, 4, kGpuValueUInt, false}, {53, 1, kGpuValueBool, false}};
    for (const Base& base : kBases)
    {
        if (dataType < base.first || dataType >= base.first + base.count)
            continue;
        const uint32_t at = dataType - base.first;
        type = base.type;
        matrix = at >= 4;
        if (!matrix)
        {
            rows = 1, columns = int32_t(at + 1);
            return true;
        }
        // floatCxR: the engine's matrices are four columns.
        columns = int32_t(2 + (at - 4) / 3), rows = int32_t(2 + (at - 4) % 3);
        return columns == 4;
    }
    return false;
}
} // namespace

std::vector<uint8_t> EncodeMetalEntry(int32_t programType, const std::vector<std::string>& keywords, const std::string& text, std::string& problem)
{
    using namespace host::metal;
    const bool vertex = programType == kMetalVertexProgramType;
    const char* entry = vertex ? kMetalVertexEntry : kMetalFragmentEntry;
    std::string source;
    for (const std::string& keyword : keywords)
        source += "#define " + keyword + " 1\n";
    source += text;
    std::string error;
    Ref<Library> library = Ref<Library>::Adopt(TheMetalReflector().newLibraryWithSource(source, &error));
    Ref<Function> function = library ? Ref<Function>::Adopt(library->newFunctionWithName(entry)) : Ref<Function>();
    if (!function || function->functionType() != (vertex ? 1u : 2u))
    {
        problem = std::string("no ") + (vertex ? "vertex" : "fragment") + " function '" + entry + "'";
        return {};
    }

    std::vector<uint8_t> out;
    PutWord(out, kSubProgramDataCurrentVersion);
    PutWord(out, uint32_t(programType));
    for (int i = 0; i < 4; ++i)
        PutWord(out, 0);
    PutWord(out, uint32_t(keywords.size()));
    for (const std::string& keyword : keywords)
        PutBytes(out, keyword);

    // The envelope: header, the entry's name, the source.
    std::vector<uint8_t> envelope;
    const uint32_t sourceOffset = kMetalEnvelopeHeaderSize + uint32_t(std::strlen(entry)) + 1;
    for (uint32_t word : {kMetalEnvelopeMagic, kMetalEnvelopeHeaderSize, kMetalEnvelopeVersion, sourceOffset, 0u, 0u, 0u, 0u, 0u})
        PutWord(envelope, word);
    envelope.insert(envelope.end(), entry, entry + std::strlen(entry) + 1);
    envelope.insert(envelope.end(), source.begin(), source.end());
    PutBytes(out, std::string(envelope.begin(), envelope.end()));

    // Vertex inputs: [[attribute(n)]] reads the engine's vertex channel n.
    PutWord(out, 0); // source mask: the pairs give it
    const std::vector<VertexAttribute> inputs = function->vertexAttributes();
    PutWord(out, uint32_t(inputs.size()));
    for (const VertexAttribute& input : inputs)
    {
        if (input.attributeIndex >= kVertexChannels)
        {
            problem = entry + std::string(": attribute(") + std::to_string(input.attributeIndex) + ") is not a vertex channel (0-13)";
            return {};
        }
        PutWord(out, input.attributeIndex);
        PutWord(out, uint32_t(kBindChannelFirstAttribute) + input.attributeIndex);
    }

    const std::vector<FunctionArgument>& arguments = function->arguments();
    for (const FunctionArgument& a : arguments)
    {
        const uint32_t slots = a.type == FunctionArgument::kBuffer ? kMetalBufferSlots : a.type == FunctionArgument::kTexture ? kMetalTextureSlots
                                                                                                                              : kMetalSamplerSlots;
        if (a.index >= slots)
        {
            problem = entry + std::string(": '") + a.name + "' is bound at " + std::to_string(a.index) + ", past the " + std::to_string(slots) + " slots of its kind";
            return {};
        }
    }
    // Constant buffers: the loose values first (none), then each struct a buffer points to.
    uint32_t bufferCount = 1;
    for (const FunctionArgument& a : arguments)
        bufferCount += a.type == FunctionArgument::kBuffer && !a.members.empty();
    PutWord(out, bufferCount);
    PutBytes(out, std::string());
    for (int i = 0; i < 3; ++i)
        PutWord(out, 0); // size, parameters, structs
    for (const FunctionArgument& a : arguments)
    {
        if (a.type != FunctionArgument::kBuffer || a.members.empty())
            continue;
        PutBytes(out, a.structName);
        PutWord(out, (a.bufferDataSize + 15) & ~15u);
        PutWord(out, uint32_t(a.members.size()));
        for (const host::metal::StructMember& m : a.members)
        {
            int32_t type = 0, rows = 0, columns = 0;
            bool matrix = false;
            if (!MemberShape(m.dataType, type, rows, columns, matrix))
            {
                problem = entry + std::string(": ") + a.structName + "." + m.name + " has a type the engine does not write (scalars, vectors, 4-column matrices)";
                return {};
            }
            PutBytes(out, m.name);
            for (int32_t word : {type, rows, columns, int32_t(matrix), int32_t(m.arrayLength), int32_t(m.offset)})
                PutWord(out, uint32_t(word));
        }
        PutWord(out, 0); // structs
    }

    // Bindings: buffers by index, textures with the sampler named "sampler" + their name (else
    // their own index) and their dimension.
    static const std::pair<uint32_t, int32_t> kDimensions[] = {{2, kTexDim2D}, {3, kTexDim2DArray}, {4, kTexDim2D}, {5, kTexDimCube}, {6, kTexDimCubeArray}, {7, kTexDim3D}};
    uint32_t bindingCount = 0;
    for (const FunctionArgument& a : arguments)
        bindingCount += a.type != FunctionArgument::kSampler;
    PutWord(out, bindingCount);
    for (const FunctionArgument& a : arguments)
    {
        if (a.type == FunctionArgument::kBuffer)
        {
            PutBytes(out, a.members.empty() ? a.name : a.structName);
            for (int32_t word : {a.members.empty() ? kBindingBuffer : kBindingConstantBuffer, int32_t(a.index), 0})
                PutWord(out, uint32_t(word));
        }
        else if (a.type == FunctionArgument::kTexture)
        {
            int32_t sampler = int32_t(a.index), dimension = kTexDim2D;
            for (const FunctionArgument& s : arguments)
                if (s.type == FunctionArgument::kSampler && s.name == "sampler" + a.name)
                    sampler = int32_t(s.index);
            for (const auto& [textureType, dim] : kDimensions)
                if (a.textureType == textureType)
                    dimension = dim;
            PutBytes(out, a.name);
            for (int32_t word : {kBindingTexture, int32_t(a.index), sampler, int32_t(a.textureType == 4) | dimension << 1})
                PutWord(out, uint32_t(word));
        }
    }
    return out;
}

std::vector<uint8_t> BuildShaderBlob(const std::vector<std::vector<uint8_t>>& entries)
{
    std::vector<uint8_t> out;
    PutWord(out, uint32_t(entries.size()));
    uint32_t offset = 4 + 8 * uint32_t(entries.size());
    for (const std::vector<uint8_t>& entry : entries)
    {
        PutWord(out, offset);
        PutWord(out, uint32_t(entry.size()));
        offset += uint32_t(entry.size());
    }
    for (const std::vector<uint8_t>& entry : entries)
        out.insert(out.end(), entry.begin(), entry.end());
    return out;
}

namespace
{
// The description file the fields name, parsed; false with `problem` set.
bool ReadDescription(const rapidjson::Value& fields, const std::string& sourceFolder, rapidjson::Document& document, std::string& relative,
                     std::string& problem)
{
    const rapidjson::Value* path = Member(fields, "description");
    if (!path->IsString())
    {
        problem = "description: must be a string";
        return false;
    }
    relative = path->GetString();
    std::string content;
    if (const BoundedReadResult read = ReadSourceFile(sourceFolder, relative, content); read != BoundedReadResult::kRead)
    {
        problem = "description: " + Unread(read, relative, "'" + relative + "' cannot be read (paths stay inside the source folder)");
        return false;
    }
    const BoundedJsonResult parsed = ParseBoundedJson<rapidjson::kParseCommentsFlag>(document, content.data(), content.size());
    if (!parsed.Ok() || !document.IsObject())
    {
        problem = "description: " + relative + ": " +
                  (parsed.tooDeep ? JsonNestingProblem()
                   : !parsed.Ok() ? std::string("offset ") + std::to_string(parsed.parse.Offset()) + ": " + rapidjson::GetParseError_En(parsed.parse.Code())
                                  : std::string("the document must be a JSON object"));
        return false;
    }
    return true;
}
} // namespace

bool IsShaderSourceForm(const rapidjson::Value& fields) { return Member(fields, "description") != nullptr; }

bool FillShaderFromSource(Shader& shader, const rapidjson::Value& fields, const std::string& sourceFolder, std::string& problem,
                          GlslStageCompiler compile)
{
    // The tool runs none of the engine's start-up nodes: the keyword and tag registries start
    // here, as the shader module's start-up starts them (both calls do nothing the second time).
    ShaderKeywordRegistry::Initialize();
    ShaderTagRegistry::Initialize();
    rapidjson::Document document;
    std::string relative;
    if (!ReadDescription(fields, sourceFolder, document, relative, problem))
        return false;
    DescriptionReader reader{fs::path(sourceFolder) / fs::path(relative).parent_path(), relative, compile, {}, fs::path(sourceFolder), {}};
    SerializedShader& form = *shader.GetParsedForm();
    try
    {
        reader.Description(document, form);
    }
    catch (const std::string& failure)
    {
        problem = "description: " + failure;
        return false;
    }
    // One segment per platform. Metal's is written even when no pass has Metal source, so a
    // Metal run finds the platform and passes it has no program for are quietly unsupported.
    ShaderProgramsToStore programs;
    auto addSegment = [&](uint32_t platform, const std::vector<std::vector<uint8_t>>& entries) {
        const std::vector<uint8_t> blob = BuildShaderBlob(entries);
        std::vector<uint8_t> compressed;
        if (!CompressArchiveBytes(ArchiveBlockCompression::kLz4, blob.data(), blob.size(), compressed))
            return false;
        programs.platforms.push_back(platform);
        programs.offsets.push_back(uint32_t(programs.compressedBlob.size()));
        programs.compressedLengths.push_back(uint32_t(compressed.size()));
        programs.decompressedLengths.push_back(uint32_t(blob.size()));
        programs.compressedBlob.insert(programs.compressedBlob.end(), compressed.begin(), compressed.end());
        return true;
    };
    if (!addSegment(kGles3CompilerPlatform, reader.entries) || !addSegment(kMetalCompilerPlatform, reader.metalEntries))
    {
        problem = "description: the compiled programs could not be compressed";
        return false;
    }
    shader.SetProgramsToStore(std::move(programs));
    return true;
}

bool FillComputeShaderFromSource(ComputeShader& shader, const rapidjson::Value& fields, const std::string& sourceFolder, std::string& problem,
                                 GlslComputeCompiler compile)
{
    rapidjson::Document document;
    std::string relative;
    if (!ReadDescription(fields, sourceFolder, document, relative, problem))
        return false;
    DescriptionReader reader{fs::path(sourceFolder) / fs::path(relative).parent_path(), relative, nullptr, {}, fs::path(sourceFolder), {}};
    ComputeShaderVariant variant;
    try
    {
        reader.ComputeDescription(document, variant, compile);
    }
    catch (const std::string& failure)
    {
        problem = "description: " + failure;
        return false;
    }
    shader.GetVariants().clear();
    shader.GetVariants().push_back(std::move(variant));
    return true;
}
