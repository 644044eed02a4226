// The late binding of sprite atlases: the engine asks listeners for an atlas by tag, they hand
// one back through the registration delegate, and every registered atlas is announced.
#pragma once
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace VexalEngine::U2D
{
class SpriteAtlas;
} // namespace VexalEngine::U2D

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(SpriteAtlas_CanBindTo, "VexalEngine.U2D.SpriteAtlas::CanBindTo(VexalEngine.Sprite)", ScriptingBool (*)(ScriptingObjectPtr, ScriptingObjectPtr));
VX_MANAGED_ICALL(SpriteAtlasManager_Register, "VexalEngine.U2D.SpriteAtlasManager::Register(VexalEngine.U2D.SpriteAtlas)", void (*)(ScriptingObjectPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine::U2D
{
#define VX_MEMBERS_SpriteAtlas(F, S, M, X) M("CanBindTo", &SpriteAtlas::CanBindTo, MethodAttr::Public)
class SpriteAtlas : public Object
{
    VX_CLASS(SpriteAtlas, Object, "VexalEngine.U2D", "SpriteAtlas", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    // Whether the atlas holds render data for the sprite.
    bool CanBindTo(Object* sprite) { return icalls::SpriteAtlas_CanBindTo(this, ToScripting(sprite)) != 0; }
};

using AtlasRegistration = vexrt::Action<SpriteAtlas*>;
using AtlasRequested = vexrt::Action<vexrt::String*, AtlasRegistration*>;

#define VX_MEMBERS_SpriteAtlasManager(F, S, M, X) \
    S(AtlasRequested*, atlasRequested, FieldAttr::Public) \
    S(AtlasRegistration*, onAtlasRegistered, FieldAttr::Private) \
    S(AtlasRegistration*, s_RegisterDelegate, FieldAttr::Private) \
    M("RequestAtlas", &SpriteAtlasManager::RequestAtlas, MethodAttr::Private) \
    M("PostRegisteredAtlas", &SpriteAtlasManager::PostRegisteredAtlas, MethodAttr::Private) \
    M("Register", &SpriteAtlasManager::Register, MethodAttr::Private) \
    M("add_onAtlasRegistered", &SpriteAtlasManager::add_onAtlasRegistered, MethodAttr::Public | MethodAttr::SpecialName) \
    M("remove_onAtlasRegistered", &SpriteAtlasManager::remove_onAtlasRegistered, MethodAttr::Public | MethodAttr::SpecialName)
class SpriteAtlasManager : public vexrt::Object
{
    VX_CLASS(SpriteAtlasManager, vexrt::Object, "VexalEngine.U2D", "SpriteAtlasManager", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    // False when nobody listens; otherwise the listener gets the tag and the one registration
    // delegate, made on first need.
    static bool RequestAtlas(vexrt::String* tag);
    // Tells the listeners of a registered atlas; nothing without listeners.
    static void PostRegisteredAtlas(SpriteAtlas* spriteAtlas)
    {
        if (AtlasRegistration* listeners = onAtlasRegistered)
            listeners->Invoke(spriteAtlas);
    }
    static void Register(SpriteAtlas* spriteAtlas) { icalls::SpriteAtlasManager_Register(ToScripting(spriteAtlas)); }
    static void add_onAtlasRegistered(AtlasRegistration* listener) { Publish(listener, true); }
    static void remove_onAtlasRegistered(AtlasRegistration* listener) { Publish(listener, false); }

private:
    static void Publish(AtlasRegistration* listener, bool add);
};
} // namespace VexalEngine::U2D
