#include "Runtime/ParticleSystem/Rendering/ParticleSystemRendererBindings.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSystemRenderer.h"

namespace ParticleSystemRendererBindings
{
int32_t Internal_GetMeshCount(ScriptingObjectPtr self) { return RequireNativeObject<ParticleSystemRenderer>(self)->GetMeshCount(); }
} // namespace ParticleSystemRendererBindings
