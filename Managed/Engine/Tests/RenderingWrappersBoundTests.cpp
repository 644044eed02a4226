// The rendering classes' wrappers are all bound: every internal call their managed side makes
// has a native in the registered list, none is left to raise MissingMethodException.
#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <string>
#include "Managed/Engine/UnboundInternalCalls.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace
{
// The rendering classes, as "Namespace.Class::".
const char* const kRenderingClasses[] = {
    "VexalEngine.Camera::",
    "VexalEngine.Light::",
    "VexalEngine.Renderer::",
    "VexalEngine.LineRenderer::",
    "VexalEngine.TrailRenderer::",
    "VexalEngine.Sprite::",
    "VexalEngine.SpriteRenderer::",
    "VexalEngine.U2D.SpriteAtlas::",
    "VexalEngine.U2D.SpriteAtlasManager::",
    "VexalEngine.Gradient::",
    "VexalEngine.GUILayer::",
    "VexalEngine.Experimental.Rendering.BuiltinRuntimeReflectionSystem::",
    "VexalEngine.Mesh::",
    "VexalEngine.Material::",
    "VexalEngine.MaterialPropertyBlock::",
    "VexalEngine.Shader::",
    "VexalEngine.ComputeShader::",
    "VexalEngine.ComputeBuffer::",
    "VexalEngine.Rendering.CommandBuffer::",
    "VexalEngine.CullingGroup::",
    "VexalEngine.Texture::",
    "VexalEngine.Texture2D::",
    "VexalEngine.Cubemap::",
    "VexalEngine.Texture3D::",
    "VexalEngine.Texture2DArray::",
    "VexalEngine.CubemapArray::",
    "VexalEngine.RenderTexture::",
    "VexalEngine.Graphics::",
    "VexalEngine.GL::",
    "VexalEngine.Gizmos::",
    "VexalEngine.QualitySettings::",
    "VexalEngine.RenderSettings::",
    "VexalEngine.Experimental.Rendering.GraphicsFormatUtility::",
    "VexalEngine.Experimental.Rendering.ScriptableRuntimeReflectionSystemSettings::",
};

bool IsRenderingCall(const char* signature)
{
    for (const char* prefix : kRenderingClasses)
        if (std::strncmp(signature, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

// "Namespace.Class::Method(Params)" without its parameters: the name the list registers.
std::string NameOf(const char* signature) { return std::string(signature, std::strcspn(signature, "(")); }

TEST(RenderingWrappersBound, EveryWrapperOfTheRenderingClassesFindsItsNative)
{
    std::set<std::string> registered;
    for (size_t i = 0; i < GetInternalCallCount(); ++i)
        registered.insert(GetInternalCallEntries()[i].name);

    int declared = 0;
    std::set<std::string> classesWithWrappers;
    for (const ManagedInternalCallDeclaration* d = GetManagedInternalCallDeclarations(); d; d = d->next)
        if (IsRenderingCall(d->signature))
        {
            ++declared;
            EXPECT_EQ(registered.count(NameOf(d->signature)), 1u) << d->signature;
            classesWithWrappers.insert(std::string(d->signature, std::strstr(d->signature, "::") + 2));
        }
    // A listed class without a managed side would pass unseen.
    for (const char* prefix : kRenderingClasses)
        EXPECT_EQ(classesWithWrappers.count(prefix), 1u) << "no wrapper declared by " << prefix;
    for (const UnboundManagedInternalCall* u = GetUnboundManagedInternalCalls(); u; u = u->next)
        EXPECT_FALSE(IsRenderingCall(u->signature)) << "still unbound: " << u->signature;
    // The walk really saw the classes' wrappers (Material alone declares twenty).
    EXPECT_GE(declared, 100);
}

VX_UNBOUND_MANAGED_ICALL(Waiting_Call, "VexalEngine.Waiting::Call()", void (*)());

TEST(RenderingWrappersBound, AnUnboundWrapperIsListedSoTheWalkCanSeeIt)
{
    bool listed = false;
    for (const UnboundManagedInternalCall* u = GetUnboundManagedInternalCalls(); u; u = u->next)
        listed |= u == &Waiting_Call_Unbound && std::strcmp(u->signature, "VexalEngine.Waiting::Call()") == 0;
    EXPECT_TRUE(listed);
}
} // namespace
