// Five hundred players running right along a floor toward a wall, each frame's Update and
// FixedUpdate with their ground and wall rays, against the same arithmetic and the same rays
// written directly in C++ over plain structs. The rays of both sides go to one box world; both
// read the input kit's actions per player and keep the rotation as a quaternion, turned to and
// from Euler angles by the engine's own conversions.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>
#include "Host/Input/InputKit.h"
#include "Host/ManagedRuntime/Runtime.h"
#include "Managed/Engine/Physics2D/Physics2D.h"
#include "Managed/Game/Player/PlayerTypes.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/Export/MathBindings.h"
#include "Tests/Fixtures/BoxRaycast.h"

namespace
{
using namespace Brellix::Game;
using VexalEngine::Rigidbody2D;
constexpr int kPlayers = 500;
constexpr float kDelta = 0.02f;
constexpr int32_t kGroundLayer = 8, kWallLayer = 9;

// The world: a floor under every player and a wall at x 40, both on their layers.
const RayBox kWorld[] = {{-1000.0f, -5.0f, 1000.0f, -0.75f, kGroundLayer}, {40.0f, -5.0f, 45.0f, 50.0f, kWallLayer}};

struct Hit
{
    float distance = 0.0f, nx = 0.0f, ny = 0.0f;
    int32_t collider = 0;
};

Hit CastRay(float ox, float oy, float dx, float dy, float distance, int32_t mask)
{
    const RayBoxHit found = CastRayAtBoxes(kWorld, ox, oy, dx, dy, distance, mask);
    return Hit{found.distance, found.normalX, found.normalY, found.box + 1};
}

// The engine side of the managed player: every object's native state sits behind its cached pointer.
struct Pose
{
    VexalEngine::Vector3 position{};
    VexalEngine::Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
};
struct Body
{
    float vx = 0.0f, vy = 0.0f, drag = 0.0f, gravityScale = 1.0f;
    int32_t type = 0;
};
struct Native
{
    VexalEngine::Transform* transform;
    Rigidbody2D* body;
};
template <class T>
T& State(ScriptingObjectPtr self)
{
    return *static_cast<T*>(static_cast<VexalEngine::Object*>(static_cast<vexrt::Object*>(self))->m_CachedPtr);
}
VexalEngine::Collider2D* gCollider = nullptr;

float Delta() { return kDelta; }
ScriptingObjectPtr TransformOfComponent(ScriptingObjectPtr self) { return State<Native>(self).transform; }
void FindComponent(ScriptingObjectPtr self, ScriptingObjectPtr, void* slotEnd)
{
    reinterpret_cast<vexrt::Object**>(slotEnd)[-1] = State<Native>(self).body;
}
void GetPosition(ScriptingObjectPtr self, Vector3f* v) { std::memcpy(v->GetPtr(), &State<Pose>(self).position, sizeof(float) * 3); }
void SetPosition(ScriptingObjectPtr self, const Vector3f* v) { std::memcpy(&State<Pose>(self).position, v->GetPtr(), sizeof(float) * 3); }
void GetRotation(ScriptingObjectPtr self, Quaternionf* q) { std::memcpy(q->GetPtr(), &State<Pose>(self).rotation, sizeof(float) * 4); }
void SetRotation(ScriptingObjectPtr self, const Quaternionf* q) { std::memcpy(&State<Pose>(self).rotation, q->GetPtr(), sizeof(float) * 4); }
void Velocity(ScriptingObjectPtr self, Vector2f* v) { *v = Vector2f(State<Body>(self).vx, State<Body>(self).vy); }
void SetVelocity(ScriptingObjectPtr self, const Vector2f* v) { State<Body>(self).vx = v->x, State<Body>(self).vy = v->y; }
float Drag(ScriptingObjectPtr self) { return State<Body>(self).drag; }
void SetDrag(ScriptingObjectPtr self, float d) { State<Body>(self).drag = d; }
float GravityScale(ScriptingObjectPtr self) { return State<Body>(self).gravityScale; }
void SetGravityScale(ScriptingObjectPtr self, float g) { State<Body>(self).gravityScale = g; }
int32_t BodyType(ScriptingObjectPtr self) { return State<Body>(self).type; }
void Gravity(Vector2f* g) { *g = Vector2f(0.0f, -9.81f); }
void DefaultScene(int32_t* handle) { *handle = 1; }
ScriptingBool HitTriggers() { return 1; }
void Raycast(const int32_t*, const Vector2f* origin, const Vector2f* direction, float distance, const ::ContactFilter2D* nativeFilter, ::RaycastHit2D* nativeHit)
{
    const auto* filter = reinterpret_cast<const VexalEngine::ContactFilter2D*>(nativeFilter);
    auto* out = reinterpret_cast<VexalEngine::RaycastHit2D*>(nativeHit);
    *out = VexalEngine::RaycastHit2D{};
    const Hit hit = CastRay(origin->x, origin->y, direction->x, direction->y, distance, filter->m_LayerMask.m_Mask);
    if (!hit.collider)
        return;
    out->normal = VexalEngine::Vector2{hit.nx, hit.ny};
    out->point = VexalEngine::Vector2{origin->x + direction->x * hit.distance, origin->y + direction->y * hit.distance};
    out->distance = hit.distance;
    out->collider = hit.collider;
}
ScriptingObjectPtr FindByInstanceID(int32_t id) { return id ? gCollider : nullptr; }
void Log(int32_t, ScriptingStringPtr, ScriptingObjectPtr) {}

void Start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        vexrt::Initialize();
        vexrt::RegisterInternalCall("VexalEngine.DebugLogHandler::Internal_Log", &Log);
        vexrt::RegisterInternalCall("VexalEngine.Time::get_deltaTime", &Delta);
        vexrt::RegisterInternalCall("VexalEngine.Time::get_fixedDeltaTime", &Delta);
        vexrt::RegisterInternalCall("VexalEngine.Component::get_transform", &TransformOfComponent);
        vexrt::RegisterInternalCall("VexalEngine.Component::GetComponentFastPath", &FindComponent);
        vexrt::RegisterInternalCall("VexalEngine.Transform::get_position_Injected", &GetPosition);
        vexrt::RegisterInternalCall("VexalEngine.Transform::set_position_Injected", &SetPosition);
        vexrt::RegisterInternalCall("VexalEngine.Transform::get_rotation_Injected", &GetRotation);
        vexrt::RegisterInternalCall("VexalEngine.Transform::set_rotation_Injected", &SetRotation);
        vexrt::RegisterInternalCall("VexalEngine.Rigidbody2D::get_velocity_Injected", &Velocity);
        vexrt::RegisterInternalCall("VexalEngine.Rigidbody2D::set_velocity_Injected", &SetVelocity);
        vexrt::RegisterInternalCall("VexalEngine.Rigidbody2D::get_drag", &Drag);
        vexrt::RegisterInternalCall("VexalEngine.Rigidbody2D::set_drag", &SetDrag);
        vexrt::RegisterInternalCall("VexalEngine.Rigidbody2D::get_gravityScale", &GravityScale);
        vexrt::RegisterInternalCall("VexalEngine.Rigidbody2D::set_gravityScale", &SetGravityScale);
        vexrt::RegisterInternalCall("VexalEngine.Rigidbody2D::get_bodyType", &BodyType);
        vexrt::RegisterInternalCall("VexalEngine.Physics2D::get_gravity_Injected", &Gravity);
        vexrt::RegisterInternalCall("VexalEngine.Physics2D::get_defaultPhysicsScene_Injected", &DefaultScene);
        vexrt::RegisterInternalCall("VexalEngine.Physics2D::get_queriesHitTriggers", &HitTriggers);
        vexrt::RegisterInternalCall("VexalEngine.PhysicsScene2D::Raycast_Internal_Injected", &Raycast);
        vexrt::RegisterInternalCall("VexalEngine.Object::FindObjectFromInstanceID", &FindByInstanceID);
        vexrt::RegisterInternalCall("VexalEngine.Quaternion::Internal_FromEulerRad_Injected", &QuaternionBindings::Internal_FromEulerRad_Injected);
        vexrt::RegisterInternalCall("VexalEngine.Quaternion::Internal_ToEulerRad_Injected", &QuaternionBindings::Internal_ToEulerRad_Injected);
        vexrt::RegisterInternalCall("VexalEngine.Quaternion::AngleAxis_Injected", &QuaternionBindings::AngleAxis_Injected);
        host::input::ResetInputDevices();
        InputKit::StartInputKit();
        gCollider = vexrt::New<VexalEngine::Collider2D>();
        gCollider->m_CachedPtr = reinterpret_cast<void*>(uintptr_t(0x1000));
    });
}

float StartX(int i) { return float(i % 50) * 0.5f; }
// Back to the start once a player has reached the wall, so every frame runs and turns alike.
bool PastCourse(float x) { return x > 38.5f; }

void BM_PlayersPerFrame_Vx(benchmark::State& state)
{
    Start();
    auto* input = vexrt::New<BindingStore>();
    input->m_CachedPtr = reinterpret_cast<void*>(uintptr_t(0x1000));
    input->CreateActions();
    BindingStore::Instance = input;
    std::vector<PlayerController*> players;
    std::vector<Native> natives(kPlayers);
    std::vector<Pose> poses(kPlayers);
    std::vector<Body> bodies(kPlayers);
    for (int i = 0; i < kPlayers; ++i)
        try
        {
            auto* transform = vexrt::New<VexalEngine::Transform>();
            transform->m_CachedPtr = &poses[size_t(i)];
            auto* body = vexrt::New<Rigidbody2D>();
            body->m_CachedPtr = &bodies[size_t(i)];
            natives[size_t(i)] = Native{transform, body};
            auto* player = vexrt::New<PlayerController>();
            player->Ctor();
            player->m_CachedPtr = &natives[size_t(i)];
            poses[size_t(i)].position.x = StartX(i);
            player->Awake();
            player->Start();
            player->effectsEnabled = false;
            player->moveSpeed = 10.0f;
            player->groundMask.m_Mask = 1 << kGroundLayer;
            player->wallMask.m_Mask = 1 << kWallLayer;
            players.push_back(player);
        }
        catch (const vexrt::ManagedException& e)
        {
            char text[256] = {};
            vexrt::StringToUTF8(e.Get()->get_Message(), text, sizeof text);
            state.SkipWithError(text);
            return;
        }
    host::input::GetKeyboard().SetKey(275, true); // right arrow held
    for (auto _ : state)
    {
        GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PreUpdate_NewInputUpdate)();
        for (int i = 0; i < kPlayers; ++i)
        {
            PlayerController* player = players[size_t(i)];
            player->Update();
            player->FixedUpdate();
            if (PastCourse(poses[size_t(i)].position.x))
                poses[size_t(i)].position.x = StartX(i);
        }
    }
    host::input::GetKeyboard().SetKey(275, false);
    float sum = 0.0f;
    for (const Pose& pose : poses)
        sum += pose.position.x;
    benchmark::DoNotOptimize(sum);
    BindingStore::Instance = nullptr;
    PlayerController::Instance = nullptr;
}
BENCHMARK(BM_PlayersPerFrame_Vx);

// The same rules over plain data: ground history, walls, wall slide, timers, running.
struct PlainPlayer
{
    Quaternionf rotation;
    float x = 0.0f, y = 0.0f, vx = 0.0f, vy = 0.0f, drag = 0.0f, gravityScale = 1.0f, baseGravityScale = 1.0f;
    float moveInput = 0.0f, groundAngle = 0.0f, wallAngle = 0.0f, turnSign = 1.0f;
    float hoverTimer = 0.0f, wallJumpTimer = 0.0f, landingLockTimer = 0.0f, wallStickTimer = 0.0f, launchLockTimer = 0.0f, wallRejoinTimer = 0.0f;
    bool groundHistory[6] = {}, jumpBuffer[12] = {}, onWall = false, wasGrounded = false, hardLandingArmed = false, facingFlag = false;
    int groundIndex = 0, jumpIndex = 0;
};

bool Grounded(PlainPlayer& p)
{
    bool any = false;
    for (bool slot : p.groundHistory)
        any |= slot;
    if (any && !p.wasGrounded)
        p.wasGrounded = true, p.wallStickTimer = 0.0f;
    else if (!any)
        p.wasGrounded = false;
    return any;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The kit's actions the plain players read, as the scripts' horizontal axis and jump.
struct PlainInput
{
    host::input::kit::ActionSet set;
    host::input::kit::OneAxisAction horizontal;
    host::input::kit::Action* jump;
    PlainInput()
    {
        host::input::kit::Action& left = set.CreateAction("left");
        host::input::kit::Action& right = set.CreateAction("right");
        left.AddBinding(host::input::kit::Binding::OfKey(83));
        right.AddBinding(host::input::kit::Binding::OfKey(84));
        jump = &set.CreateAction("jump");
        jump->AddBinding(host::input::kit::Binding::OfKey(76));
        horizontal = set.CreateOneAxisAction(left, right);
    }
};

constexpr float kRadToDeg = 57.29578f, kDegToRad = 0.0174532924f;
float EulerZ(const Quaternionf& rotation)
{
    Vector3f euler;
    QuaternionBindings::Internal_ToEulerRad_Injected(&rotation, &euler);
    const float z = euler.z * kRadToDeg;
    return z < 0.0f ? z + 360.0f : z;
}
Quaternionf FromEulerZ(float degrees)
{
    const Vector3f euler(0.0f, 0.0f, degrees * kDegToRad);
    Quaternionf rotation;
    QuaternionBindings::Internal_FromEulerRad_Injected(&euler, &rotation);
    return rotation;
}

void PlainUpdate(PlainPlayer& p, const PlainInput& input)
{
    const float axis = input.horizontal.Value();
    benchmark::DoNotOptimize(input.jump->WasPressed());
    const float target = axis == 0.0f ? 0.0f : (axis > 0.0f ? 1.0f : -1.0f);
    p.moveInput = p.moveInput + (target - p.moveInput) * Clamp(kDelta * 10.0f, 0.0f, 1.0f);
    // Ground: five surface rays stopping at the middle once one hits, then four ground rays.
    float slopeDot = 1.0f;
    bool anyHit = false;
    const float offsets[5] = {-0.75f, -0.375f, 0.0f, 0.375f, 0.75f};
    for (int i = 0; i < 5; ++i)
    {
        const Hit hit = CastRay(p.x + offsets[i], p.y, 0.0f, -1.0f, 1.25f, 1 << kGroundLayer);
        if (hit.collider)
        {
            p.groundAngle = std::atan2(hit.nx, hit.ny) * 57.29578f;
            slopeDot = hit.ny;
            anyHit = true;
        }
        if (anyHit && i == 1)
            break;
    }
    bool grounded = false;
    for (int j = 0; j <= 3 && !grounded; ++j)
        grounded = CastRay(p.x - 0.75f + float(j) * 0.5f, p.y, 0.0f, -1.0f, 1.25f, 1 << kGroundLayer).collider && slopeDot >= 1.0f - 70.0f / 90.0f;
    p.groundHistory[p.groundIndex] = grounded;
    p.groundIndex = (p.groundIndex + 1) % 6;
    p.jumpIndex = (p.jumpIndex + 1) % 12;
    p.jumpBuffer[p.jumpIndex] = false;
    // Walls: four heights, both sides.
    const float t = Clamp(std::fmod(EulerZ(p.rotation) / 45.0f, 2.0f), 0.0f, 1.0f);
    const float reach = 0.75f + (1.0606601f - 0.75f) * t + 0.3f;
    bool contact = false;
    for (int j = 0; j <= 3 && !contact; ++j)
    {
        const float oy = p.y - 0.75f + float(j) * 0.5f;
        const Hit left = CastRay(p.x, oy, -1.0f, 0.0f, reach, 1 << kWallLayer);
        const Hit right = CastRay(p.x, oy, 1.0f, 0.0f, reach, 1 << kWallLayer);
        const float aL = std::atan2(left.ny, left.nx) * 57.29578f, aR = std::atan2(right.ny, right.nx) * 57.29578f;
        float sL = aL >= 0.0f ? 1.0f : -1.0f, sR = aR >= 0.0f ? 1.0f : -1.0f;
        if (sL < 0.0f && std::fabs(aL) <= 10.0f)
            sL = 1.0f;
        if (sR < 0.0f && 180.0f - std::fabs(aR) <= 10.0f)
            sR = 1.0f;
        contact = (sL > 0.0f && left.collider) || (sR > 0.0f && right.collider && !Grounded(p) && p.wallRejoinTimer <= 0.0f);
        if (contact)
        {
            p.onWall = true;
            p.drag = p.vy < 0.05f ? 4.0f : 1.5f;
            p.wallAngle = std::atan2(left.collider ? left.nx : right.nx, left.collider ? left.ny : right.ny) * 57.29578f;
        }
    }
    if (!contact && p.onWall)
        p.onWall = false, p.drag = 1.5f, p.wallStickTimer = 0.0f;
    if (p.vy <= -10.0f && p.drag > 0.0f && !p.onWall)
        p.drag = 0.0f;
    if (p.vy <= -50.0f)
        p.hardLandingArmed = true;
    else if (p.hardLandingArmed && !Grounded(p))
        p.hardLandingArmed = false;
    p.hoverTimer = Clamp(p.hoverTimer - kDelta, 0.0f, 2.0f);
    p.wallJumpTimer = Clamp(p.wallJumpTimer - kDelta, 0.0f, 10.0f);
    p.landingLockTimer = Clamp(p.landingLockTimer - kDelta, 0.0f, 10.0f);
    p.wallStickTimer = Clamp(p.wallStickTimer - kDelta, 0.0f, 10.0f);
    p.launchLockTimer = Clamp(p.launchLockTimer - kDelta, 0.0f, 10.0f);
    p.wallRejoinTimer = Clamp(p.wallRejoinTimer - kDelta, 0.0f, 0.2f);
    p.gravityScale = p.hoverTimer > 0.0f ? 0.0f : p.baseGravityScale;
    if (Grounded(p))
        p.rotation = FromEulerZ(-p.groundAngle), p.drag = 1.5f;
    else if (p.onWall)
        p.rotation = FromEulerZ(-p.wallAngle);
    else
        p.groundAngle = 0.0f;
}

void PlainFixedUpdate(PlainPlayer& p)
{
    const bool grounded = Grounded(p);
    if (((!p.facingFlag && p.moveInput > 0.0f) || (p.facingFlag && p.moveInput < 0.0f)) && grounded)
        p.facingFlag = !p.facingFlag, p.turnSign = -p.turnSign;
    const float step = 10.0f * kDelta * p.moveInput;
    if (!grounded)
    {
        p.x += step;
        return;
    }
    const Vector3f forward(0.0f, 0.0f, 1.0f);
    Quaternionf slope;
    QuaternionBindings::AngleAxis_Injected(-p.groundAngle, &forward, &slope);
    const VexalEngine::Vector3 moved =
        VexalEngine::Quaternion::op_Multiply(VexalEngine::Quaternion{slope.x, slope.y, slope.z, slope.w}, VexalEngine::Vector3{step, 0.0f, 0.0f});
    p.x += moved.x;
    p.y += moved.y;
}

void BM_PlayersPerFrame_Base(benchmark::State& state)
{
    Start();
    std::vector<PlainPlayer> players(kPlayers);
    for (int i = 0; i < kPlayers; ++i)
        players[size_t(i)].x = StartX(i);
    PlainInput input;
    host::input::GetKeyboard().SetKey(275, true); // right arrow held
    for (auto _ : state)
    {
        GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PreUpdate_NewInputUpdate)();
        for (int i = 0; i < kPlayers; ++i)
        {
            PlainPlayer& p = players[size_t(i)];
            PlainUpdate(p, input);
            PlainFixedUpdate(p);
            if (PastCourse(p.x))
                p.x = StartX(i);
        }
    }
    host::input::GetKeyboard().SetKey(275, false);
    float sum = 0.0f;
    for (const PlainPlayer& p : players)
        sum += p.x;
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_PlayersPerFrame_Base);
} // namespace
