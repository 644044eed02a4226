#include "Host/ManagedRuntime/DelegateOfType.h"
#include "Managed/Engine/YieldInstructions.h"
#include "Managed/Game/Level/LevelTypes.h"
#include "Managed/Game/Player/PlayerTypes.h"

namespace Brellix::Game
{
using VexalEngine::Object;

namespace
{
bool IsPlayer(GameObject* object)
{
    EnsureStatics<GameConstants>();
    return NotNull(object)->CompareTag(GameConstants::PlayerTag);
}
GameObject* ObjectOf(VexalEngine::Collision2D* collision) { return static_cast<GameObject*>(NotNull(collision)->get_gameObject()); }
Vector2 Flat(Vector3 v) { return Vector2{v.x, v.y}; }
} // namespace

void PlatformCarrier::Carry(GameObject* other, bool enabled, bool tell)
{
    if (!IsPlayer(other) || !enabled || carrying)
        return;
    NotNull(other)->get_transform()->SetParent(TransformOf(this), true);
    carrying = true;
    if (tell)
        OnCarried();
}

void PlatformCarrier::Release(GameObject* other, bool enabled)
{
    if (!IsPlayer(other) || !enabled)
        return;
    NotNull(other)->get_transform()->SetParent(nullptr, true);
    carrying = false;
    OnReleased();
}

void PlatformCarrier::OnCollisionEnter2D(VexalEngine::Collision2D* collision) { Carry(ObjectOf(collision), carryOnCollision, true); }
void PlatformCarrier::OnCollisionExit2D(VexalEngine::Collision2D* collision) { Release(ObjectOf(collision), carryOnCollision); }
void PlatformCarrier::OnTriggerEnter2D(Collider2D* other) { Carry(GameObjectOf(NotNull(other)), carryOnTrigger, true); }
// A player still inside after a release is taken again, without the hook.
void PlatformCarrier::OnTriggerStay2D(Collider2D* other) { Carry(GameObjectOf(NotNull(other)), carryOnTrigger, false); }
void PlatformCarrier::OnTriggerExit2D(Collider2D* other) { Release(GameObjectOf(NotNull(other)), carryOnTrigger); }

GravityChangedHandler* RopeSwing::Listener() { return vexrt::BindDelegateOf<GravityChangedHandler, &RopeSwing::OnGravityChanged>(this); }

void RopeSwing::Start()
{
    Alive(joint)->set_connectedAnchor(Flat(TransformOf(this)->get_position()));
    ropeCollider = GetComponent<Collider2D>();
    EnsureStatics<GravitySwitcher>();
    GravitySwitcher::gravityChanged = static_cast<GravityChangedHandler*>(vexrt::Delegate::Combine(GravitySwitcher::gravityChanged, Listener()));
}

void RopeSwing::OnDestroy()
{
    EnsureStatics<GravitySwitcher>();
    GravitySwitcher::gravityChanged = static_cast<GravityChangedHandler*>(vexrt::Delegate::Remove(GravitySwitcher::gravityChanged, Listener()));
}

void RopeSwing::OnGravityChanged()
{
    Transform* transform = TransformOf(this);
    const Vector3 scale = transform->get_localScale();
    transform->set_localScale(Vector3{scale.x, GravitySwitcher::IsFlipped() ? -1.0f : 1.0f, scale.z});
}

void RopeSwing::OnTriggerEnter2D(Collider2D* other)
{
    if (!IsPlayerCollider(other))
        return;
    if (Alive(joint)->get_enabled() || ropeCooldown)
        return;
    PlayerController* player = Alive(PlayerController::Instance);
    player->onRope = true;
    player->rope = this;
    player->OnRopeAttached();
    joint->set_enabled(true);
    joint->set_connectedAnchor(Vector2{0.0f, -2.0f});
    Rigidbody2D* body = NotNull(other)->GetComponent<Rigidbody2D>();
    joint->set_connectedBody(body);
    Alive(body)->set_freezeRotation(false);
}

void RopeSwing::Release()
{
    if (!Alive(joint)->get_enabled())
        return;
    Alive(PlayerController::Instance)->rope = nullptr;
    joint->set_connectedBody(nullptr);
    joint->set_connectedAnchor(Flat(TransformOf(this)->get_position()));
    joint->set_enabled(false);
    StartCoroutine(Cooldown());
}

vexrt::Coroutine RopeSwing::Cooldown()
{
    ropeCooldown = true;
    co_yield VexalEngine::WaitForSeconds::Make(0.5f);
    ropeCooldown = false;
}

void ActionEventRelay::Update()
{
    MenuActions* menu = NotNull(Alive(BindingStore::Instance)->menuActions);
    if (menu->menuAction4->get_WasPressed() && onFourthAction)
        onFourthAction->Invoke();
    if (menu->menuAction5->get_WasPressed() && onFifthAction)
        onFifthAction->Invoke();
    if (menu->backAction->get_WasPressed() && onBackAction)
        onBackAction->Invoke();
}
} // namespace Brellix::Game
