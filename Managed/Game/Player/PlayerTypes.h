// The player's scripts: so far the gravity switch every gravity-relative rule reads.
#pragma once
#include "Managed/Game/GameTypes.h"

namespace Brellix::Game
{

// Told after every real change of the gravity's direction.
#define VX_MEMBERS_GravityChangedHandler(F, S, M, X)
class GravityChangedHandler : public vexrt::Action<>
{
    VX_CLASS(GravityChangedHandler, vexrt::Action<>, kGameNamespace, "GravityChangedHandler", kGameImage, TypeAttr::Public | TypeAttr::Sealed)
};

// The world gravity's direction, kept across scene loads.
#define VX_MEMBERS_GravitySwitcher(F, S, M, X) \
    S(bool, gravityDown, FieldAttr::Public) \
    S(GravityChangedHandler*, gravityChanged, FieldAttr::Public) \
    M(".cctor", &GravitySwitcher::StaticCtor, MethodAttr::Private | MethodAttr::Static | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class GravitySwitcher : public MonoBehaviour
{
    VX_CLASS(GravitySwitcher, MonoBehaviour, kGameNamespace, "GravitySwitcher", kGameImage, TypeAttr::Public)
    static constexpr float kGravity = 9.81f;
    static void StaticCtor() { gravityDown = true; }
};

} // namespace Brellix::Game
