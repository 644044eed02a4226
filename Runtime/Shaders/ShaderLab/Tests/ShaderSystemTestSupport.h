#pragma once
// Shaders with real passes for the pass-application and material tests: each pass has a vertex
// and a fragment program whose variants the recording device (standing for Metal) can make,
// or fails to make when a variant carries code.
#include <optional>
#include <vector>
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/SerializedShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabProgram.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderLabTestSupport.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

class ShaderSystemTest : public ShaderNamesTest
{
protected:
    // Metal programs without code are the ones the device can make.
    static constexpr int32_t kMakeable = 23;

    void SetUp() override
    {
        ShaderNamesTest::SetUp();
        StartObjectModel();
        // The nodes' services stop with the case: the next case starts from none of them.
        startUpNodes.emplace();
        device.SetRenderer(kGfxRendererMetal);
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
    }
    // For fixtures that must not start the engine's nodes (the services they install would
    // stay for the other tests of the executable): of those services only the freeing of the
    // sub-programs devices are handed is needed, or every variant made would leak.
    void SetUpWithoutStartUpNodes()
    {
        ShaderNamesTest::SetUp();
        subProgramFreeing.emplace(gDestroyShaderSubProgram, [](void* sub) { VX_DELETE(static_cast<ShaderLabSubProgram*>(sub), kMemShader); });
        device.SetRenderer(kGfxRendererMetal);
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
    }
    void TearDown() override
    {
        DestroyMade();
        ProcessPendingShaderResets();
        // The dynamic VBO came from the mesh side the nodes installed.
        device.ReleaseDynamicVBO();
        startUpNodes.reset();
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        ShaderNamesTest::TearDown();
    }

    void DestroyMade()
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
        {
            (*it)->CleanupBeforeDestroy();
            DeleteObjectInternal(*it);
        }
        made.clear();
    }
    Shader* NewShader(const char* name)
    {
        Shader* s = static_cast<Shader*>(Object::Produce(Shader::GetTypeStatic(), Shader::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
        s->GetParsedForm()->m_Name = name;
        made.push_back(s);
        return s;
    }
    static void AddVariant(SerializedPass& pass, int stage, const char* keywords, bool fails = false)
    {
        SerializedSubProgram& record = pass.m_Programs[stage].m_SubPrograms.emplace_back();
        record.m_GpuProgramType = kMakeable;
        ShaderKeywordSet::SetFromString(core::string(keywords), record.m_KeywordSet);
        if (fails)
            record.m_Code.resize_filled(4, uint8_t('x'));
        pass.m_ProgramMask |= 1u << stage;
    }
    // A pass with a vertex and a fragment program of one keyword-less variant each.
    static SerializedPass& AddPass(Shader* s, const char* name, int subShader = 0)
    {
        auto& subs = s->GetParsedForm()->m_SubShaders;
        while (subs.size() <= size_t(subShader))
            subs.emplace_back();
        SerializedPass& pass = subs[size_t(subShader)].m_Passes.emplace_back();
        pass.m_State.m_Name = name;
        pass.m_State.stencilOp.comp = SerializedShaderFloatValue(8.0f);
        pass.m_State.stencilOpFront.comp = SerializedShaderFloatValue(8.0f);
        pass.m_State.stencilOpBack.comp = SerializedShaderFloatValue(8.0f);
        pass.m_State.stencilReadMask = pass.m_State.stencilWriteMask = SerializedShaderFloatValue(255.0f);
        pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
        pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
        pass.m_State.culling = SerializedShaderFloatValue(2.0f);
        pass.m_State.zClip = SerializedShaderFloatValue(1.0f);
        AddVariant(pass, 1, "");
        AddVariant(pass, 2, "");
        return pass;
    }
    static void AddProperty(Shader* s, const char* name, int32_t type, float x, float y = 0, float z = 0, float w = 0)
    {
        SerializedProperty& p = s->GetParsedForm()->m_PropInfo.m_Props.emplace_back();
        p.m_Name = name;
        p.m_Type = type;
        p.m_DefValue[0] = x, p.m_DefValue[1] = y, p.m_DefValue[2] = z, p.m_DefValue[3] = w;
    }
    static void Bind(SerializedShaderFloatValue& value, const char* property)
    {
        value.val = 0;
        value.name = ResolveFastPropertyName(property);
    }
    static void Parse(Shader* s)
    {
        s->Parse();
        s->AnalyseRuntimeShader();
    }
    static ShaderKeywordSet Set(const char* names)
    {
        ShaderKeywordSet set;
        ShaderKeywordSet::SetFromString(core::string(names), set);
        return set;
    }

    std::optional<ScopedRuntimeInitializations> startUpNodes;
    // Declared before the device, which may free sub-programs when it goes.
    std::optional<ScopedSlotInstall<void(void*)>> subProgramFreeing;
    RecordingGfxDevice device;
    std::vector<Object*> made;
};
