// The text rendering module: its ITextRendering over the text mesh cache, and the hooks that tie
// the cache to the player loop, scene loads, object tear-down and graphics resource rebuilds.
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/TextRendering/CachedTextMesh.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/RuntimeTypeInfo.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace TextRendering
{
namespace
{
bool s_Initialized = false;
TextRenderingModule* s_Module = nullptr;
// A text mesh shows itself through the mesh renderer beside it.
const ComponentRequirement kRequirements[] = {
    {TextMesh::GetTypeStatic(), &TypeRecords::Transform},
    {TextMesh::GetTypeStatic(), &TypeRecords::MeshRenderer},
};
const ModuleSpec kTextRenderingModuleSpec{kRequirements, sizeof(kRequirements) / sizeof(kRequirements[0])};
} // namespace

CachedTextMesh* TextRenderingModule::GetTextMesh(const UTF16String& text, Font* font, const TextMeshRequest& request)
{
    return TextRendering::GetTextMesh(text, font != nullptr ? font->GetImpl() : nullptr, request);
}
Vector2f TextRenderingModule::GetCaretPosition(CachedTextMesh& mesh, const Rectf& rect, int32_t index) { return mesh.GetCaretPosition(rect, index); }
int32_t TextRenderingModule::GetCaretIndex(CachedTextMesh& mesh, const Rectf& rect, Vector2f point) { return mesh.GetCaretIndex(rect, point); }
void TextRenderingModule::ClearTextMeshCache() { TextRendering::ClearTextMeshCache(); }
int32_t TextRenderingModule::GetIndexAtWidth(Font& font, const uint16_t* text, int32_t count, int32_t size, int32_t style, float width)
{
    FontImpl* impl = font.GetImpl();
    return impl != nullptr ? TextRendering::GetIndexAtWidth(*impl, text, count, size, style, width) : -1;
}

void RefreshFontsAndTextMeshes()
{
    dynamic_array<Object*> fonts(kMemTempAlloc);
    FindObjectsOfType(Font::GetTypeStatic(), fonts, false);
    for (Object* object : fonts)
        if (FontImpl* impl = static_cast<Font*>(object)->GetImpl())
            impl->ResetCachedTexture();
    RefreshTextMeshes();
}

void InitializeTextRenderingModule()
{
    if (s_Initialized)
        return;
    s_Initialized = true;
    s_Module = new TextRenderingModule();
    SetITextRendering(s_Module);
    GetPlayerLoopCallbacks().cleanupCachedData.Install(&PurgeTextMeshCache);
    gCleanupTextRendering.Install(&TextRendering::ClearTextMeshCache);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    if (!callbacks.levelLoaded.IsRegistered(&TextRendering::ClearTextMeshCache))
        callbacks.levelLoaded.Register(&TextRendering::ClearTextMeshCache);
    if (!callbacks.graphicsResourcesReinitialized.IsRegistered(&RefreshFontsAndTextMeshes))
        callbacks.graphicsResourcesReinitialized.Register(&RefreshFontsAndTextMeshes);
}

void CleanupTextRenderingModule()
{
    if (!s_Initialized)
        return;
    s_Initialized = false;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.graphicsResourcesReinitialized.Unregister(&RefreshFontsAndTextMeshes);
    callbacks.levelLoaded.Unregister(&TextRendering::ClearTextMeshCache);
    GetPlayerLoopCallbacks().cleanupCachedData.Uninstall(&PurgeTextMeshCache);
    gCleanupTextRendering.Uninstall(&TextRendering::ClearTextMeshCache);
    if (GetITextRendering() == s_Module)
        SetITextRendering(nullptr);
    delete s_Module;
    s_Module = nullptr;
    DestroyTextMeshCache();
}

bool IsTextRenderingModuleInitialized() { return s_Initialized; }
} // namespace TextRendering

VX_REGISTER_MODULE(TextRendering)
{
    RegisterModule(
        registry, &TextRendering::kTextRenderingModuleSpec, [] {}, &TextRendering::InitializeTextRenderingModule,
        &TextRendering::CleanupTextRenderingModule);
}
