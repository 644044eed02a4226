#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/SerializedShader.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabProgram.h"
#include "Runtime/Utilities/Word.h"


namespace
{
ShaderLabShader* s_DefaultShader = nullptr;
int32_t s_GlobalMaximumLOD = 2147483647;
core::string s_RenderPipelineName(kMemString);

core::string Upper(core::string text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

ShaderTag TagValue(const ShaderTagMap& tags, ShaderTag key)
{
    auto found = tags.find(key);
    return found == tags.end() ? 0 : found->second;
}

bool TagIs(const ShaderTagMap& tags, ShaderTag key, ShaderTag value)
{
    auto found = tags.find(key);
    return found != tags.end() && found->second == value;
}

// Path bit of a pass type; 0 for types that mark no path.
uint32_t PathBit(int32_t passType)
{
    switch (passType)
    {
        case kLightModeVertex: return 1u << 0;
        case kLightModeVertexLM:
        case kLightModeVertexLMRGBM: return 1u << 1;
        case kLightModeForwardBase:
        case kLightModeForwardAdd: return 1u << 2;
        case kLightModePrepassBase:
        case kLightModePrepassFinal: return 1u << 3;
        case kLightModeDeferred: return 1u << 4;
        case kLightModeMotionVectors: return 1u << 5;
        default: return 0;
    }
}

void ReleaseStage(ShaderLabProgram*& program)
{
    if (program != nullptr)
        program->Release();
    program = nullptr;
}

void BuildDefaultProperties(const SerializedShader& source, ShaderPropertySheet& sheet)
{
    for (const SerializedProperty& property : source.m_PropInfo.m_Props)
    {
        const FastPropertyName id = ResolveFastPropertyName(property.m_Name.c_str());
        const float* v = property.m_DefValue;
        const bool forceLinear = (property.m_Flags & 0x20u) != 0;
        switch (property.m_Type)
        {
            case kSerializedPropertyColor:
            {
                const bool convert = (property.m_Flags & 0x10u) == 0 || forceLinear;
                sheet.SetVector(id, Vector4f(v[0], v[1], v[2], v[3]), convert ? kSheetSetColor : 0);
                break;
            }
            case kSerializedPropertyVector: sheet.SetVector(id, Vector4f(v[0], v[1], v[2], v[3]), forceLinear ? kSheetSetColor : 0); break;
            case kSerializedPropertyFloat:
            case kSerializedPropertyRange: sheet.SetFloat(id, forceLinear ? kSheetSetColor : 0, v[0]); break;
            case kSerializedPropertyTexture:
            {
                // The default texture itself is bound by name where the sheet is applied.
                TexturePropertyDescription declared;
                declared.dimension = TextureDimension(property.m_DefTexture.m_TexDim);
                if (!property.m_DefTexture.m_DefaultName.empty())
                    declared.defaultTextureName = property.m_DefTexture.m_DefaultName.c_str();
                if (sheet.FindTexturePropertyOffset(id) < 0)
                    sheet.AddTextureProperty(FastTexturePropertyName(id), &declared);
                break;
            }
            default: break;
        }
    }
}

ShaderLabPass* BuildNormalPass(const SerializedPass& source, Shader& owner)
{
    const SerializedShaderState& state = source.m_State;
    if (!GetGraphicsCaps().supportsDeferredShading && TagIs(state.m_Tags.tags, kShaderTagLightMode, gLightModeTags[kLightModeDeferred]))
        return nullptr;
    ShaderLabPass* pass = VX_NEW(ShaderLabPass, kMemShader, kShaderLabPassNormal);
    if (IShaderPassStates* states = GetShaderPassStates())
        pass->state.renderState = states->CreateRenderState(state, *pass);
    pass->tags = state.m_Tags.tags;
    if (state.lighting && pass->tags.find(kShaderTagLightMode) == pass->tags.end())
        pass->tags[kShaderTagLightMode] = kShaderTagVertex;
    pass->hasInstancingVariant = source.m_HasInstancingVariant;
    pass->hasProceduralInstancingVariant = source.m_HasProceduralInstancingVariant;
    pass->name = state.m_Name;

    for (int stage = 1; stage < kShaderStageCount; ++stage)
    {
        if ((source.m_ProgramMask & (1u << stage)) == 0)
            continue;
        ShaderLabProgram* program = ShaderLabProgram::CreateFromSerialized(source.m_Programs[stage], stage, state.gpuProgramID, &pass->programPropertyIds, &owner);
        if (program->IsUsable())
        {
            program->AddRef();
            pass->state.programs[stage] = program;
        }
        else
            pass->state.missingProgram = true;
        program->Release();
    }

    dynamic_array<ShaderKeywordSet> failed(kMemTempAlloc);
    for (ShaderLabProgram* program : pass->state.programs)
        if (program != nullptr)
            for (const ShaderKeywordSet& set : program->GetFailedKeywordSets())
                failed.push_back(set);
    for (ShaderLabProgram*& program : pass->state.programs)
    {
        if (program == nullptr)
            continue;
        if (!failed.empty())
            program->RemoveVariantsWithKeywords(failed);
        if (!program->IsUsable())
        {
            pass->state.missingProgram = true;
            ReleaseStage(program);
        }
    }
    return pass;
}

ShaderLabPass* BuildGrabPass(const SerializedPass& source)
{
    ShaderLabPass* pass = VX_NEW(ShaderLabPass, kMemShader, kShaderLabPassGrab);
    pass->name = source.m_Name;
    pass->tags = source.m_Tags.tags;
    if (!source.m_TextureName.empty())
        pass->grabTextureName = ResolveFastPropertyName(source.m_TextureName.c_str()).index;
    return pass;
}

// The passes named by "Shader/PASS" in the first sub-shader of that shader; false when none.
bool AppendUsedPasses(const core::string& useName, Shader& owner, ShaderLabSubShader& into)
{
    const size_t slash = useName.rfind('/');
    if (slash == core::string::npos || slash == 0)
        return false;
    Shader* used = nullptr;
    if (slash <= 255) // longer shader names cannot be registered
        used = FindShaderByName(useName.substr(0, slash).c_str(), owner.GetDependenciesForLookup(), owner.IsBaked());
    if (used == nullptr || used->GetShaderLabShader() == nullptr || used->GetShaderLabShader()->subShaders.empty())
        return false;
    const core::string passName = Upper(useName.substr(slash + 1));
    bool added = false;
    for (ShaderLabPass* pass : used->GetShaderLabShader()->subShaders[0]->passes)
        if (Upper(pass->name) == passName)
        {
            pass->AddRef();
            into.passes.push_back(pass);
            added = true;
        }
    into.passCount = int32_t(into.passes.size());
    return added;
}

ShaderLabSubShader* BuildSubShader(const SerializedSubShader& source, Shader& owner)
{
    ShaderLabSubShader* sub = VX_NEW(ShaderLabSubShader, kMemShader);
    sub->passes.reserve(source.m_Passes.size());
    for (const SerializedPass& pass : source.m_Passes)
    {
        if (pass.m_Type == kSerializedPassNormal)
        {
            if (ShaderLabPass* built = BuildNormalPass(pass, owner))
                sub->passes.push_back(built);
        }
        else if (pass.m_Type == kSerializedPassGrab)
            sub->passes.push_back(BuildGrabPass(pass));
        else if (pass.m_Type == kSerializedPassUse && !AppendUsedPasses(pass.m_UseName, owner, *sub))
        {
            VX_DELETE(sub, kMemShader);
            return nullptr;
        }
        sub->passCount = int32_t(sub->passes.size());
    }
    sub->tags = source.m_Tags.tags;
    sub->lod = source.m_LOD;
    sub->RebuildLightModeTable();
    return sub;
}

void AppendFallback(ShaderLabShader& shader, Shader& owner)
{
    if (shader.fallbackName.empty())
        return;
    Shader* fallback = FindShaderByName(shader.fallbackName.c_str(), owner.GetDependenciesForLookup(), owner.IsBaked());
    if (fallback == nullptr)
    {
        PrintfConsole("Shader '%s': fallback shader '%s' not found\n", shader.name.c_str(), shader.fallbackName.c_str());
        return;
    }
    const ShaderLabShader* source = fallback->GetShaderLabShader();
    if (source == nullptr)
    {
        PrintfConsole("Shader '%s': failed to set fallback shader '%s'\n", shader.name.c_str(), shader.fallbackName.c_str());
        return;
    }
    shader.subShaders.reserve(shader.subShaders.size() + source->subShaders.size());
    for (const ShaderLabSubShader* from : source->subShaders)
    {
        ShaderLabSubShader* copy = VX_NEW(ShaderLabSubShader, kMemShader);
        copy->passes = from->passes;
        for (ShaderLabPass* pass : copy->passes)
            pass->AddRef();
        copy->passCount = from->passCount;
        copy->lightModeTable = from->lightModeTable;
        copy->tags = from->tags;
        copy->lod = from->lod;
        copy->batch = from->batch;
        copy->castsShadows = from->castsShadows;
        copy->shadowCasterPass = from->shadowCasterPass;
        copy->renderQueue = -1;
        copy->fallbackCopy = true;
        shader.subShaders.push_back(copy);
    }
}

void ErasePass(ShaderLabSubShader& sub, size_t index)
{
    sub.passes[index]->Release();
    sub.passes.erase(sub.passes.begin() + index);
    sub.passCount = int32_t(sub.passes.size());
}

// Whether the sub-shader stays once the passes the device cannot run are gone.
bool KeepSupportedPasses(ShaderLabSubShader& sub, const core::string& shaderName)
{
    IShaderPassStates* states = GetShaderPassStates();
    uint32_t droppedPaths = 0, droppedTypes = 0;
    bool removed = false;
    for (size_t i = 0; i < sub.passes.size();)
    {
        ShaderLabPass& pass = *sub.passes[i];
        pass.passType = GetLightModeFromTags(kLightModeAlways, pass.tags);
        pass.passOptions = 0;
        auto text = [&](ShaderTag key) { return Upper(ShaderTagRegistry::GetName(TagValue(pass.tags, key))); };
        if (text(kShaderTagRequireOptions).find("SOFTVEGETATION") != core::string::npos)
            pass.passOptions |= kPassOptionSoftVegetation;
        if (text(kShaderTagPassFlags).find("ONLYDIRECTIONAL") != core::string::npos)
            pass.passOptions |= kPassOptionOnlyDirectional;
        if (states == nullptr || states->IsPassSupported(pass, shaderName.c_str()))
        {
            ++i;
            continue;
        }
        const ShaderTag mode = TagValue(pass.tags, kShaderTagLightMode);
        if (mode == 0 || mode == kShaderTagVertex || mode == kShaderTagVertexLM || mode == kShaderTagVertexLMRGBM)
            return false;
        droppedPaths |= PathBit(pass.passType);
        droppedTypes |= 1u << pass.passType;
        ErasePass(sub, i);
        removed = true;
    }
    for (size_t i = 0; i < sub.passes.size();)
    {
        const ShaderLabPass& pass = *sub.passes[i];
        if ((PathBit(pass.passType) & droppedPaths) != 0 || ((1u << pass.passType) & droppedTypes) != 0)
            ErasePass(sub, i);
        else
            ++i;
    }
    if (removed)
    {
        sub.RebuildLightModeTable();
        sub.shadowCasterPass = sub.FindLightModePass(gLightModeTags[kLightModeShadowCaster]);
    }
    if (sub.passes.empty() || (sub.passes.size() == 1 && sub.passes[0]->kind == kShaderLabPassGrab))
    {
        if (!sub.passes.empty())
            ErasePass(sub, 0);
        PrintfConsole("WARNING: Shader ");
        PrintfConsole("Unsupported: '%s' - All passes removed\n", shaderName.c_str());
        return false;
    }
    return true;
}

int32_t QueueOf(const ShaderTagMap& tags, const char* objectName, int32_t fallback)
{
    auto found = tags.find(kShaderTagQueue);
    if (found == tags.end())
        return fallback;
    const core::string text = ShaderTagRegistry::GetName(found->second);
    int32_t queue = fallback;
    if (!ParseShaderQueue(text.c_str(), queue))
    {
        ErrorString(Format("Shader %s uses undefined Queue: '%s'", objectName != nullptr ? objectName : "Unknown", text.c_str()).c_str());
        return fallback;
    }
    return queue;
}
} // namespace

ShaderLabPass::~ShaderLabPass()
{
    for (ShaderLabProgram*& program : state.programs)
        ReleaseStage(program);
    if (state.renderState != nullptr)
        if (IShaderPassStates* states = GetShaderPassStates())
            states->DestroyRenderState(state.renderState);
}

void ShaderLabPass::Release()
{
    if (--m_RefCount == 0)
        VX_DELETE(this, kMemShader);
}

ShaderLabSubShader::~ShaderLabSubShader()
{
    for (ShaderLabPass* pass : passes)
        pass->Release();
}

void ShaderLabSubShader::RebuildLightModeTable()
{
    lightModeTable.clear();
    ShaderTag largest = 0;
    auto valueOf = [](const ShaderLabPass& pass) {
        const ShaderTag value = TagValue(pass.tags, kShaderTagLightMode);
        return pass.tags.count(kShaderTagLightMode) != 0 ? value : gLightModeTags[kLightModeSRPDefaultUnlit];
    };
    for (const ShaderLabPass* pass : passes)
        largest = std::max(largest, valueOf(*pass));
    if (largest <= 0)
        return;
    lightModeTable.resize_filled(size_t(largest), int16_t(-1));
    for (size_t i = passes.size(); i-- > 0;)
    {
        const ShaderTag value = valueOf(*passes[i]);
        if (value > 0)
            lightModeTable[size_t(value - 1)] = int16_t(i);
    }
}

int32_t ShaderLabSubShader::FindLightModePass(ShaderTag value) const
{
    return value > 0 && size_t(value) <= lightModeTable.size() ? lightModeTable[size_t(value - 1)] : -1;
}

ShaderLabShader::~ShaderLabShader()
{
    if (defaultProperties != nullptr)
        defaultProperties->Release();
    for (ShaderLabSubShader* sub : subShaders)
        VX_DELETE(sub, kMemShader);
    for (ShaderLabSubShader* sub : removedSubShaders)
        VX_DELETE(sub, kMemShader);
}

int ShaderLabShader::FindSubShaderWithTag(ShaderTag tag, ShaderTag value) const
{
    for (size_t i = 0; i < subShaders.size(); ++i)
        if (TagIs(subShaders[i]->tags, tag, value))
            return int(i);
    return -1;
}

ShaderTag ShaderLabShader::FindTagValue(ShaderTag tag, bool activeOnly) const
{
    if (activeOnly)
        return size_t(activeSubShader) < subShaders.size() ? TagValue(subShaders[size_t(activeSubShader)]->tags, tag) : 0;
    for (const ShaderLabSubShader* sub : subShaders)
        if (sub->tags.count(tag) != 0)
            return sub->tags.at(tag);
    return 0;
}

int32_t ShaderLabShader::GetSubShaderQueue(int index) const
{
    const int32_t own = subShaders[size_t(index)]->renderQueue;
    return own != -1 ? own : renderQueue;
}

bool ParseShaderQueue(const char* text, int32_t& queue)
{
    static const struct
    {
        const char* name;
        int32_t value;
    } kQueues[] = {{"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000}};
    const core::string upper = Upper(text);
    for (const auto& q : kQueues)
    {
        const size_t length = std::strlen(q.name);
        if (upper == q.name)
        {
            queue = q.value;
            return true;
        }
        if (std::strncmp(upper.c_str(), q.name, length) == 0)
        {
            const char* rest = upper.c_str() + length;
            char* end = nullptr;
            const long offset = std::strtol(rest, &end, 10);
            if (end != rest)
            {
                queue = q.value + int32_t(offset);
                return true;
            }
        }
    }
    return false;
}

void RemoveUnsupportedSubShaders(ShaderLabShader& shader)
{
    for (size_t i = shader.subShaders.size(); i-- > 0;)
        if (!KeepSupportedPasses(*shader.subShaders[i], shader.name))
        {
            shader.removedSubShaders.push_back(shader.subShaders[i]);
            shader.subShaders.erase(shader.subShaders.begin() + i);
        }
}

ShaderLabShader* BuildShaderLabShader(const SerializedShader& source, Shader& owner)
{
    ShaderLabShader* shader = VX_NEW(ShaderLabShader, kMemShader);
    if (!source.m_FallbackName.empty() && source.m_FallbackName != source.m_Name)
        shader->fallbackName = source.m_FallbackName;
    shader->name = source.m_Name;
    shader->customEditorName = source.m_CustomEditorName;
    shader->dependencies.reserve(source.m_Dependencies.size());
    for (const SerializedShaderDependency& d : source.m_Dependencies)
        shader->dependencies.emplace_back(d.from, d.to);
    shader->defaultProperties = VX_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    BuildDefaultProperties(source, *shader->defaultProperties);

    shader->subShaders.reserve(source.m_SubShaders.size());
    for (const SerializedSubShader& sub : source.m_SubShaders)
        if (ShaderLabSubShader* built = BuildSubShader(sub, owner))
            shader->subShaders.push_back(built);
    AppendFallback(*shader, owner);

    for (const auto& [from, to] : shader->dependencies)
        if (FindShaderByName(to.c_str(), owner.GetDependenciesForLookup(), owner.IsBaked()) == nullptr)
            PrintfConsole("Shader '%s': dependency '%s' shader '%s' not found\n", shader->name.c_str(), from.c_str(), to.c_str());
    RemoveUnsupportedSubShaders(*shader);
    for (ShaderLabSubShader* sub : shader->removedSubShaders)
        VX_DELETE(sub, kMemShader);
    shader->removedSubShaders.clear();
    if (IShaderPassStates* states = GetShaderPassStates())
        for (const ShaderLabSubShader* sub : shader->subShaders)
            for (ShaderLabPass* pass : sub->passes)
                states->CollectStatePropertyIds(*pass, *shader->defaultProperties, shader->statePropertyIds);

    if (shader->subShaders.empty())
    {
        if (!source.m_DisableNoSubshadersMessage)
        {
            PrintfConsole("ERROR: Shader ");
            PrintfConsole("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
        }
        VX_DELETE(shader, kMemShader);
        return nullptr;
    }
    return shader;
}

void AnalyseShaderLabShader(ShaderLabShader& shader, const char* objectName)
{
    shader.hasLitPasses = false;
    for (ShaderLabSubShader* sub : shader.subShaders)
    {
        sub->pathMask = 0;
        sub->hasForwardAddPass = sub->forwardBaseOnlyDirectional = sub->forwardAddSupportsShadows = false;
        bool hasAlways = false;
        for (const ShaderLabPass* pass : sub->passes)
        {
            const int32_t type = GetLightModeFromTags(kLightModeAlways, pass->tags);
            sub->pathMask |= PathBit(type);
            hasAlways |= type == kLightModeAlways;
            if (type == kLightModeForwardBase && (pass->passOptions & kPassOptionOnlyDirectional) != 0)
                sub->forwardBaseOnlyDirectional = true;
            if (type == kLightModeForwardAdd)
            {
                sub->hasForwardAddPass = true;
                bool shadows = pass->tags.count(kShaderTagShadowSupport) != 0;
                for (const ShaderLabProgram* program : pass->state.programs)
                    shadows |= program != nullptr && program->HasShadowVariant();
                sub->forwardAddSupportsShadows |= shadows;
            }
        }
        sub->hasLitPasses = (sub->pathMask & 0xDu) != 0;
        if (sub->pathMask == 0 && hasAlways)
            sub->pathMask = 5;
        sub->shadowCasterPass = -1;
        for (size_t p = 0; p < sub->passes.size(); ++p)
            if (TagIs(sub->passes[p]->tags, kShaderTagLightMode, gLightModeTags[kLightModeShadowCaster]))
            {
                sub->shadowCasterPass = int32_t(p);
                break;
            }
        sub->castsShadows = !TagIs(sub->tags, kShaderTagForceNoShadowCasting, kShaderTagTrue);
        sub->renderQueue = QueueOf(sub->tags, objectName, -1);
        shader.hasLitPasses |= sub->hasLitPasses;
    }

    const int32_t limit = shader.maximumLOD != -1 ? shader.maximumLOD : s_GlobalMaximumLOD;
    auto qualifies = [&](const ShaderLabSubShader& sub) {
        if (sub.passes.empty() || sub.lod > limit)
            return false;
        auto pipeline = sub.tags.find(kShaderTagRenderPipeline);
        return pipeline == sub.tags.end() || ShaderTagRegistry::GetName(pipeline->second) == s_RenderPipelineName;
    };
    shader.activeSubShader = -1;
    for (int p = 0; p < kRenderPathCount; ++p)
        shader.bestSubShader[p] = -1;
    for (size_t i = 0; i < shader.subShaders.size(); ++i)
    {
        const ShaderLabSubShader& sub = *shader.subShaders[i];
        if (!qualifies(sub))
            continue;
        if (shader.activeSubShader == -1)
            shader.activeSubShader = int32_t(i);
        for (int p = 0; p < kRenderPathCount; ++p)
            if (shader.bestSubShader[p] == -1 && (sub.pathMask & (1u << p)) != 0)
                shader.bestSubShader[p] = int32_t(i);
    }
    for (int p = 2; p < kRenderPathCount; ++p)
        for (int q = 0; q < p; ++q)
            if (shader.bestSubShader[q] != -1 && shader.bestSubShader[q] < shader.bestSubShader[p])
            {
                shader.bestSubShader[p] = -1;
                break;
            }
    if (shader.activeSubShader == -1)
        shader.activeSubShader = 0;

    shader.renderQueue = 2000;
    shader.ignoreProjector = false;
    shader.disableBatching = 0;
    if (size_t(shader.activeSubShader) < shader.subShaders.size())
    {
        const ShaderTagMap& tags = shader.subShaders[size_t(shader.activeSubShader)]->tags;
        shader.renderQueue = QueueOf(tags, objectName, 2000);
        shader.ignoreProjector = TagIs(tags, kShaderTagIgnoreProjector, kShaderTagTrue);
    }
    const ShaderTag batching = shader.FindTagValue(kShaderTagDisableBatching, true);
    shader.disableBatching = batching == kShaderTagTrue ? 1 : batching == kShaderTagLodFading ? 2
                                                                                              : 0;
}

ShaderLabShader* GetDefaultShaderLabShader() { return s_DefaultShader; }
void SetDefaultShaderLabShader(ShaderLabShader* shader) { s_DefaultShader = shader; }
int32_t GetGlobalMaximumShaderLOD() { return s_GlobalMaximumLOD; }
void SetGlobalMaximumShaderLOD(int32_t lod) { s_GlobalMaximumLOD = lod; }
core::string& GetCurrentRenderPipelineName() { return s_RenderPipelineName; }
