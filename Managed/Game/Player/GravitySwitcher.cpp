#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Physics/Physics.h"
#include "Managed/Engine/Physics2D/Physics2D.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Player/PlayerTypes.h"

namespace Brellix::Game
{
namespace
{
void SetWorldGravity(Vector2 g)
{
    VexalEngine::Physics2D::set_gravity(g);
    VexalEngine::Physics::set_gravity(Vector3{g.x, g.y, 0.0f});
}
} // namespace

void GravitySwitcher::SetGravity(bool down)
{
    EnsureStatics<GravitySwitcher>();
    if (gravityDown == down)
        return;
    gravityDown = down;
    const Vector2 normal = DefaultGravity();
    const float sign = down ? 1.0f : -1.0f;
    SetWorldGravity(Vector2{normal.x * sign, normal.y * sign});
    if (GravityChangedHandler* listeners = gravityChanged)
        listeners->Invoke();
}

void GravitySwitcher::Toggle()
{
    SetGravity(IsFlipped());
    vexrt::String* sound = vexrt::NewStringUTF8(IsFlipped() ? kGravityFlippedSound : kGravityNormalSound);
    if (!VexalEngine::Object::op_Implicit(GameAudio::Instance))
        vexrt::RaiseNullReference();
    GameAudio::Instance->PlaySound(sound);
}

void GravitySwitcher::ResetWorldGravity() { SetWorldGravity(DefaultGravity()); }

Vector2 GravitySwitcher::CurrentGravity() { return VexalEngine::Physics2D::get_gravity(); }
} // namespace Brellix::Game
