#include "Managed/Engine/Graphics.h"
#include "Managed/Engine/Quaternion.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Level/LevelTypes.h"
#include "Managed/Game/Player/PlayerTypes.h"
#include "Managed/Packages/Tween/TweenKit.h"

namespace Brellix::Game
{
using Tweening::kFixedUpdate;
using Tweening::TweenCallback;
using Tweening::TweenKit;
using VexalEngine::Quaternion;

namespace
{
Transform* TransformOfObject(GameObject* object) { return static_cast<Transform*>(Alive(object)->get_transform()); }
void SetLayer(Component* component, const char* layerName) { GameObjectOf(component)->set_layer(LayerMask::NameToLayer(GameText(layerName))); }
// Child 4, the tip, goes to child 0 (ready) or child 3 (resting).
void MoveTip(TransformArray* parts, int32_t to) { Alive(ElementOf(parts, 4))->set_position(Alive(ElementOf(parts, to))->get_position()); }
} // namespace

Vector3 IntervalSpawner::SlotOffset(int32_t index) const
{
    const int32_t half = slotCount / 2;
    const float spacing = loopLength / float(slotCount);
    Vector3 offset{0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < index; ++i)
    {
        if (i < half - 1)
            offset.x += spacing;
        else if (i == half - 1)
            offset.y -= 1.0f;
        else
            offset.x -= spacing;
    }
    return offset;
}

void IntervalSpawner::Start()
{
    carriers = PlatformCarrierArray::New(riderCount);
    riderSlot = IntArray::New(riderCount);
    BuildSlots();
    BuildRiders();
    for (int32_t i = 0; i < riderCount; ++i)
        carriers->Elements()[i] = Alive(riders->Elements()[i])->GetComponent<PlatformCarrier>();
    baseScale = TransformOf(this)->get_localScale();
    stepInterval = cycleTime / float(slotCount / 2);
    InvokeRepeating(GameText(kRiderStepMethod), stepInterval, stepInterval);
}

void IntervalSpawner::BuildSlots()
{
    slots = GameObjectArray::New(slotCount);
    Transform* own = TransformOf(this);
    for (int32_t i = 0; i < slotCount; ++i)
        slots->Elements()[i] = static_cast<GameObject*>(VexalEngine::Object::Instantiate(Alive(static_cast<VexalEngine::Object*>(slotPrefab)),
                                                                                         own->get_position() + SlotOffset(i), own->get_rotation(), own));
}

void IntervalSpawner::BuildRiders()
{
    riders = GameObjectArray::New(riderCount);
    if (riderCount < 1)
        return;
    const int32_t half = slotCount / 2;
    riders->Elements()[0] = riderTemplate;
    ElementOf(riderSlot, 0) = 1;
    for (int32_t k = 1; k < riderCount; ++k)
    {
        const Vector3 at = TransformOfObject(ElementOf(slots, half))->get_position();
        const Quaternion turn = Quaternion::Euler(0.0f, 0.0f, k < riderCount / 2 ? 0.0f : 180.0f);
        riders->Elements()[k] = static_cast<GameObject*>(VexalEngine::Object::Instantiate(Alive(static_cast<VexalEngine::Object*>(riderTemplate)), at, turn));
        // More riders than half the loop would start past its last slot: they wrap round it.
        const int32_t start = VexalEngine::Mathf::Clamp(k - 1 + half + 1, 0, slotCount);
        riderSlot->Elements()[k] = slotCount > 0 ? start % slotCount : 0;
    }
}

void RiderSquash::Restore() { TweenKit::ScaleTo(rider, Vector3{1.0f, 1.0f, 1.0f}, 0.05f)->SetUpdate(kFixedUpdate); }

void IntervalSpawner::Step()
{
    started = true;
    const int32_t half = slotCount / 2;
    for (int32_t i = 0; i < int32_t(NotNull(riders)->Length()); ++i)
    {
        Transform* rider = TransformOfObject(riders->Elements()[i]);
        int32_t& slot = ElementOf(riderSlot, i);
        PlatformCarrier* carrier = Alive(ElementOf(carriers, i));
        TweenKit::MoveTo(rider, TransformOfObject(ElementOf(slots, slot))->get_position(), 0.2f)->SetUpdate(kFixedUpdate);
        auto* squash = vexrt::New<RiderSquash>();
        squash->rider = rider;
        TweenKit::ScaleTo(rider, Vector3{0.5f, 0.5f, 0.5f}, 0.05f)->SetUpdate(kFixedUpdate)->OnComplete(TweenCallback::Bind<&RiderSquash::Restore>(squash));
        if (carrier->carrying)
            Alive(PlayerController::Instance)->launchLockTimer = 0.1f;
        if (half == slot + 1 && carrier->carrying)
            Invoke(GameText(kLoopEventMethod), eventDelay);
        if (slot == half || slot == 0)
        {
            TweenKit::RotateTo(rider, Vector3{0.0f, 0.0f, rider->get_eulerAngles().z - 180.0f}, 0.1f, 1);
            if (slot == half && carrier->carrying)
                carrier->Invoke(GameText(kCornerCarrierMethod), 0.2f);
        }
        slot = slot + 1 == slotCount ? 0 : slot + 1;
    }
}

void IntervalSpawner::FireLoopEvent() { NotNull(onLoopEvent)->Invoke(eventSourcesA, eventSourcesB, eventDuration); }

void IntervalSpawner::OnDrawGizmos()
{
    if (slotCount < 2)
        return;
    VexalEngine::Gizmos::set_color(Color{0.0f, 1.0f, 1.0f, 1.0f});
    const Vector3 origin = TransformOf(this)->get_position();
    for (int32_t i = 0; i < slotCount; ++i)
        VexalEngine::Gizmos::DrawWireSphere(origin + SlotOffset(i), 0.5f);
}

void Launcher::OnStart()
{
    parts = TransformArray::New(TransformOf(this)->get_childCount());
    for (int32_t i = 0; i < int32_t(parts->Length()); ++i)
        parts->Elements()[i] = TransformOf(this)->GetChild(i);
    Alive(effect)->set_enabled(false);
    SetLayer(this, kLauncherIdleLayer);
}

void Launcher::OnCarried()
{
    PlayerController* player = Alive(PlayerController::Instance);
    Transform* own = TransformOf(this);
    if (!player->scaleOverridden)
        NotNull(Alive(progress)->onEnter)->Invoke();
    SetLayer(this, kLauncherSeatedLayer);
    TransformOf(player)->set_localScale(own->get_localScale());
    player->scaleOverridden = true;
    if (aimArmed)
        return;
    TransformOf(player)->set_position(own->get_position() + own->get_up() * seatOffset);
    MoveTip(parts, 0);
    Alive(effect)->set_enabled(true);
    if (VexalEngine::Object::op_Implicit(progress) && !progress->moving)
        progress->Advance();
}

void Launcher::OnReleased()
{
    PlayerController* player = Alive(PlayerController::Instance);
    TransformOf(player)->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
    player->scaleOverridden = false;
    MoveTip(parts, 3);
    Alive(effect)->set_enabled(false);
}

void Launcher::Prime()
{
    MoveTip(parts, 0);
    Alive(effect)->set_enabled(true);
}

void Launcher::Aim()
{
    MoveTip(parts, 3);
    if (!aimArmed)
        return;
    TweenKit::RotateTo(TransformOf(this), Vector3{0.0f, 0.0f, aimAngle}, aimDuration, 0)->OnComplete(TweenCallback::Bind<&Launcher::Launch>(this));
}

void Launcher::Launch()
{
    Alive(effect)->set_enabled(false);
    if (carrying)
        Alive(PlayerController::Instance)->Launch(TransformOf(this)->get_up() * launchSpeed);
}

namespace
{
float MusicLeft(AudioSource* music) { return Alive(Alive(music)->get_clip())->get_length() - music->get_time(); }
} // namespace

void MusicProgress::Update()
{
    Launcher* seat = Alive(launcher);
    if (!moving && !seat->aimArmed)
        remainingTime = MusicLeft(music);
    if (remainingTime < primeThreshold && !seat->aimArmed)
        seat->Prime();
    if (remainingTime > lastRemaining)
        seat->Aim();
    lastRemaining = remainingTime;
}

void MusicProgress::Advance()
{
    // The music left is read once, as the path starts: each segment takes its share of it.
    if (!moving)
        remainingTime = MusicLeft(music) + timeOffset;
    LinePathDrawer* drawer = Alive(path);
    TransformList* waypoints = NotNull(drawer->points);
    Launcher* seat = Alive(launcher);
    if (waypointIndex + 1 < waypoints->get_Count())
    {
        moving = true;
        const Vector3 to = Alive(waypoints->get_Item(waypointIndex + 1))->get_position();
        const float segment = Vector3::Distance(Alive(waypoints->get_Item(waypointIndex))->get_position(), to);
        TweenKit::MoveTo(TransformOf(seat), to, segment / drawer->TotalLength() * remainingTime)
            ->SetUpdate(kFixedUpdate)
            ->SetEase(1) // linear
            ->OnComplete(TweenCallback::Bind<&MusicProgress::Reached>(this));
        return;
    }
    if (!moving)
        return;
    seat->aimArmed = true;
    seat->Aim();
    Alive(seat->pathEffect)->set_enabled(false);
    moving = false;
    NotNull(onPathEndMusic)->Invoke(endSourcesA, endSourcesB, endDuration);
    NotNull(onPathEnd)->Invoke();
    NotNull(onPathEndCheckpoint)->Invoke(endCheckpointIndex, Alive(checkpointPoint)->get_position());
    SetLayer(seat, kLauncherIdleLayer);
}

void ReturnMoverGroup::Start()
{
    movers = ReturnMoverList::Create();
    GameObjectOf(this)->GetComponentsInChildren<ReturnMover>(false, movers);
}

void ReturnMoverGroup::StartAll()
{
    for (int32_t i = 0; i < NotNull(movers)->get_Count(); ++i)
        Alive(movers->get_Item(i))->StartMove();
}

void ReturnMoverGroup::ResetAll()
{
    for (int32_t i = 0; i < NotNull(movers)->get_Count(); ++i)
    {
        ReturnMover* mover = Alive(movers->get_Item(i));
        mover->moverCheckpoint = groupCheckpoint;
        mover->ResetMove();
    }
}
} // namespace Brellix::Game
