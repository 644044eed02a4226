// The device layer's plug-in configuration reserves keywords by name through this slot; the
// keyword registry below it cannot install itself there.
#include "Runtime/GfxDevice/ShaderCompilerExtPlugin.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
int32_t KeywordIndex(const char* name) { return ShaderKeywordRegistry::RegisterUserKeyword(name); }

RuntimeInitCleanupNode gShaderKeywordServiceNode;
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(
    gShaderKeywordServiceNode, [](void*) { gShaderKeywordIndex.Install(&KeywordIndex); },
    [](void*) { gShaderKeywordIndex.Uninstall(&KeywordIndex); }, 1, nullptr);
