// For the tests of managed classes over the engine's own natives: the object model started, the
// natives of some classes registered from the generated list, and the engine's error lines kept.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Managed/Engine/Tests/GameObjectTestSupport.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Tests/Fixtures/InternalCallsByPrefix.h"

namespace managedtests
{
// The parameter an argument exception names.
inline std::string ParamNameOf(vexrt::Exception* exception) { return Utf8(static_cast<vexrt::ArgumentException*>(exception)->get_ParamName()); }

// The device caps' render-target count, changed for a scope.
struct ScopedRenderTargetCount
{
    int32_t saved = GetGraphicsCaps().supportedRenderTargetCount;
    explicit ScopedRenderTargetCount(int32_t count) { GetGraphicsCaps().supportedRenderTargetCount = count; }
    ~ScopedRenderTargetCount() { GetGraphicsCaps().supportedRenderTargetCount = saved; }
};

// Registers every listed internal call whose name starts with one of the prefixes ("Class::").
inline void RegisterEngineNatives(std::initializer_list<const char*> prefixes)
{
    RegisterInternalCallsStartingWith(prefixes);
}

// The object model and the real natives of the rendering classes (meshes, command buffers,
// materials, shaders, compute, textures, immediate drawing, formats, fog, culling groups, cameras,
// lights, renderers, gradients, sprites) and the object and system calls they make.
inline void StartEngineWithRenderingNatives()
{
    StartEngineForGameObjects();
    RegisterEngineNatives({"VexalEngine.Mesh::", "VexalEngine.NoAllocHelpers::", "VexalEngine.Rendering.CommandBuffer::", "VexalEngine.Object::GetName", "VexalEngine.Object::SetName",
                           "VexalEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject", "VexalEngine.SystemInfo::SupportedRenderTargetCount",
                           "VexalEngine.Material::", "VexalEngine.Shader::PropertyToID", "VexalEngine.Shader::Find", "VexalEngine.Texture::",
                           "VexalEngine.Texture2D::", "VexalEngine.Cubemap::", "VexalEngine.CubemapArray::", "VexalEngine.Texture3D::", "VexalEngine.Texture2DArray::",
                           "VexalEngine.ComputeBuffer::", "VexalEngine.ComputeShader::", "VexalEngine.GL::", "VexalEngine.RenderSettings::", "VexalEngine.CullingGroup::",
                           "VexalEngine.Experimental.Rendering.GraphicsFormatUtility::", "VexalEngine.SystemInfo::", "VexalEngine.Graphics::",
                           "VexalEngine.Camera::", "VexalEngine.Light::", "VexalEngine.Renderer::", "VexalEngine.LineRenderer::", "VexalEngine.TrailRenderer::",
                           "VexalEngine.Gradient::", "VexalEngine.AnimationCurve::", "VexalEngine.Sprite::", "VexalEngine.SpriteRenderer::", "VexalEngine.U2D."});
}

// Suites over the real natives ("...OnEngineNatives") share the process with the suites over
// fakes of the same natives: each suite's registrations are taken back when it ends.
class EngineNativeTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The engine's start-up, with the fakes it registers, happens once per process and stays:
        // begun inside the scope, its registrations would go with the first such suite.
        StartEngineForGameObjects();
        s_Natives = new vexrt::ScopedInternalCalls;
        StartEngineWithRenderingNatives();
    }
    static void TearDownTestSuite()
    {
        delete s_Natives;
        s_Natives = nullptr;
    }
    static inline vexrt::ScopedInternalCalls* s_Natives = nullptr;

    // A new engine object of the class behind a new managed wrapper.
    template <class Managed, class Native>
    static Managed* Bound()
    {
        auto* wrapper = vexrt::New<Managed>();
        Native* native = static_cast<Native*>(ProduceObjectOfClass<Native>(kMemBaseObject, CreationMode::Default));
        RegisterNewObject(native);
        Scripting::ConnectScriptingWrapperToObject(wrapper, native);
        return wrapper;
    }

    static inline std::vector<std::string> engineErrors;

    void SetUp() override
    {
        Journal().clear();
        engineErrors.clear();
        AddLogWriter(&Writer);
    }
    void TearDown() override { RemoveLogWriter(&Writer); }

private:
    static void Writer(LogType type, const char* format, va_list args)
    {
        if (type != LogType_Error && type != LogType_Warning)
            return;
        char buffer[2048];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        std::string text(buffer);
        text.erase(text.find_last_not_of('\n') + 1);
        engineErrors.push_back(text);
    }
};
} // namespace managedtests
