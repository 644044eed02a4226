#include "Runtime/Graphics/Renderer/RendererBindings.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/ShaderLab/Material.h"

namespace RendererBindings
{
ScriptingObjectPtr GetMaterial(ScriptingObjectPtr self) { return Scripting::ScriptingWrapperFor(RequireNativeObject<Renderer>(self)->GetMaterial(0)); }

ScriptingObjectPtr GetSharedMaterial(ScriptingObjectPtr self)
{
    Renderer* renderer = RequireNativeObject<Renderer>(self);
    if (renderer->GetMaterialCount() == 0)
        return nullptr;
    return Scripting::ScriptingWrapperFor(PPtr<Material>(renderer->GetMaterialInstanceID(0)).Get());
}

void SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    Renderer* renderer = RequireNativeObject<Renderer>(self);
    if (renderer->GetMaterialCount() < 2)
        renderer->SetMaterialCount(1);
    Material* native = GetNativeObjectOrNull<Material>(material);
    renderer->SetMaterialInstanceID(native != nullptr ? native->GetInstanceID() : 0, 0);
}

void set_enabled(ScriptingObjectPtr self, ScriptingBool enabled) { RequireNativeObject<Renderer>(self)->SetEnabled(ScriptingBoolToBool(enabled)); }
int32_t get_sortingLayerID(ScriptingObjectPtr self) { return int32_t(RequireNativeObject<Renderer>(self)->GetSortingLayerID()); }
int32_t get_sortingOrder(ScriptingObjectPtr self) { return RequireNativeObject<Renderer>(self)->GetSortingOrder(); }
void set_sortingOrder(ScriptingObjectPtr self, int32_t order) { RequireNativeObject<Renderer>(self)->SetSortingOrder(int16_t(uint16_t(uint32_t(order)))); }
} // namespace RendererBindings
