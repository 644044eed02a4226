// The game's constants, the level asset, and the small level objects: checkpoints, zones, pads,
// collectibles, launchers of projectiles, pools and portals.
#pragma once
#include "Managed/Game/Audio/AudioTypes.h"
#include "Managed/Game/Save/SaveData.h"

namespace Brellix::Game
{

// Values every level shares; the tags come from GameLiterals.h.
#define VX_MEMBERS_GameConstants(F, S, M, X) \
    S(vexrt::String*, PlayerTag, FieldAttr::Public) \
    S(vexrt::String*, SecondTag, FieldAttr::Public) \
    S(int32_t, LevelCount, FieldAttr::Public) \
    S(int32_t, FirstGroupCount, FieldAttr::Public) \
    S(int32_t, TimeDivisor, FieldAttr::Public) \
    S(int32_t, CollectBase, FieldAttr::Public) \
    S(int32_t, DeathBase, FieldAttr::Public) \
    S(int32_t, TimeBase, FieldAttr::Public) \
    S(int32_t, CollectBonus, FieldAttr::Public) \
    S(int32_t, NoDeathBonus, FieldAttr::Public) \
    S(int32_t, TimeBonus, FieldAttr::Public) \
    M(".cctor", &GameConstants::StaticCtor, MethodAttr::Private | MethodAttr::Static | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("RaycastPoint", &GameConstants::RaycastPoint, MethodAttr::Public | MethodAttr::Static)
class GameConstants : public vexrt::Object
{
    VX_CLASS(GameConstants, vexrt::Object, kGameNamespace, "GameConstants", kGameImage, TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    // Where a ray from `from` toward `to`, on `to`'s layer alone, first hits; zero when nothing is hit.
    static Vector3 RaycastPoint(Transform* from, Component* to);
    static void StaticCtor();
};

// Whether a trigger's other collider is the player's (its object's tag, compared as text).
bool IsPlayerCollider(Collider2D* other);
bool IsProjectileCollider(Collider2D* other);
// A timer counted down by the frame's time, not below zero.
float CooledDown(float timer);
// A pad's throw: the body stopped, then sent along the pad's up, or its down when it came from
// below in the pad's frame; the player launches, anything else takes an impulse.
void ThrowOffPad(Transform* pad, Collider2D* other, Rigidbody2D* body, float force);

// One level: its targets, its scene, the level after it and its save file.
class LevelProperties;
#define VX_MEMBERS_LevelProperties(F, S, M, X) \
    F(float, targetTime, FieldAttr::Public) \
    F(int32_t, deathAllowance, FieldAttr::Public) \
    F(int32_t, targetCollectables, FieldAttr::Public) \
    F(int32_t, extraIndex, FieldAttr::Public) \
    F(vexrt::String*, sceneName, FieldAttr::Public) \
    F(LevelProperties*, nextLevel, FieldAttr::Public) \
    F(LevelDataFile*, levelFile, FieldAttr::Public) \
    VX_GAME_CTOR(M, LevelProperties)
class LevelProperties : public ScriptableObject
{
    VX_CLASS(LevelProperties, ScriptableObject, kGameNamespace, "LevelProperties", kGameImage, TypeAttr::Public)
    void Ctor()
    {
        ScriptableObject::Ctor();
        extraIndex = -1;
    }
};

#define VX_MEMBERS_Checkpoint(F, S, M, X) \
    F(int32_t, index, FieldAttr::Public) \
    F(AudioSourceList*, fadeInSources, FieldAttr::Public) \
    F(AudioSourceList*, fadeOutSources, FieldAttr::Public) \
    F(AudioSourceList*, loopingSources, FieldAttr::Public) \
    F(Transform*, spawnPoint, FieldAttr::Public) \
    F(CheckpointEvent*, onReached, FieldAttr::Public) \
    F(CrossFadeEvent*, onCrossFade, FieldAttr::Public) \
    F(VexalEvent<>*, onActivated, FieldAttr::Public) \
    F(float, fadeDuration, FieldAttr::Public) \
    F(VexalEvent<>*, onRespawn, FieldAttr::Public) \
    VX_GAME_CTOR(M, Checkpoint) \
    M("OnTriggerEnter2D", &Checkpoint::OnTriggerEnter2D, MethodAttr::Private)
class Checkpoint : public MonoBehaviour
{
    VX_CLASS(Checkpoint, MonoBehaviour, kGameNamespace, "Checkpoint", kGameImage, TypeAttr::Public)
    // The player passing a checkpoint beyond the last one reached makes it the respawn point.
    void OnTriggerEnter2D(Collider2D* other);
    void Ctor()
    {
        MonoBehaviour::Ctor();
        fadeDuration = 1.0f;
    }
};

#define VX_MEMBERS_ZoneTrigger(F, S, M, X) \
    F(bool, once, FieldAttr::Public) \
    F(int32_t, value, FieldAttr::Public) \
    F(AudioSourceList*, fadeInSources, FieldAttr::Public) \
    F(AudioSourceList*, fadeOutSources, FieldAttr::Public) \
    F(float, fadeDuration, FieldAttr::Public) \
    F(IntEvent*, onEnterValue, FieldAttr::Public) \
    F(VexalEvent<>*, onEnter, FieldAttr::Public) \
    F(CrossFadeEvent*, onCrossFade, FieldAttr::Public) \
    F(Transform*, sourceRoot, FieldAttr::Public) \
    F(bool, triggered, FieldAttr::Public) \
    VX_GAME_CTOR(M, ZoneTrigger) \
    M("Start", &ZoneTrigger::Start, MethodAttr::Private) \
    M("OnTriggerEnter2D", &ZoneTrigger::OnTriggerEnter2D, MethodAttr::Private) \
    M("SaveGame", &ZoneTrigger::SaveGame, MethodAttr::Public) \
    M("LoadGame", &ZoneTrigger::LoadGame, MethodAttr::Public)
class ZoneTrigger : public MonoBehaviour
{
    VX_CLASS(ZoneTrigger, MonoBehaviour, kGameNamespace, "ZoneTrigger", kGameImage, TypeAttr::Public)
    void Start();
    void OnTriggerEnter2D(Collider2D* other);
    void SaveGame();
    void LoadGame();
    void Ctor()
    {
        MonoBehaviour::Ctor();
        fadeDuration = 1.0f;
    }
};

#define VX_MEMBERS_SpringPad(F, S, M, X) \
    F(float, force, FieldAttr::Public) \
    F(float, cooldownTime, FieldAttr::Public) \
    F(float, cooldown, FieldAttr::Public) \
    F(SpriteRenderer*, sprite, FieldAttr::Public) \
    F(Color, restColour, FieldAttr::Public) \
    F(Color, hitColour, FieldAttr::Public) \
    F(ParticleSystem*, particles, FieldAttr::Public) \
    VX_GAME_CTOR(M, SpringPad) \
    M("Start", &SpringPad::Start, MethodAttr::Private) \
    M("Update", &SpringPad::Update, MethodAttr::Private) \
    M("OnTriggerEnter2D", &SpringPad::OnTriggerEnter2D, MethodAttr::Private)
class SpringPad : public MonoBehaviour
{
    VX_CLASS(SpringPad, MonoBehaviour, kGameNamespace, "SpringPad", kGameImage, TypeAttr::Public)
    void Start();
    void Update();
    // Throws a body away from the side it came from, along the pad's up or down.
    void OnTriggerEnter2D(Collider2D* other);
    void Rest();
    void Ctor()
    {
        MonoBehaviour::Ctor();
        cooldown = 0.1f;
    }
};

#define VX_MEMBERS_DashPad(F, S, M, X) \
    F(float, power, FieldAttr::Public) \
    F(float, flightTime, FieldAttr::Public) \
    F(float, cooldownTime, FieldAttr::Public) \
    F(GameObject*, effectPrefab, FieldAttr::Public) \
    F(float, cooldown, FieldAttr::Public) \
    F(Animator*, animator, FieldAttr::Public) \
    VX_GAME_CTOR(M, DashPad) \
    M("Start", &DashPad::Start, MethodAttr::Private) \
    M("Update", &DashPad::Update, MethodAttr::Private) \
    M("OnTriggerEnter2D", &DashPad::OnTriggerEnter2D, MethodAttr::Private)
class DashPad : public MonoBehaviour
{
    VX_CLASS(DashPad, MonoBehaviour, kGameNamespace, "DashPad", kGameImage, TypeAttr::Public)
    void Start();
    void Update();
    // Fires a body along the pad's up; the player then hovers for `flightTime`.
    void OnTriggerEnter2D(Collider2D* other);
    void Ctor()
    {
        MonoBehaviour::Ctor();
        flightTime = 2.0f;
        cooldownTime = 0.2f;
    }
};

// Sets an animator trigger for one frame on a host's routine.
#define VX_MEMBERS_AnimatorTriggerPulse(F, S, M, X) \
    M("Start", &AnimatorTriggerPulse::Start, MethodAttr::Public | MethodAttr::Static)
class AnimatorTriggerPulse : public vexrt::Object
{
    VX_CLASS(AnimatorTriggerPulse, vexrt::Object, kGameNamespace, "AnimatorTriggerPulse", kGameImage, TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    static void Start(Animator* animator, vexrt::String* trigger, MonoBehaviour* host);
    static void SetTrigger(Animator* animator, vexrt::String* trigger);
    static void ResetTrigger(Animator* animator, vexrt::String* trigger);

private:
    static vexrt::Coroutine Pulse(Animator* animator, vexrt::String* trigger);
};

#define VX_MEMBERS_Collectible(F, S, M, X) \
    F(GameObject*, visual, FieldAttr::Public) \
    F(Vector2, restScale, FieldAttr::Public) \
    F(GameObject*, pulseEffect, FieldAttr::Public) \
    F(GameObject*, collectEffect, FieldAttr::Public) \
    F(AudioSource*, loopSource, FieldAttr::Public) \
    F(AudioSourceList*, fadeInSources, FieldAttr::Public) \
    F(AudioSourceList*, fadeOutSources, FieldAttr::Public) \
    F(float, fadeDuration, FieldAttr::Public) \
    F(CrossFadeEvent*, onCrossFade, FieldAttr::Public) \
    F(VexalEvent<>*, onCollected, FieldAttr::Public) \
    F(bool, collected, FieldAttr::Public) \
    VX_GAME_CTOR(M, Collectible) \
    M("OnStart", &Collectible::OnStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPulseStart", &Collectible::OnPulseStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnTriggerEnter2D", &Collectible::OnTriggerEnter2D, MethodAttr::Private)
class Collectible : public MusicReactor
{
    VX_CLASS(Collectible, MusicReactor, kGameNamespace, "Collectible", kGameImage, TypeAttr::Public)
    void OnStart() override;
    void OnPulseStart() override;
    // Counted once: its loop fades out, then it is collected.
    void OnTriggerEnter2D(Collider2D* other);
    void Collect();
    void PulseBack();
    void Ctor() { MusicReactor::Ctor(); }
};

// A pooled object, fired through portals spent on what it hits.
#define VX_MEMBERS_Projectile(F, S, M, X) \
    F(float, speed, FieldAttr::Public) \
    F(float, portalDuration, FieldAttr::Public) \
    F(Rigidbody2D*, body, FieldAttr::Public) \
    F(bool, ignorePlayer, FieldAttr::Public) \
    F(bool, inPortal, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, launchOnStart, FieldAttr::Public) \
    F(GameObject*, divurPrefab, FieldAttr::Public) \
    F(Transform*, divurPoint, FieldAttr::Public) \
    M("Start", &Projectile::Start, MethodAttr::Private) \
    M("Launch", &Projectile::Launch, MethodAttr::Public) \
    M("Freeze", &Projectile::Freeze, MethodAttr::Public) \
    M("OnTriggerEnter2D", &Projectile::OnTriggerEnter2D, MethodAttr::Private) \
    M("Divur", &Projectile::Divur, MethodAttr::Public) \
    M("EnterPortal", &Projectile::EnterPortal, MethodAttr::Public)
class Portal;
class Projectile : public MonoBehaviour
{
    VX_CLASS(Projectile, MonoBehaviour, kGameNamespace, "Projectile", kGameImage, TypeAttr::Public)
    void Start();
    // Flies along its up vector at `speed`.
    void Launch();
    void Freeze();
    void OnTriggerEnter2D(Collider2D* other);
    // Spent: hidden, with a pooled effect in its place scaled to its size.
    void Divur();
    // Shrinks into the entry, crosses to the exit and leaves along the exit's facing at the same speed.
    void EnterPortal(Portal* entry, Portal* exit);
    void EndTransit() { inPortal = false; }
};

// The steps of one portal crossing, told by the tweens' completions.
#define VX_MEMBERS_ProjectileTransit(F, S, M, X) \
    F(Projectile*, projectile, FieldAttr::Public) \
    F(Portal*, exit, FieldAttr::Public) \
    F(Vector3, velocity, FieldAttr::Public) \
    F(Vector3, scale, FieldAttr::Public)
class ProjectileTransit : public vexrt::Object
{
    VX_CLASS(ProjectileTransit, vexrt::Object, kGameNamespace, "ProjectileTransit", kGameImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void Shrunk();
    void Crossed();
};

#define VX_MEMBERS_ProjectileLauncher(F, S, M, X) \
    F(GameObject*, projectilePrefab, FieldAttr::Public) \
    F(Transform*, spawnPoint, FieldAttr::Public) \
    F(bool, autoReload, FieldAttr::Public) \
    F(bool, overrideSpeed, FieldAttr::Public) \
    F(float, speed, FieldAttr::Public) \
    F(Projectile*, loaded, FieldAttr::Public) \
    F(bool, savedIgnorePlayer, FieldAttr::Public) \
    VX_GAME_CTOR(M, ProjectileLauncher) \
    M("Start", &ProjectileLauncher::Start, MethodAttr::Private) \
    M("Load", &ProjectileLauncher::Load, MethodAttr::Public) \
    M("Fire", &ProjectileLauncher::Fire, MethodAttr::Public)
class ProjectileLauncher : public MonoBehaviour
{
    VX_CLASS(ProjectileLauncher, MonoBehaviour, kGameNamespace, "ProjectileLauncher", kGameImage, TypeAttr::Public)
    void Start() { Load(); }
    // A pooled projectile held frozen at the spawn point, popping in.
    void Load();
    void Fire();
    void Ctor()
    {
        MonoBehaviour::Ctor();
        autoReload = true;
    }
};

#define VX_MEMBERS_SelfDeactivator(F, S, M, X) \
    M("Deactivate", &SelfDeactivator::Deactivate, MethodAttr::Public)
class SelfDeactivator : public MonoBehaviour
{
    VX_CLASS(SelfDeactivator, MonoBehaviour, kGameNamespace, "SelfDeactivator", kGameImage, TypeAttr::Public)
    void Deactivate() { GameObjectOf(this)->SetActive(false); }
};

#define VX_MEMBERS_SpectrumRing(F, S, M, X) \
    F(GameObject*, barPrefab, FieldAttr::Public) \
    F(GameObjectArray*, bars, FieldAttr::Public) \
    F(float, heightScale, FieldAttr::Public) \
    F(SpectrumBands*, analyser, FieldAttr::Public) \
    VX_GAME_CTOR(M, SpectrumRing) \
    M("Start", &SpectrumRing::Start, MethodAttr::Private) \
    M("Update", &SpectrumRing::Update, MethodAttr::Private)
class SpectrumRing : public MonoBehaviour
{
    VX_CLASS(SpectrumRing, MonoBehaviour, kGameNamespace, "SpectrumRing", kGameImage, TypeAttr::Public)
    void Start();
    void Update();
    static constexpr int32_t kBarCount = 512;
    void Ctor()
    {
        MonoBehaviour::Ctor();
        bars = GameObjectArray::New(kBarCount);
    }
};

// Told when a pooled object is disabled.
#define VX_MEMBERS_PoolCallback(F, S, M, X)
class PoolCallback : public vexrt::Action<>
{
    VX_CLASS(PoolCallback, vexrt::Action<>, kGameNamespace, "PoolCallback", kGameImage, TypeAttr::Public | TypeAttr::Sealed)
};

// Added to each pooled object: what it is and how to hand it back.
#define VX_MEMBERS_PoolMember(F, S, M, X) \
    F(GameObject*, pooledObject, FieldAttr::Public) \
    F(Transform*, pooledTransform, FieldAttr::Public) \
    F(Vector3, originalScale, FieldAttr::Public) \
    F(PoolCallback*, onDisabled, FieldAttr::Public) \
    M("Initialise", &PoolMember::Initialise, MethodAttr::Public) \
    M("OnDisable", &PoolMember::OnDisable, MethodAttr::Private)
class PoolMember : public MonoBehaviour
{
    VX_CLASS(PoolMember, MonoBehaviour, kGameNamespace, "PoolMember", kGameImage, TypeAttr::Public)
    void Initialise(GameObject* object, Transform* transform, Vector3 scale);
    void OnDisable();
};

class ObjectPool;
using PoolMemberList = vexrt::List<PoolMember*>;
using ObjectPoolList = vexrt::List<ObjectPool*>;
// The clones of one prefab, made ten at a time and reused.
// (Its member list is named apart from the UI package's pool of lists.)
#define VX_MEMBERS_GameObjectPool(F, S, M, X) \
    S(ObjectPoolList*, pools, FieldAttr::Private) \
    S(int32_t, growthStep, FieldAttr::Private) \
    S(vexrt::String*, poolNamePrefix, FieldAttr::Private) \
    F(Transform*, poolTransform, FieldAttr::Public) \
    F(GameObject*, poolObject, FieldAttr::Public) \
    F(GameObject*, prefab, FieldAttr::Public) \
    F(PoolMemberList*, members, FieldAttr::Public) \
    VX_GAME_CTOR(M, ObjectPool) \
    M(".cctor", &ObjectPool::StaticCtor, MethodAttr::Private | MethodAttr::Static | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("Start", &ObjectPool::Start, MethodAttr::Private) \
    M("Spawn", &ObjectPool::Spawn, MethodAttr::Public | MethodAttr::Static) \
    M("FindPool", &ObjectPool::FindPool, MethodAttr::Public | MethodAttr::Static) \
    M("CreatePool", &ObjectPool::CreatePool, MethodAttr::Public | MethodAttr::Static) \
    M("GetFree", &ObjectPool::GetFree, MethodAttr::Public) \
    M("Grow", &ObjectPool::Grow, MethodAttr::Public) \
    M("FindMember", &ObjectPool::FindMember, MethodAttr::Public)
class ObjectPool : public MonoBehaviour
{
    VX_CLASS_WITH(ObjectPool, GameObjectPool, MonoBehaviour, kGameNamespace, "ObjectPool", kGameImage, TypeAttr::Public)
    void Ctor();
    static void StaticCtor();
    // A pool placed in a scene registers itself and makes its first clones.
    void Start();
    // A free clone of the prefab placed and switched on; a null parent leaves it at the root.
    static PoolMember* Spawn(GameObject* prefab, Transform* parent, Vector3 position, VexalEngine::Quaternion rotation);
    // The live pool of the prefab, made when there is none. Pools of unloaded scenes are dropped first.
    static ObjectPool* FindPool(GameObject* prefab);
    static ObjectPool* CreatePool(GameObject* prefab);
    // The first switched-off clone, growing the pool when every clone is in use.
    PoolMember* GetFree();
    void Grow(int32_t count);
    PoolMember* FindMember(GameObject* object);
    // A clone switched off comes back under the pool at the end of the frame.
    void Return(PoolMember* member);

private:
    vexrt::Coroutine ReturnAtEndOfFrame(PoolMember* member);
};

// Hands one clone back to its pool when the clone is switched off.
#define VX_MEMBERS_PoolReturn(F, S, M, X) \
    F(ObjectPool*, pool, FieldAttr::Public) \
    F(PoolMember*, member, FieldAttr::Public)
class PoolReturn : public vexrt::Object
{
    VX_CLASS(PoolReturn, vexrt::Object, kGameNamespace, "PoolReturn", kGameImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void Run() { pool->Return(member); }
};

#define VX_MEMBERS_Portal(F, S, M, X) \
    F(Portal*, exit, FieldAttr::Public) \
    F(Transform*, cachedTransform, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(AnimationCurve*, squashCurve, FieldAttr::Public) \
    F(ParticleSystem*, particles, FieldAttr::Public) \
    F(Tweening::Tween*, squashTween, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Start", &Portal::Start, MethodAttr::Private) \
    M("OnTriggerEnter2D", &Portal::OnTriggerEnter2D, MethodAttr::Private) \
    M("Squash", &Portal::Squash, MethodAttr::Public) \
    M("PlayParticles", &Portal::PlayParticles, MethodAttr::Public)
class Portal : public MonoBehaviour
{
    VX_CLASS(Portal, MonoBehaviour, kGameNamespace, "Portal", kGameImage, TypeAttr::Public)
    void Start();
    // Sends the player or a projectile on to `exit`.
    void OnTriggerEnter2D(Collider2D* other);
    // A uniform scale to `scale` eased by `squashCurve`; a running squash is completed first.
    void Squash(float scale, float duration);
    // The exit's burst, children included.
    void PlayParticles();
};

#define VX_MEMBERS_BallisticSolver(F, S, M, X) M("LaunchVelocity", &BallisticSolver::LaunchVelocity, MethodAttr::Public | MethodAttr::Static)
class BallisticSolver : public MonoBehaviour
{
    VX_CLASS(BallisticSolver, MonoBehaviour, kGameNamespace, "BallisticSolver", kGameImage, TypeAttr::Public)
    // The launch velocity at `angleDegrees` above the flat that lands on `target` under the 3D gravity.
    static Vector3 LaunchVelocity(Vector3 origin, Vector3 target, float angleDegrees);
};

// Carries the player on a moving platform by parenting it there while they touch; the hooks are
// for the platforms built on it.
#define VX_MEMBERS_PlatformCarrier(F, S, M, X) \
    F(bool, carryOnTrigger, FieldAttr::Public) \
    F(bool, carryOnCollision, FieldAttr::Public) \
    F(bool, carrying, FieldAttr::Private) \
    VX_GAME_CTOR(M, PlatformCarrier) \
    M("OnStart", &PlatformCarrier::OnStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnReleased", &PlatformCarrier::OnReleased, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnCarried", &PlatformCarrier::OnCarried, MethodAttr::Public | MethodAttr::Virtual) \
    M("Start", &PlatformCarrier::Start, MethodAttr::Private) \
    M("OnCollisionEnter2D", &PlatformCarrier::OnCollisionEnter2D, MethodAttr::Private) \
    M("OnCollisionExit2D", &PlatformCarrier::OnCollisionExit2D, MethodAttr::Private) \
    M("OnTriggerEnter2D", &PlatformCarrier::OnTriggerEnter2D, MethodAttr::Private) \
    M("OnTriggerStay2D", &PlatformCarrier::OnTriggerStay2D, MethodAttr::Private) \
    M("OnTriggerExit2D", &PlatformCarrier::OnTriggerExit2D, MethodAttr::Private)
class PlatformCarrier : public MonoBehaviour
{
    VX_CLASS(PlatformCarrier, MonoBehaviour, kGameNamespace, "PlatformCarrier", kGameImage, TypeAttr::Public)
    void Ctor()
    {
        MonoBehaviour::Ctor();
        carryOnTrigger = true;
        carryOnCollision = true;
    }
    virtual void OnStart() {}
    virtual void OnReleased() {}
    virtual void OnCarried() {}
    void Start() { OnStart(); }
    void OnCollisionEnter2D(VexalEngine::Collision2D* collision);
    void OnCollisionExit2D(VexalEngine::Collision2D* collision);
    void OnTriggerEnter2D(Collider2D* other);
    void OnTriggerStay2D(Collider2D* other);
    void OnTriggerExit2D(Collider2D* other);

private:
    // Parents a tagged object to the platform unless one is carried already.
    void Carry(GameObject* other, bool enabled, bool tell);
    // Any tagged object leaving goes back to the root, carried or not.
    void Release(GameObject* other, bool enabled);
};

class GravityChangedHandler;
// A rope the player hangs on through an anchored joint.
#define VX_MEMBERS_RopeSwing(F, S, M, X) \
    F(bool, ropeCooldown, FieldAttr::Private) \
    F(Joint2D*, joint, FieldAttr::Public) \
    F(Collider2D*, ropeCollider, FieldAttr::Public) \
    M("Start", &RopeSwing::Start, MethodAttr::Private) \
    M("OnDestroy", &RopeSwing::OnDestroy, MethodAttr::Private) \
    M("OnGravityChanged", &RopeSwing::OnGravityChanged, MethodAttr::Public) \
    M("OnTriggerEnter2D", &RopeSwing::OnTriggerEnter2D, MethodAttr::Private) \
    M("Release", &RopeSwing::Release, MethodAttr::Public)
class RopeSwing : public MonoBehaviour
{
    VX_CLASS(RopeSwing, MonoBehaviour, kGameNamespace, "RopeSwing", kGameImage, TypeAttr::Public)
    void Start();
    void OnDestroy();
    // Hangs upside down while gravity is flipped.
    void OnGravityChanged();
    // The player takes hold, unless someone holds on or the rope was just let go.
    void OnTriggerEnter2D(Collider2D* other);
    // Lets the player go; the rope cannot be taken for half a second.
    void Release();

private:
    vexrt::Coroutine Cooldown();
    GravityChangedHandler* Listener();
};

// Three menu actions turned into scene events.
#define VX_MEMBERS_ActionEventRelay(F, S, M, X) \
    F(VexalEvent<>*, onFourthAction, FieldAttr::Public) \
    F(VexalEvent<>*, onFifthAction, FieldAttr::Public) \
    F(VexalEvent<>*, onBackAction, FieldAttr::Public) \
    M("Update", &ActionEventRelay::Update, MethodAttr::Private)
class ActionEventRelay : public MonoBehaviour
{
    VX_CLASS(ActionEventRelay, MonoBehaviour, kGameNamespace, "ActionEventRelay", kGameImage, TypeAttr::Public)
    void Update();
};

// A line renderer drawn through a list of path markers, built at start.
using TransformList = vexrt::List<Transform*>;
#define VX_MEMBERS_LinePathDrawer(F, S, M, X) \
    F(Color, gizmoColour, FieldAttr::Public) \
    F(TransformList*, points, FieldAttr::Public) \
    F(TransformArray*, childTransforms, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, liveUpdate, FieldAttr::Public) \
    F(LineRenderer*, line, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, built, FieldAttr::Private | FieldAttr::NotSerialized) \
    VX_GAME_CTOR(M, LinePathDrawer) \
    M("BuildLine", &LinePathDrawer::BuildLine, MethodAttr::Public | MethodAttr::Virtual) \
    M("UpdateLine", &LinePathDrawer::UpdateLine, MethodAttr::Public | MethodAttr::Virtual) \
    M("Start", &LinePathDrawer::Start, MethodAttr::Private) \
    M("Update", &LinePathDrawer::Update, MethodAttr::Private) \
    M("OnDrawGizmos", &LinePathDrawer::OnDrawGizmos, MethodAttr::Private) \
    M("SegmentLength", &LinePathDrawer::SegmentLength, MethodAttr::Public) \
    M("TotalLength", &LinePathDrawer::TotalLength, MethodAttr::Public)
class LinePathDrawer : public MonoBehaviour
{
    VX_CLASS(LinePathDrawer, MonoBehaviour, kGameNamespace, "LinePathDrawer", kGameImage, TypeAttr::Public)
    void Ctor();
    // The line through the markers' local positions.
    virtual void BuildLine();
    virtual void UpdateLine();
    void Start() { BuildLine(); }
    void Update() { UpdateLine(); }
    // Editor aid: collects the descendants as the markers; the player keeps the stored list.
    void OnDrawGizmos();
    // The world distance from the marker before `index` to the one at it.
    float SegmentLength(int32_t index);
    float TotalLength();

protected:
    void SetLine();
};

// A path built once at start and never rebuilt.
#define VX_MEMBERS_StaticLinePath(F, S, M, X) \
    VX_GAME_CTOR(M, StaticLinePath) \
    M("BuildLine", &StaticLinePath::BuildLine, MethodAttr::Public | MethodAttr::Virtual) \
    M("UpdateLine", &StaticLinePath::UpdateLine, MethodAttr::Public | MethodAttr::Virtual)
class StaticLinePath : public LinePathDrawer
{
    VX_CLASS(StaticLinePath, LinePathDrawer, kGameNamespace, "StaticLinePath", kGameImage, TypeAttr::Public)
    void Ctor() { LinePathDrawer::Ctor(); }
    void BuildLine() override { LinePathDrawer::BuildLine(); }
    void UpdateLine() override {}
};

// An edge collider following its line renderer's points.
using Vector2Array = vexrt::ArrayOf<Vector2>;
#define VX_MEMBERS_LineEdgeCollider(F, S, M, X) \
    F(EdgeCollider2D*, edgeCollider, FieldAttr::Public) \
    F(LineRenderer*, line, FieldAttr::Public) \
    F(bool, liveUpdate, FieldAttr::Public) \
    F(Vector2Array*, points2D, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Start", &LineEdgeCollider::Start, MethodAttr::Private) \
    M("Update", &LineEdgeCollider::Update, MethodAttr::Private) \
    M("Rebuild", &LineEdgeCollider::Rebuild, MethodAttr::Public)
class LineEdgeCollider : public MonoBehaviour
{
    VX_CLASS(LineEdgeCollider, MonoBehaviour, kGameNamespace, "LineEdgeCollider", kGameImage, TypeAttr::Public)
    // Rebuilds a frame after start, once the line has its points.
    void Start();
    void Update();
    // The line's points, z dropped, as the collider's.
    void Rebuild();

private:
    vexrt::Coroutine RebuildNextFrame();
};

// A row of bars that drop one by one with the music's pulses.
using TweenArray = vexrt::ArrayOf<Tweening::Tween*>;
#define VX_MEMBERS_PulseBarRow(F, S, M, X) \
    F(int32_t, barCount, FieldAttr::Public) \
    F(float, rowWidth, FieldAttr::Public) \
    F(float, barHeight, FieldAttr::Public) \
    F(GameObjectArray*, bars, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(int32_t, nextBar, FieldAttr::Public) \
    F(GameObject*, barPrefab, FieldAttr::Public) \
    F(TweenArray*, barTweens, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(AudioSourceList*, extraSources, FieldAttr::Public) \
    VX_GAME_CTOR(M, PulseBarRow) \
    M("OnStart", &PulseBarRow::OnStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPulseStart", &PulseBarRow::OnPulseStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("RestoreLastBar", &PulseBarRow::RestoreLastBar, MethodAttr::Public) \
    M("ResetRow", &PulseBarRow::ResetRow, MethodAttr::Public) \
    M("OnDrawGizmos", &PulseBarRow::OnDrawGizmos, MethodAttr::Private)
class PulseBarRow : public MusicReactor
{
    VX_CLASS(PulseBarRow, MusicReactor, kGameNamespace, "PulseBarRow", kGameImage, TypeAttr::Public)
    // Spawns the row of bars side by side.
    void OnStart() override;
    // The next bar sinks and fades; the last one is dropped again on later pulses.
    void OnPulseStart() override;
    // The bar at `nextBar` rises back, and the next pulse drops the one before.
    void RestoreLastBar();
    // Every bar stands again and the music fades out.
    void ResetRow();
    void OnDrawGizmos();
    void Ctor()
    {
        MusicReactor::Ctor();
        rowWidth = 10.0f;
        barHeight = 1.0f;
    }
};

// A restored bar's collider, switched back on once it has risen and shown.
#define VX_MEMBERS_BarRestore(F, S, M, X) F(Collider2D*, barCollider, FieldAttr::Public)
class BarRestore : public vexrt::Object
{
    VX_CLASS(BarRestore, vexrt::Object, kGameNamespace, "BarRestore", kGameImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void Done() { Alive(barCollider)->set_enabled(true); }
};

// A faded source stopped and rewound.
#define VX_MEMBERS_SourceRewind(F, S, M, X) F(AudioSource*, source, FieldAttr::Public)
class SourceRewind : public vexrt::Object
{
    VX_CLASS(SourceRewind, vexrt::Object, kGameNamespace, "SourceRewind", kGameImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void Done();
};

// A pad armed and disarmed by the pulses that launches what touches it while armed.
#define VX_MEMBERS_BouncePad(F, S, M, X) \
    F(float, launchForce, FieldAttr::Public) \
    F(float, bounceCooldown, FieldAttr::Public) \
    F(float, bounceTimer, FieldAttr::Public) \
    F(SpriteRenderer*, sprite, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Color, restColour, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Color, hitColour, FieldAttr::Public) \
    F(ParticleSystem*, hitParticles, FieldAttr::Public) \
    VX_GAME_CTOR(M, BouncePad) \
    M("OnStart", &BouncePad::OnStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnUpdate", &BouncePad::OnUpdate, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPulseStart", &BouncePad::OnPulseStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnTriggerEnter2D", &BouncePad::OnTriggerEnter2D, MethodAttr::Private)
class BouncePad : public MusicReactor
{
    VX_CLASS(BouncePad, MusicReactor, kGameNamespace, "BouncePad", kGameImage, TypeAttr::Public)
    void OnStart() override;
    void OnUpdate() override;
    // Arms on one pulse and disarms on the next.
    void OnPulseStart() override;
    // While armed and cooled down, throws a body along the pad's up, or its down from below.
    void OnTriggerEnter2D(Collider2D* other);
    void Settle();
    void Ctor()
    {
        MusicReactor::Ctor();
        bounceTimer = 0.1f;
    }
};

// A deadly line switched on and off by the pulses.
using ParticleSystemList = vexrt::List<ParticleSystem*>;
#define VX_MEMBERS_PulseHazardLine(F, S, M, X) \
    F(Color, glowColour, FieldAttr::Public) \
    F(float, colourLerpSpeed, FieldAttr::Public) \
    F(float, intensity, FieldAttr::Public) \
    F(ParticleSystemList*, particleSystems, FieldAttr::Public) \
    F(LineRenderer*, line, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Collider2D*, hazardCollider, FieldAttr::Private | FieldAttr::NotSerialized) \
    VX_GAME_CTOR(M, PulseHazardLine) \
    M("OnStart", &PulseHazardLine::OnStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnUpdate", &PulseHazardLine::OnUpdate, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPulseStart", &PulseHazardLine::OnPulseStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetState", &PulseHazardLine::SetState, MethodAttr::Public)
class PulseHazardLine : public MusicReactor
{
    VX_CLASS(PulseHazardLine, MusicReactor, kGameNamespace, "PulseHazardLine", kGameImage, TypeAttr::Public)
    void Ctor() { MusicReactor::Ctor(); }
    void OnStart() override;
    // Glows toward its colour while on, toward black while off.
    void OnUpdate() override;
    void OnPulseStart() override { SetState(!pulsed); }
    // On: the collider and the emitters run.
    void SetState(bool on);
};

// Riders stepping round a loop of slots in time with the music.
using PlatformCarrierArray = vexrt::ArrayOf<PlatformCarrier*>;
#define VX_MEMBERS_IntervalSpawner(F, S, M, X) \
    F(float, loopLength, FieldAttr::Public) \
    F(int32_t, slotCount, FieldAttr::Public) \
    F(int32_t, riderCount, FieldAttr::Public) \
    F(float, cycleTime, FieldAttr::Public) \
    F(float, eventDelay, FieldAttr::Public) \
    F(float, stepInterval, FieldAttr::Public) \
    F(IntArray*, riderSlot, FieldAttr::Public) \
    F(Vector3, baseScale, FieldAttr::Public) \
    F(bool, started, FieldAttr::Public) \
    F(GameObject*, riderTemplate, FieldAttr::Public) \
    F(GameObjectArray*, riders, FieldAttr::Public) \
    F(GameObject*, slotPrefab, FieldAttr::Public) \
    F(GameObjectArray*, slots, FieldAttr::Public) \
    F(AudioSourceList*, eventSourcesA, FieldAttr::Public) \
    F(AudioSourceList*, eventSourcesB, FieldAttr::Public) \
    F(float, eventDuration, FieldAttr::Public) \
    F(CrossFadeEvent*, onLoopEvent, FieldAttr::Public) \
    F(PlatformCarrierArray*, carriers, FieldAttr::Public) \
    VX_GAME_CTOR(M, IntervalSpawner) \
    M("Start", &IntervalSpawner::Start, MethodAttr::Private) \
    M("BuildSlots", &IntervalSpawner::BuildSlots, MethodAttr::Public) \
    M("BuildRiders", &IntervalSpawner::BuildRiders, MethodAttr::Public) \
    M("Step", &IntervalSpawner::Step, MethodAttr::Public) \
    M("FireLoopEvent", &IntervalSpawner::FireLoopEvent, MethodAttr::Public) \
    M("OnDrawGizmos", &IntervalSpawner::OnDrawGizmos, MethodAttr::Private)
class IntervalSpawner : public MonoBehaviour
{
    VX_CLASS(IntervalSpawner, MonoBehaviour, kGameNamespace, "IntervalSpawner", kGameImage, TypeAttr::Public)
    // Builds the loop and its riders, then steps them every `stepInterval`.
    void Start();
    // A top row to the right, then a row one unit lower back to the left.
    void BuildSlots();
    void BuildRiders();
    // Every rider one slot on round the loop.
    void Step();
    void FireLoopEvent();
    void OnDrawGizmos();
    // Where slot `index` sits from the spawner.
    Vector3 SlotOffset(int32_t index) const;
    void Ctor()
    {
        MonoBehaviour::Ctor();
        cycleTime = 7.742f;
    }
};

// A rider's squash on a step, told when it ends.
#define VX_MEMBERS_RiderSquash(F, S, M, X) F(Transform*, rider, FieldAttr::Public)
class RiderSquash : public vexrt::Object
{
    VX_CLASS(RiderSquash, vexrt::Object, kGameNamespace, "RiderSquash", kGameImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void Restore();
};

class MusicProgress;
// A seat carried along a path by the music that aims and launches the player at its end.
#define VX_MEMBERS_Launcher(F, S, M, X) \
    F(TransformArray*, parts, FieldAttr::Public) \
    F(Behaviour*, effect, FieldAttr::Public) \
    F(Behaviour*, pathEffect, FieldAttr::Public) \
    F(MusicProgress*, progress, FieldAttr::Public) \
    F(float, seatOffset, FieldAttr::Public) \
    F(float, launchSpeed, FieldAttr::Public) \
    F(float, aimAngle, FieldAttr::Public) \
    F(float, aimDuration, FieldAttr::Public) \
    F(bool, aimArmed, FieldAttr::Public) \
    VX_GAME_CTOR(M, Launcher) \
    M("OnStart", &Launcher::OnStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnReleased", &Launcher::OnReleased, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnCarried", &Launcher::OnCarried, MethodAttr::Public | MethodAttr::Virtual) \
    M("Prime", &Launcher::Prime, MethodAttr::Public) \
    M("Aim", &Launcher::Aim, MethodAttr::Public) \
    M("Launch", &Launcher::Launch, MethodAttr::Public)
class Launcher : public PlatformCarrier
{
    VX_CLASS(Launcher, PlatformCarrier, kGameNamespace, "Launcher", kGameImage, TypeAttr::Public)
    void OnStart() override;
    // Seats the player, and sets the carrying path off the first time.
    void OnCarried() override;
    void OnReleased() override;
    void Prime();
    // Once the path has ended: turns to `aimAngle`, then launches.
    void Aim();
    void Launch();
    void Ctor()
    {
        PlatformCarrier::Ctor();
        seatOffset = 0.5f;
    }
};

// Moves a launcher from waypoint to waypoint as the music's remaining time runs down.
#define VX_MEMBERS_MusicProgress(F, S, M, X) \
    F(Launcher*, launcher, FieldAttr::Public) \
    F(LinePathDrawer*, path, FieldAttr::Public) \
    F(int32_t, waypointIndex, FieldAttr::Public) \
    F(float, remainingTime, FieldAttr::Public) \
    F(float, primeThreshold, FieldAttr::Public) \
    F(bool, moving, FieldAttr::Public) \
    F(AudioSourceList*, endSourcesA, FieldAttr::Public) \
    F(AudioSourceList*, endSourcesB, FieldAttr::Public) \
    F(float, endDuration, FieldAttr::Public) \
    F(CrossFadeEvent*, onPathEndMusic, FieldAttr::Public) \
    F(CheckpointEvent*, onPathEndCheckpoint, FieldAttr::Public) \
    F(VexalEvent<>*, onEnter, FieldAttr::Public) \
    F(VexalEvent<>*, onPathEnd, FieldAttr::Public) \
    F(int32_t, endCheckpointIndex, FieldAttr::Public) \
    F(Transform*, checkpointPoint, FieldAttr::Public) \
    F(AudioSource*, music, FieldAttr::Public) \
    F(float, timeOffset, FieldAttr::Public) \
    F(float, lastRemaining, FieldAttr::Public) \
    M("Update", &MusicProgress::Update, MethodAttr::Private) \
    M("Advance", &MusicProgress::Advance, MethodAttr::Public)
class MusicProgress : public MonoBehaviour
{
    VX_CLASS(MusicProgress, MonoBehaviour, kGameNamespace, "MusicProgress", kGameImage, TypeAttr::Public)
    // Primes the launcher near the piece's end, and aims it when the piece starts again.
    void Update();
    // The next segment over its share of the music left, or the path's end.
    void Advance();
    void Reached()
    {
        ++waypointIndex;
        Advance();
    }
};

// Pushes the player on when they enter from the side it does not face.
#define VX_MEMBERS_BoostSign(F, S, M, X) \
    F(Vector3, pulseScale, FieldAttr::Public) \
    F(Vector3, originalScale, FieldAttr::Private | FieldAttr::NotSerialized) \
    VX_GAME_CTOR(M, BoostSign) \
    M("Start", &BoostSign::Start, MethodAttr::Private) \
    M("OnTriggerEnter2D", &BoostSign::OnTriggerEnter2D, MethodAttr::Private)
class BoostSign : public MonoBehaviour
{
    VX_CLASS(BoostSign, MonoBehaviour, kGameNamespace, "BoostSign", kGameImage, TypeAttr::Public)
    void Start();
    void OnTriggerEnter2D(Collider2D* other);
    void PulseBack();
    void Ctor()
    {
        MonoBehaviour::Ctor();
        pulseScale = Vector3{1.2f, 1.2f, 1.0f};
    }
};

using ProjectileLauncherList = vexrt::List<ProjectileLauncher*>;
#define VX_MEMBERS_LauncherGroup(F, S, M, X) \
    F(ProjectileLauncherList*, launchers, FieldAttr::Public) \
    M("Start", &LauncherGroup::Start, MethodAttr::Private) \
    M("FireAll", &LauncherGroup::FireAll, MethodAttr::Public) \
    M("LoadAll", &LauncherGroup::LoadAll, MethodAttr::Public)
class LauncherGroup : public MonoBehaviour
{
    VX_CLASS(LauncherGroup, MonoBehaviour, kGameNamespace, "LauncherGroup", kGameImage, TypeAttr::Public)
    // The launchers of the direct children, in child order.
    void Start();
    void FireAll();
    void LoadAll();
};

#define VX_MEMBERS_TransformFollower(F, S, M, X) \
    F(Transform*, source, FieldAttr::Public) \
    F(bool, followPosition, FieldAttr::Public) \
    F(bool, followRotation, FieldAttr::Public) \
    F(bool, followScale, FieldAttr::Public) \
    M("Update", &TransformFollower::Update, MethodAttr::Private)
class TransformFollower : public MonoBehaviour
{
    VX_CLASS(TransformFollower, MonoBehaviour, kGameNamespace, "TransformFollower", kGameImage, TypeAttr::Public)
    void Update();
};

// Stops the player's input for a while when they enter.
#define VX_MEMBERS_InputLockZone(F, S, M, X) \
    F(float, lockTime, FieldAttr::Public) \
    F(bool, stopHorizontal, FieldAttr::Public) \
    F(bool, disableAfterUse, FieldAttr::Public) \
    VX_GAME_CTOR(M, InputLockZone) \
    M("OnTriggerEnter2D", &InputLockZone::OnTriggerEnter2D, MethodAttr::Private)
class InputLockZone : public MonoBehaviour
{
    VX_CLASS(InputLockZone, MonoBehaviour, kGameNamespace, "InputLockZone", kGameImage, TypeAttr::Public)
    void OnTriggerEnter2D(Collider2D* other);
    void Ctor()
    {
        MonoBehaviour::Ctor();
        stopHorizontal = true;
    }
};

// Moves to a destination once, and back to its start when its checkpoint respawns the player.
#define VX_MEMBERS_ReturnMover(F, S, M, X) \
    F(Transform*, destination, FieldAttr::Public) \
    F(float, duration, FieldAttr::Public) \
    F(Tweening::Tween*, moveTween, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(int32_t, moverCheckpoint, FieldAttr::Public) \
    F(bool, restartOnReset, FieldAttr::Public) \
    F(Vector3, startPosition, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, moving, FieldAttr::Private | FieldAttr::NotSerialized) \
    VX_GAME_CTOR(M, ReturnMover) \
    M("Start", &ReturnMover::Start, MethodAttr::Private) \
    M("StartMove", &ReturnMover::StartMove, MethodAttr::Public) \
    M("ResetMove", &ReturnMover::ResetMove, MethodAttr::Public)
class ReturnMover : public MonoBehaviour
{
    VX_CLASS(ReturnMover, MonoBehaviour, kGameNamespace, "ReturnMover", kGameImage, TypeAttr::Public)
    void Start();
    void StartMove();
    // Back to the start, only for the respawn at its own checkpoint.
    void ResetMove();
    void Ctor()
    {
        MonoBehaviour::Ctor();
        restartOnReset = true;
    }
};

using ReturnMoverList = vexrt::List<ReturnMover*>;
#define VX_MEMBERS_ReturnMoverGroup(F, S, M, X) \
    F(ReturnMoverList*, movers, FieldAttr::Public) \
    F(int32_t, groupCheckpoint, FieldAttr::Public) \
    M("Start", &ReturnMoverGroup::Start, MethodAttr::Private) \
    M("StartAll", &ReturnMoverGroup::StartAll, MethodAttr::Public) \
    M("ResetAll", &ReturnMoverGroup::ResetAll, MethodAttr::Public)
class ReturnMoverGroup : public MonoBehaviour
{
    VX_CLASS(ReturnMoverGroup, MonoBehaviour, kGameNamespace, "ReturnMoverGroup", kGameImage, TypeAttr::Public)
    void Start();
    void StartAll();
    // Each mover goes back only when the respawn is at this group's checkpoint.
    void ResetAll();
};

// One scale of a step sequence; ease is the tween kit's ease number, 0 leaving its default.
#define VX_MEMBERS_ScaleStep(F, S, M, X) \
    F(Vector3, targetScale, FieldAttr::Public) \
    F(float, multiplier, FieldAttr::Public) \
    F(float, duration, FieldAttr::Public) \
    F(int32_t, ease, FieldAttr::Public) \
    F(AnimationCurve*, easeCurve, FieldAttr::Public) \
    F(bool, useCurve, FieldAttr::Public) \
    VX_GAME_CTOR(M, ScaleStep)
class ScaleStep : public vexrt::Object
{
    VX_CLASS(ScaleStep, vexrt::Object, kGameNamespace, "ScaleStep", kGameImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor()
    {
        multiplier = 1.0f;
        duration = 0.2f;
    }
};

using ScaleStepList = vexrt::List<ScaleStep*>;
#define VX_MEMBERS_ScaleSteps(F, S, M, X) \
    F(ScaleStepList*, steps, FieldAttr::Public) \
    F(float, resetDuration, FieldAttr::Public) \
    F(Tweening::Tween*, scaleTween, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Vector3, originalScale, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Start", &ScaleSteps::Start, MethodAttr::Private) \
    M("PlayStep", &ScaleSteps::PlayStep, MethodAttr::Public) \
    M("PlayFirstStep", &ScaleSteps::PlayFirstStep, MethodAttr::Public) \
    M("ResetScale", &ScaleSteps::ResetScale, MethodAttr::Public)
class ScaleSteps : public MonoBehaviour
{
    VX_CLASS(ScaleSteps, MonoBehaviour, kGameNamespace, "ScaleSteps", kGameImage, TypeAttr::Public)
    void Start();
    void PlayStep(int32_t index);
    void PlayFirstStep() { PlayStep(0); }
    void ResetScale();
};

// Destroys its object once its time has run out.
#define VX_MEMBERS_Lifetime(F, S, M, X) \
    F(float, lifeTime, FieldAttr::Public) \
    VX_GAME_CTOR(M, Lifetime) \
    M("Update", &Lifetime::Update, MethodAttr::Private)
class Lifetime : public MonoBehaviour
{
    VX_CLASS(Lifetime, MonoBehaviour, kGameNamespace, "Lifetime", kGameImage, TypeAttr::Public)
    void Update();
    void Ctor()
    {
        MonoBehaviour::Ctor();
        lifeTime = 1.0f;
    }
};

// Kills the player, whatever triggered it.
#define VX_MEMBERS_KillOperation(F, S, M, X) \
    M("Kill", &KillOperation::Kill, MethodAttr::Public)
class KillOperation : public MonoBehaviour
{
    VX_CLASS(KillOperation, MonoBehaviour, kGameNamespace, "KillOperation", kGameImage, TypeAttr::Public)
    void Kill();
};

// Disables every loaded renderer of one kind.
#define VX_MEMBERS_RendererHider(F, S, M, X) \
    M("HideAll", &RendererHider::HideAll, MethodAttr::Public)
class RendererHider : public MonoBehaviour
{
    VX_CLASS(RendererHider, MonoBehaviour, kGameNamespace, "RendererHider", kGameImage, TypeAttr::Public)
    void HideAll();
};

// Logs one fixed error.
#define VX_MEMBERS_ErrorLogStub(F, S, M, X) \
    M("LogError", &ErrorLogStub::LogError, MethodAttr::Public)
class ErrorLogStub : public MonoBehaviour
{
    VX_CLASS(ErrorLogStub, MonoBehaviour, kGameNamespace, "ErrorLogStub", kGameImage, TypeAttr::Public)
    void LogError();
};

// A marker placed in levels; it does nothing.
#define VX_MEMBERS_LevelMarker(F, S, M, X)
class LevelMarker : public MonoBehaviour
{
    VX_CLASS(LevelMarker, MonoBehaviour, kGameNamespace, "LevelMarker", kGameImage, TypeAttr::Public)
};

// A scene-event target whose two operations are left empty.
#define VX_MEMBERS_LevelEventSink(F, S, M, X) \
    M("Begin", &LevelEventSink::Begin, MethodAttr::Public) \
    M("End", &LevelEventSink::End, MethodAttr::Public)
class LevelEventSink : public MonoBehaviour
{
    VX_CLASS(LevelEventSink, MonoBehaviour, kGameNamespace, "LevelEventSink", kGameImage, TypeAttr::Public)
    void Begin() {}
    void End() {}
};

// One bending pass of a fractal outline.
#define VX_MEMBERS_BendPass(F, S, M, X) \
    F(bool, invert, FieldAttr::Public) \
    F(float, amount, FieldAttr::Public)
struct BendPass
{
    VX_STRUCT(BendPass, kGameNamespace, "BendPass", kGameImage, TypeAttr::Public | TypeAttr::Serializable)
};

// A field's getter and setter, and their member-list entries.
#define VX_GAME_ACCESSORS(type, name) \
    type get_##name() const { return name; } \
    void set_##name(type value) { name = value; }
#define VX_GAME_ACCESSOR_MEMBERS(M, Class, name) \
    M("get_" #name, &Class::get_##name, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_" #name, &Class::set_##name, MethodAttr::Public | MethodAttr::SpecialName)

// One edge of an outline being bent.
#define VX_MEMBERS_ShapeEdge(F, S, M, X) \
    F(Vector3, start, FieldAttr::Private) \
    F(Vector3, end, FieldAttr::Private) \
    F(Vector3, direction, FieldAttr::Private) \
    F(float, length, FieldAttr::Private) \
    VX_GAME_ACCESSOR_MEMBERS(M, ShapeEdge, start) \
    VX_GAME_ACCESSOR_MEMBERS(M, ShapeEdge, end) \
    VX_GAME_ACCESSOR_MEMBERS(M, ShapeEdge, direction) \
    VX_GAME_ACCESSOR_MEMBERS(M, ShapeEdge, length)
struct ShapeEdge
{
    VX_STRUCT(ShapeEdge, kGameNamespace, "ShapeEdge", kGameImage, TypeAttr::Public)
    VX_GAME_ACCESSORS(Vector3, start)
    VX_GAME_ACCESSORS(Vector3, end)
    VX_GAME_ACCESSORS(Vector3, direction)
    VX_GAME_ACCESSORS(float, length)
};

// A regular polygon bent by a curve in passes, once, when the component awakes; orientation
// (0..3) and shape (0..7) pick the start vector, axis, side count and start angle.
using BendPassArray = vexrt::ArrayOf<BendPass>;
using KeyframeArray = vexrt::ArrayOf<VexalEngine::Keyframe>;
using ShapeEdgeList = vexrt::List<ShapeEdge>;
#define VX_MEMBERS_FractalShape(F, S, M, X) \
    F(int32_t, orientation, FieldAttr::Public) \
    F(int32_t, shape, FieldAttr::Public) \
    F(AnimationCurve*, bendCurve, FieldAttr::Public) \
    F(BendPassArray*, passes, FieldAttr::Public) \
    F(KeyframeArray*, bendKeys, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, smooth, FieldAttr::Public) \
    F(int32_t, smoothSteps, FieldAttr::Public) \
    F(int32_t, passCount, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(int32_t, sides, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Vector3Array*, gizmoVertices, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Vector3, startVector, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Vector3, rotationAxis, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(float, startAngle, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(float, radius, FieldAttr::Public) \
    F(Vector3Array*, straightPoints, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Vector3Array*, bentPoints, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Vector3Array*, smoothedPoints, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(ShapeEdgeList*, edges, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(float, halfSide, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Awake", &FractalShape::Awake, MethodAttr::Private) \
    M("OnDrawGizmos", &FractalShape::OnDrawGizmos, MethodAttr::Private)
class FractalShape : public MonoBehaviour
{
    VX_CLASS(FractalShape, MonoBehaviour, kGameNamespace, "FractalShape", kGameImage, TypeAttr::Public)
    void Awake();
    void OnDrawGizmos();
    // One pass over a closed outline: every edge gets the curve's inner keys as bends.
    void Bend(Vector3Array* outline, bool invert, float amount);
    // Quadratic Bezier pieces over each run of three points, `steps` per piece (at least one).
    static Vector3Array* Smooth(Vector3Array* points, int32_t steps);
    // Side count, start angle, start vector and axis from the two tables.
    void ReadTables();
    // The `sides` vertices (and the closing repeat when `closed`).
    Vector3Array* Vertices(bool closed);
};

// A fractal outline drawn as a line whose sides bend with their bands.
#define VX_MEMBERS_LaserBeam(F, S, M, X) \
    F(LineRenderer*, line, FieldAttr::Public) \
    F(Vector3Array*, currentPoints, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(FloatArray*, sideValues, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(SpectrumBands*, spectrum, FieldAttr::Public) \
    F(IntArray*, sideBands, FieldAttr::Public) \
    F(VexalEngine::Material*, lineMaterial, FieldAttr::Public) \
    F(bool, colourise, FieldAttr::Public) \
    F(Color, baseColour, FieldAttr::Public) \
    F(float, colourLerpSpeed, FieldAttr::Public) \
    F(VexalEngine::Material*, materialInstance, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(int32_t, colourBand, FieldAttr::Public) \
    F(float, intensity, FieldAttr::Public) \
    VX_GAME_CTOR(M, LaserBeam) \
    M("Start", &LaserBeam::Start, MethodAttr::Private) \
    M("Update", &LaserBeam::Update, MethodAttr::Private)
class LaserBeam : public FractalShape
{
    VX_CLASS(LaserBeam, FractalShape, kGameNamespace, "LaserBeam", kGameImage, TypeAttr::Public)
    void Start();
    // Each side's bends follow its band; the line optionally smoothed.
    void Update();
    void Ctor()
    {
        FractalShape::Ctor();
        colourLerpSpeed = 4.0f;
    }
};

// One trail running round a fractal outline.
#define VX_MEMBERS_TrailRunner(F, S, M, X) \
    F(GameObject*, runnerObject, FieldAttr::Private) \
    F(VexalEngine::TrailRenderer*, trail, FieldAttr::Private) \
    F(int32_t, targetIndex, FieldAttr::Private) \
    F(Vector3, target, FieldAttr::Private) \
    F(Color, colour, FieldAttr::Private) \
    VX_GAME_ACCESSOR_MEMBERS(M, TrailRunner, runnerObject) \
    VX_GAME_ACCESSOR_MEMBERS(M, TrailRunner, trail) \
    VX_GAME_ACCESSOR_MEMBERS(M, TrailRunner, targetIndex) \
    VX_GAME_ACCESSOR_MEMBERS(M, TrailRunner, target) \
    VX_GAME_ACCESSOR_MEMBERS(M, TrailRunner, colour)
class TrailRunner : public vexrt::Object
{
    VX_CLASS(TrailRunner, vexrt::Object, kGameNamespace, "TrailRunner", kGameImage, TypeAttr::Public)
    VX_GAME_ACCESSORS(GameObject*, runnerObject)
    VX_GAME_ACCESSORS(VexalEngine::TrailRenderer*, trail)
    VX_GAME_ACCESSORS(int32_t, targetIndex)
    VX_GAME_ACCESSORS(Vector3, target)
    VX_GAME_ACCESSORS(Color, colour)
};

// Trails running round a fractal outline, styled by the bands.
using TrailRunnerList = vexrt::List<TrailRunner*>;
#define VX_MEMBERS_TrailStyler(F, S, M, X) \
    F(TrailRunnerList*, runners, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(GameObject*, runnerPrefab, FieldAttr::Public) \
    F(AnimationCurve*, widthCurve, FieldAttr::Public) \
    F(int32_t, capVertices, FieldAttr::Public) \
    F(VexalEngine::Material*, trailMaterial, FieldAttr::Public) \
    F(VexalEngine::Gradient*, colourGradient, FieldAttr::Public) \
    F(SpectrumBands*, spectrum, FieldAttr::Public) \
    F(IntArray*, sideBands, FieldAttr::Public) \
    F(float, minSpeed, FieldAttr::Public) \
    F(float, maxSpeed, FieldAttr::Public) \
    F(float, minWidth, FieldAttr::Public) \
    F(float, maxWidth, FieldAttr::Public) \
    F(float, minTime, FieldAttr::Public) \
    F(float, maxTime, FieldAttr::Public) \
    F(float, colourMultiplier, FieldAttr::Public) \
    F(Color, clearColour, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Color, opaqueBlack, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, speedPerBand, FieldAttr::Public) \
    F(float, currentSpeed, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(float, lastDistance, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Start", &TrailStyler::Start, MethodAttr::Private) \
    M("Update", &TrailStyler::Update, MethodAttr::Private)
class TrailStyler : public FractalShape
{
    VX_CLASS(TrailStyler, FractalShape, kGameNamespace, "TrailStyler", kGameImage, TypeAttr::Public)
    // One runner per side, each starting on its side's first point.
    void Start();
    void Update()
    {
        Move();
        Style();
    }
    void Move();
    void Style();
};

} // namespace Brellix::Game

// The level's lists, described once (LevelTypes.cpp).
#define VX_LEVEL_SHARED_INSTANCES(X) \
    X(Brellix::Game::PoolMemberList) \
    X(Brellix::Game::ObjectPoolList) \
    X(Brellix::Game::ProjectileLauncherList) \
    X(Brellix::Game::ReturnMoverList) \
    X(Brellix::Game::ScaleStepList) \
    X(Brellix::Game::ShapeEdgeList) \
    X(Brellix::Game::TrailRunnerList)
VX_LEVEL_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
