#pragma once
// The global manager that finds the build's shaders by their ShaderLab names, accepting the
// names older versions used for the legacy shaders. Read from the game's settings data only.
#include <map>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class ScriptMapper : public GlobalGameManager
{
    VX_DECLARE_OBJECT(ScriptMapper, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    ScriptMapper(MemLabelId label, CreationMode mode) : GlobalGameManager(label, mode) {}

    // The shader registered under the name (or under its current legacy name), or null.
    Shader* FindShader(const char* name) const;

    // A shader may be registered under one name only.
    void AddShader(Shader* shader, const core::string& name);
    const std::map<PPtr<Shader>, core::string>& GetObjectToName() const { return m_ObjectToName; }
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }

private:
    Shader* FindRegistered(const core::string& name) const;
    void RebuildNameToObject();

    bool m_PreloadShaders = false;
    std::map<PPtr<Shader>, core::string> m_ObjectToName;
    std::multimap<core::string, PPtr<Shader>> m_NameToObject;
};

ScriptMapper* GetScriptMapper();

// The current name of a legacy shader, or null when the name was never renamed.
const char* GetLegacyShaderName(const char* name);

// The lookup that parsing uses: baked shaders search their dependencies only; others ask the
// ScriptMapper and record the shader found in `dependencies`. A found shader that still needs
// parsing is parsed first.
Shader* FindShaderByName(const char* name, dynamic_array<PPtr<Shader>>& dependencies, bool baked);
