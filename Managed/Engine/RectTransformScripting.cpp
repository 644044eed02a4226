#include "Managed/Engine/RectTransformScripting.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/RectTransform.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderer.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace VexalEngine
{
namespace
{
class ManagedRectTransformScripting final : public IRectTransformScripting
{
public:
    void SendReapplyDrivenProperties(::Object& rect) override
    {
        auto* managed = AsManaged<RectTransform>(static_cast<vexrt::Object*>(FromScripting(Scripting::ScriptingWrapperFor(&rect))));
        if (!managed)
            return;
        // A listener's failure is logged; the engine goes on.
        try
        {
            RectTransform::SendReapplyDrivenProperties(managed);
        }
        catch (const vexrt::ManagedException& e)
        {
            Debug::LogException(e.Get());
        }
    }
    bool QuerySpriteRenderer(::GameObject& go, bool& hasSprite, Vector2f& sizeInUnits, Vector3f& boundsCenter, Vector3f& boundsExtents) override
    {
        return QuerySpriteRendererForRectTransform(go, hasSprite, sizeInUnits, boundsCenter, boundsExtents);
    }
};
} // namespace

IRectTransformScripting& GetRectTransformScripting()
{
    static ManagedRectTransformScripting scripting;
    return scripting;
}
} // namespace VexalEngine

namespace
{
RuntimeInitCleanupNode s_RectTransformScriptingNode;
void InstallRectScripting(void*) { gRectTransformScripting.Install(&VexalEngine::GetRectTransformScripting()); }
void RemoveRectScripting(void*) { gRectTransformScripting.Uninstall(&VexalEngine::GetRectTransformScripting()); }
REGISTER_RUNTIME_INIT_CLEANUP(s_RectTransformScriptingNode, &InstallRectScripting, &RemoveRectScripting, 0, nullptr);
} // namespace
