#pragma once
// The runtime form of a shader that rendering walks for every draw: sub-shaders holding
// reference-counted passes, each pass its state and up to six stage programs. Built from a
// shader's stored description, dropping on the way what the device cannot run.
#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Shaders/ShaderLab/ConstantBufferLayout.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/TestHook.h"

class GrabPassList;
class Shader;
class ShaderLabPass;
class ShaderLabProgram;
class ShaderLabSubProgram;
class ShaderPropertySheet;
struct RenderStateOverride;
struct SerializedShader;
struct SerializedShaderState;
struct ShaderStateContext;

typedef std::map<ShaderTag, ShaderTag> ShaderTagMap;

// What building a shader needs of pass application: each pass's render state and whether the
// device can run the pass. Without it (before pass application starts) every pass runs and no
// state reads a property.
class IShaderPassStates
{
public:
    virtual ~IShaderPassStates() = default;
    virtual void* CreateRenderState(const SerializedShaderState& state, ShaderLabPass& pass) = 0;
    virtual void DestroyRenderState(void* renderState) = 0;
    virtual bool IsPassSupported(const ShaderLabPass& pass, const char* shaderName) = 0;
    // Appends the property name ids the pass's render state reads (once each); `defaults` is
    // the shader's default sheet.
    virtual void CollectStatePropertyIds(ShaderLabPass& pass, const ShaderPropertySheet& defaults, dynamic_array<int32_t>& ids) = 0;
};
IShaderPassStates* GetShaderPassStates();
// Tests' stand-in for it.
extern TestHook<IShaderPassStates> gShaderPassStatesHook;

inline constexpr int kShaderStageCount = 6;
inline constexpr int kRenderPathCount = 6;

struct ShaderLabPassState
{
    void* renderState = nullptr; // pass application's
    ShaderLabProgram* programs[kShaderStageCount] = {};
    bool missingProgram = false;
};

enum ShaderLabPassKind : int32_t
{
    kShaderLabPassNormal = 0,
    kShaderLabPassUse = 1,
    kShaderLabPassGrab = 2,
};

enum ShaderLabPassOptions : uint32_t
{
    kPassOptionSoftVegetation = 1,
    kPassOptionOnlyDirectional = 2,
};

class alignas(64) ShaderLabPass
{
public:
    explicit ShaderLabPass(int32_t kind) : kind(kind) {}
    // Plain count: passes are made, shared and released on the main thread.
    void AddRef() { ++m_RefCount; }
    void Release();
    int32_t GetRefCount() const { return m_RefCount; }

    // Applies the pass for one draw: the vertex variant's channel mask, or 0xFFFFFFFF when
    // nothing was applied. `outPrograms` (six, or null) receives the chosen variants. A grab
    // pass uses the texture prepared in `grabList` when one is given, else grabs now.
    uint32_t ApplyPass(uint32_t stateKey, const ShaderPropertySheet* materialSheet, ShaderStateContext& context, Shader* shader, int32_t passIndex,
                       GrabPassList* grabList, ShaderLabSubProgram** outPrograms, const RenderStateOverride* stateOverride);

    ShaderLabPassState state;
    core::string name{kMemString};
    int32_t kind;
    ShaderTagMap tags;
    int32_t grabTextureName = -1;
    SortedIntVector programPropertyIds;
    bool hasInstancingVariant = false;
    bool hasProceduralInstancingVariant = false;
    int32_t passType = kLightModeAlways;
    uint32_t passOptions = 0;

    // Only through Release.
    ~ShaderLabPass();

private:
    int32_t m_RefCount = 1;
};

struct ShaderLabSubShader
{
    SubShaderBatchLayout batch;
    dynamic_array<ShaderLabPass*> passes{kMemShader};
    dynamic_array<int16_t> lightModeTable{kMemShader};
    int32_t passCount = 0;
    ShaderTagMap tags;
    int32_t lod = 0;
    uint32_t pathMask = 0;
    bool hasForwardAddPass = false;
    bool forwardBaseOnlyDirectional = false;
    bool forwardAddSupportsShadows = false;
    bool hasLitPasses = false;
    bool castsShadows = true;
    bool fallbackCopy = false;
    int32_t shadowCasterPass = -1;
    int32_t renderQueue = -1;

    ShaderLabSubShader() = default;
    ShaderLabSubShader(const ShaderLabSubShader&) = delete;
    ~ShaderLabSubShader();
    // Entry id-1 = the first pass whose LIGHTMODE value has tag id `id`.
    void RebuildLightModeTable();
    // The pass of a light mode's tag id, -1 when none.
    int32_t FindLightModePass(ShaderTag value) const;
};

struct ShaderLabShader
{
    std::vector<ShaderLabSubShader*> subShaders;
    std::vector<ShaderLabSubShader*> removedSubShaders;
    int32_t bestSubShader[kRenderPathCount] = {-1, -1, -1, -1, -1, -1};
    int32_t activeSubShader = 0;
    int32_t renderQueue = 2000;
    int32_t maximumLOD = -1;
    bool ignoreProjector = false;
    uint8_t disableBatching = 0;
    bool hasLitPasses = false;
    ShaderPropertySheet* defaultProperties = nullptr;
    dynamic_array<int32_t> statePropertyIds{kMemShader};
    core::string name{kMemString};
    core::string customEditorName{kMemString};
    core::string fallbackName{kMemString};
    std::vector<std::pair<core::string, core::string>> dependencies;

    ShaderLabShader() = default;
    ShaderLabShader(const ShaderLabShader&) = delete;
    ~ShaderLabShader();

    const std::vector<ShaderLabSubShader*>& GetSubShaderList() const { return subShaders; }
    ShaderLabPass* GetPass(int subShader, int pass) const { return subShaders[size_t(subShader)]->passes[size_t(pass)]; }
    // The first sub-shader whose tag `tag` has `value`, -1 when none.
    int FindSubShaderWithTag(ShaderTag tag, ShaderTag value) const;
    // The tag's value in the active sub-shader, or in the first that has it; 0 when none.
    ShaderTag FindTagValue(ShaderTag tag, bool activeOnly) const;
    int32_t GetSubShaderQueue(int index) const;
};

// Builds the runtime form of `owner` (its programs, dependencies and baked flag); null when no
// sub-shader is left.
ShaderLabShader* BuildShaderLabShader(const SerializedShader& source, Shader& owner);
// Active sub-shader, best sub-shader per rendering path, queue and flags. `objectName` names
// the shader in the undefined-queue error (null: "Unknown").
void AnalyseShaderLabShader(ShaderLabShader& shader, const char* objectName);
// Takes out the sub-shaders whose passes the device cannot run (they wait in the removed list).
void RemoveUnsupportedSubShaders(ShaderLabShader& shader);
// "Geometry+1" and the like; false when no queue name matches.
bool ParseShaderQueue(const char* text, int32_t& queue);

// The error shader's runtime form, shared by every shader without a usable one of its own.
ShaderLabShader* GetDefaultShaderLabShader();
void SetDefaultShaderLabShader(ShaderLabShader* shader);
// The limit sub-shader LODs are held to (initially no limit).
int32_t GetGlobalMaximumShaderLOD();
void SetGlobalMaximumShaderLOD(int32_t lod);
// Sub-shaders tagged RenderPipeline qualify only under this name; empty here.
core::string& GetCurrentRenderPipelineName();
