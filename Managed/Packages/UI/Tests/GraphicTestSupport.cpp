#include "Managed/Packages/UI/Tests/GraphicTestSupport.h"
#include <mutex>
#include "Managed/Engine/Tests/EngineNativeTestSupport.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace uitests
{
void GraphicSceneTest::SetUpTestSuite()
{
    UIFrameTest::SetUpTestSuite();
    static std::once_flag once;
    std::call_once(once, [] {
        // Canvases and their renderers are engine classes of the UI module.
        LoadModuleImages({"VexalEngine.UIModule.dll", "VexalEngine.TextRenderingModule.dll"});
        managedtests::RegisterEngineNatives({"VexalEngine.Canvas::", "VexalEngine.CanvasGroup::", "VexalEngine.CanvasRenderer::", "VexalEngine.RectTransformUtility::",
                                             "VexalEngine.Mesh::", "VexalEngine.NoAllocHelpers::", "VexalEngine.Material::", "VexalEngine.Shader::",
                                             "VexalEngine.Texture::", "VexalEngine.Texture2D::", "VexalEngine.Object::SetName", "VexalEngine.Object::Destroy",
                                             "VexalEngine.Object::get_hideFlags", "VexalEngine.Object::set_hideFlags", "VexalEngine.Font::", "VexalEngine.TextGenerator::"});
    });
}

void GraphicSceneTest::LoadModuleImages(std::initializer_list<const char*> images)
{
    MonoManager& manager = GetMonoManager();
    for (const char* image : images)
    {
        manager.GetAssemblyNames().push_back(core::string(image));
        manager.GetAssemblyTypes().push_back(2);
    }
    manager.LoadAssemblies();
    manager.RebuildClassTables();
}

void GraphicSceneTest::SetUp()
{
    UIFrameTest::SetUp();
    root = MakeRect("Canvas", nullptr, {400, 300});
    canvas = AddTo<Canvas>(root);
}

RectTransform* GraphicSceneTest::MakeDrawable(const char* name, RectTransform* parent, Vector2 size)
{
    RectTransform* rect = MakeRect(name, parent ? parent : root, size);
    AddTo<CanvasRenderer>(rect);
    return rect;
}

VexalEngine::Material* GraphicSceneTest::MakeStencilMaterial(const char* name)
{
    auto* material = vexrt::New<VexalEngine::Material>();
    auto* native = static_cast<::Material*>(ProduceObjectOfClass<::Material>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(native);
    Scripting::ConnectScriptingWrapperToObject(material, native);
    material->set_name(vexrt::NewStringUTF8(name));
    for (const char* property : {"_Stencil", "_StencilOp", "_StencilComp", "_StencilReadMask", "_StencilWriteMask", "_ColorMask"})
        material->SetInt(vexrt::NewStringUTF8(property), 0);
    return material;
}

::UI::CanvasRenderer& GraphicSceneTest::NativeRenderer(CanvasRenderer* renderer) { return *static_cast<::UI::CanvasRenderer*>(renderer->m_CachedPtr); }

std::vector<std::pair<float, float>> GraphicSceneTest::MeshPositions()
{
    std::vector<std::pair<float, float>> positions;
    auto* vertices = ui::Graphic::get_workerMesh()->get_vertices();
    for (uint32_t i = 0; vertices && i < vertices->Length(); ++i)
        positions.emplace_back(vertices->Elements()[i].x, vertices->Elements()[i].y);
    return positions;
}
} // namespace uitests
