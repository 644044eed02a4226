#pragma once
// A shader's description as stored: its properties, sub-shaders and passes, fallback and
// dependency names. The Shader asset holds one until parsing turns it into runtime objects.
#include <cstdint>
#include <map>
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Shaders/ShaderLab/SerializedShaderState.h"
#include "Runtime/Shaders/ShaderLab/SerializedSubProgram.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

struct SerializedTextureProperty
{
    core::string m_DefaultName{kMemString};
    int32_t m_TexDim = 1;
    DECLARE_SERIALIZE(SerializedTextureProperty)
};

enum SerializedPropertyType : int32_t
{
    kSerializedPropertyColor = 0,
    kSerializedPropertyVector = 1,
    kSerializedPropertyFloat = 2,
    kSerializedPropertyRange = 3,
    kSerializedPropertyTexture = 4,
};

struct SerializedProperty
{
    core::string m_Name{kMemString};
    core::string m_Description{kMemString};
    dynamic_array<core::string> m_Attributes{kMemShader};
    int32_t m_Type = 0;
    uint32_t m_Flags = 0;
    float m_DefValue[4] = {0, 0, 0, 0};
    SerializedTextureProperty m_DefTexture;
    DECLARE_SERIALIZE(SerializedProperty)
};

struct SerializedProperties
{
    dynamic_array<SerializedProperty> m_Props{kMemShader};
    DECLARE_SERIALIZE(SerializedProperties)
};

enum SerializedPassType : int32_t
{
    kSerializedPassNormal = 0,
    kSerializedPassUse = 1,
    kSerializedPassGrab = 2,
};

// Program slots of a pass; slot 0 is never stored.
inline constexpr int kSerializedProgramSlotCount = 6;

struct SerializedPass
{
    int32_t m_Type = kSerializedPassNormal;
    SerializedShaderState m_State;
    uint32_t m_ProgramMask = 0;
    SerializedProgram m_Programs[kSerializedProgramSlotCount];
    bool m_HasInstancingVariant = false;
    bool m_HasProceduralInstancingVariant = false;
    core::string m_UseName{kMemString};
    core::string m_Name{kMemString};
    core::string m_TextureName{kMemString};
    SerializedTagMap m_Tags;
    // Every parameter and keyword name of the pass's programs, with the index stored for it.
    std::map<core::string, int32_t> m_NameIndices;

    // Before a write: numbers the names in first-use order into every record and keyword list.
    void AssignNameIndices();
    // After a read: gives records their names back and turns keyword lists into keyword sets
    // of this process; indices the table lacks are skipped.
    void ResolveNameIndices();
    DECLARE_SERIALIZE(SerializedPass)
};

struct SerializedSubShader
{
    dynamic_array<SerializedPass> m_Passes{kMemShader};
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    DECLARE_SERIALIZE(SerializedSubShader)
};

struct SerializedShaderDependency
{
    core::string from{kMemString};
    core::string to{kMemString};
    DECLARE_SERIALIZE(SerializedShaderDependency)
};

struct SerializedShader
{
    SerializedProperties m_PropInfo;
    dynamic_array<SerializedSubShader> m_SubShaders{kMemShader};
    core::string m_Name{kMemString};
    core::string m_CustomEditorName{kMemString};
    core::string m_FallbackName{kMemString};
    dynamic_array<SerializedShaderDependency> m_Dependencies{kMemShader};
    bool m_DisableNoSubshadersMessage = false;
    DECLARE_SERIALIZE(SerializedShader)
};
