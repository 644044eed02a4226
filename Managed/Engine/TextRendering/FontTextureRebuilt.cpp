// Tells scripts that a dynamic font's glyph texture was rebuilt, through the managed font's
// entry point found by name; fonts no script has seen have nobody to tell.
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/TextRenderingServices.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
void TellScriptsFontTextureRebuilt(TextRendering::Font& font)
{
    if (GetMonoManagerPtr() == nullptr)
        return;
    if (ScriptingObjectPtr wrapper = ScriptingGCHandleResolve(font.GetScriptingObjectRecord()))
        TextRenderingModuleInvokers::Font_InvokeTextureRebuilt_Internal(wrapper);
}

RuntimeInitCleanupNode s_FontTextureRebuiltNode;
void InstallFontTextureRebuilt(void*) { TextRendering::gFontTextureRebuilt.Install(&TellScriptsFontTextureRebuilt); }
void RemoveFontTextureRebuilt(void*) { TextRendering::gFontTextureRebuilt.Uninstall(&TellScriptsFontTextureRebuilt); }
REGISTER_RUNTIME_INIT_CLEANUP(s_FontTextureRebuiltNode, &InstallFontTextureRebuilt, &RemoveFontTextureRebuilt, 0, nullptr);
} // namespace
