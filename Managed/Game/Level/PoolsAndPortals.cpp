#include <cmath>
#include "Host/ManagedRuntime/DelegateOfType.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Physics/Physics.h"
#include "Managed/Engine/Quaternion.h"
#include "Managed/Engine/YieldInstructions.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Level/LevelTypes.h"
#include "Managed/Game/Player/PlayerTypes.h"

namespace Brellix::Game
{
using VexalEngine::Object;
using VexalEngine::Quaternion;
using VexalEngine::RigidbodyType2D;

void PoolMember::Initialise(GameObject* object, Transform* transform, Vector3 scale)
{
    pooledObject = object;
    pooledTransform = transform;
    originalScale = scale;
}

void PoolMember::OnDisable()
{
    if (onDisabled)
        onDisabled->Invoke();
}

void ObjectPool::Start()
{
    EnsureStatics<ObjectPool>();
    if (pools->Contains(this))
        return;
    poolTransform = TransformOf(this);
    poolObject = GameObjectOf(this);
    pools->Add(this);
    Grow(growthStep);
}

ObjectPool* ObjectPool::CreatePool(GameObject* prefab)
{
    EnsureStatics<ObjectPool>();
    auto* object = vexrt::New<GameObject>();
    object->CtorNamed(vexrt::String::Concat(poolNamePrefix, NotNull(prefab)->get_name()));
    object->SetActive(true);
    ObjectPool* pool = object->AddComponent<ObjectPool>();
    pool->prefab = prefab;
    pool->poolTransform = object->get_transform();
    pool->poolObject = object;
    pools->Add(pool);
    pool->Grow(growthStep);
    return pool;
}

void ObjectPool::Grow(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        auto* clone = static_cast<GameObject*>(Object::Instantiate(prefab, poolTransform, false));
        PoolMember* member = clone->AddComponent<PoolMember>();
        Transform* transform = clone->get_transform();
        member->Initialise(clone, transform, transform->get_localScale());
        clone->SetActive(false);
        if (VexalEngine::Application::get_isPlaying())
        {
            auto* back = vexrt::New<PoolReturn>();
            back->pool = this;
            back->member = member;
            member->onDisabled = static_cast<PoolCallback*>(vexrt::Delegate::Combine(member->onDisabled, vexrt::BindDelegateOf<PoolCallback, &PoolReturn::Run>(back)));
        }
        members->Add(member);
    }
}

PoolMember* ObjectPool::GetFree()
{
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int32_t i = 0; i < members->get_Count(); ++i)
        {
            vexrt::Ref<PoolMember> member = members->get_Item(i);
            if (Object::op_Implicit(member) && !member->pooledObject->get_activeSelf())
                return member;
        }
        if (pass == 0)
            Grow(growthStep);
    }
    return nullptr;
}

PoolMember* ObjectPool::FindMember(GameObject* object)
{
    for (int32_t i = 0; i < members->get_Count(); ++i)
        if (vexrt::Ref(members->get_Item(i))->pooledObject == object)
            return members->get_Item(i);
    return nullptr;
}

ObjectPool* ObjectPool::FindPool(GameObject* prefab)
{
    EnsureStatics<ObjectPool>();
    // Pools of a scene that was unloaded stay listed; their clones and transform are gone.
    for (int32_t i = pools->get_Count() - 1; i >= 0; --i)
        if (!Object::op_Implicit(pools->get_Item(i)))
            pools->RemoveAt(i);
    for (int32_t i = 0; i < pools->get_Count(); ++i)
        if (Object::op_Equality(vexrt::Ref(pools->get_Item(i))->prefab, prefab))
            return pools->get_Item(i);
    return CreatePool(prefab);
}

PoolMember* ObjectPool::Spawn(GameObject* prefab, Transform* parent, Vector3 position, Quaternion rotation)
{
    PoolMember* member = FindPool(prefab)->GetFree();
    auto transform = member->pooledTransform;
    transform->set_position(position);
    transform->set_rotation(rotation);
    transform->SetParent(parent, true);
    member->pooledObject->SetActive(true);
    return member;
}

void ObjectPool::Return(PoolMember* member)
{
    if (Object::op_Implicit(this) && GameObjectOf(this)->get_activeInHierarchy())
        StartCoroutine(ReturnAtEndOfFrame(member));
}

vexrt::Coroutine ObjectPool::ReturnAtEndOfFrame(PoolMember* member)
{
    co_yield vexrt::New<VexalEngine::WaitForEndOfFrame>();
    if (Object::op_Implicit(member))
    {
        member->pooledTransform->SetParent(poolTransform, true);
        member->pooledTransform->set_localScale(member->originalScale);
    }
}

void Projectile::Start()
{
    if (launchOnStart)
        Launch();
}

void Projectile::Launch()
{
    Alive(body)->set_bodyType(RigidbodyType2D::Dynamic);
    const Vector3 up = TransformOf(this)->get_up() * speed;
    body->set_velocity(Vector2{up.x, up.y});
}

void Projectile::Freeze() { Alive(body)->set_bodyType(RigidbodyType2D::Static); }

void Projectile::OnTriggerEnter2D(Collider2D* other)
{
    EnsureStatics<GameConstants>();
    if (NotNull(other)->CompareTag(GameConstants::PlayerTag))
    {
        if (!ignorePlayer)
            Divur();
    }
    else if (other->CompareTag(GameConstants::SecondTag))
        Divur();
}

void Projectile::Divur()
{
    Alive(body)->set_bodyType(RigidbodyType2D::Static);
    GameObjectOf(this)->SetActive(false);
    PoolMember* effect = ObjectPool::Spawn(divurPrefab, nullptr, Alive(divurPoint)->get_position(), divurPoint->get_rotation());
    const Vector3 size = TransformOf(this)->get_lossyScale();
    // 0.33, not a third: the effects were sized against it.
    effect->pooledTransform->set_localScale(Vector3::get_one() * (size.x + size.y + size.z) * 0.33f);
}

void Projectile::EnterPortal(Portal* entry, Portal* exit)
{
    if (!Object::op_Implicit(exit) || inPortal)
        return;
    Transform* transform = TransformOf(this);
    auto* transit = vexrt::New<ProjectileTransit>();
    transit->projectile = this;
    transit->exit = exit;
    const Vector2 v = Alive(body)->get_velocity();
    transit->velocity = Vector3{v.x, v.y, 0.0f};
    transit->scale = transform->get_localScale();
    body->set_velocity(Vector2{0.0f, 0.0f});
    inPortal = true;
    Tweening::TweenKit::MoveTo(transform, TransformOf(entry)->get_position(), portalDuration);
    Tweening::TweenKit::ScaleTo(transform, 0.0f, portalDuration)->OnComplete(Tweening::TweenCallback::Bind<&ProjectileTransit::Shrunk>(transit));
}

void ProjectileTransit::Shrunk()
{
    Tweening::TweenKit::MoveTo(TransformOf(projectile), TransformOf(exit)->get_position(), projectile->portalDuration)
        ->OnComplete(Tweening::TweenCallback::Bind<&ProjectileTransit::Crossed>(this));
}

void ProjectileTransit::Crossed()
{
    Transform* transform = TransformOf(projectile);
    Tweening::TweenKit::ScaleTo(transform, scale, projectile->portalDuration)->OnComplete(Tweening::TweenCallback::Bind<&Projectile::EndTransit>(projectile.Get()));
    Rigidbody2D* body = Alive(projectile->body);
    body->set_bodyType(RigidbodyType2D::Dynamic);
    const Vector3 facing = TransformOf(exit)->get_right();
    const Vector3 v = facing * velocity.get_magnitude();
    body->set_velocity(Vector2{v.x, v.y});
    transform->set_up(facing);
    exit->Squash(1.25f, 0.2f);
    exit->PlayParticles();
}

void Portal::Start() { cachedTransform = TransformOf(this); }

void Portal::OnTriggerEnter2D(Collider2D* other)
{
    EnsureStatics<GameConstants>();
    if (NotNull(other)->CompareTag(GameConstants::PlayerTag))
        Alive(PlayerController::Instance)->Teleport(this, exit);
    else if (other->CompareTag(GameText(kProjectileTag)))
        NotNull(other->GetComponent<Projectile>())->EnterPortal(this, exit);
}

void Portal::Squash(float scale, float duration)
{
    if (squashTween)
        static_cast<Tweening::Tween*>(squashTween)->Complete(false);
    squashTween = Tweening::TweenKit::ScaleTo(TransformOf(this), scale, duration)->SetEase(squashCurve)->Play();
}

void Portal::PlayParticles() { Alive(particles)->Play(true); }

Vector3 BallisticSolver::LaunchVelocity(Vector3 origin, Vector3 target, float angleDegrees)
{
    const Vector3 d = target - origin;
    const float h = d.y;
    Vector3 flat{d.x, 0.0f, d.z};
    const float length = flat.get_magnitude();
    const float a = angleDegrees * 0.01745329f;
    flat.y = length * std::tan(a);
    const float g = VexalEngine::Physics::get_gravity().get_magnitude();
    const float speed = std::sqrt((length + h / std::tan(a)) * g / std::sin(2.0f * a));
    return flat.get_normalized() * speed;
}
} // namespace Brellix::Game
