#include "Samples/SampleScripts.h"
#include <cmath>
#include <cstdio>
#include <string>
#include "Host/ManagedRuntime/CoreLib/FileSystem.h"
#include "Host/ManagedRuntime/CoreLib/Format.h"
#include "Host/Input/InputKit.h"
#include "Managed/Engine/Animation/Animation.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Audio/Audio.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/ParticleSystem/ParticleSystem.h"
#include "Managed/Engine/Physics2D/Physics2D.h"
#include "Managed/Engine/Random.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Renderer.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/SceneManagement.h"
#include "Managed/Engine/Time.h"
#include "Managed/Engine/Transform.h"
#include "Managed/Engine/YieldInstructions.h"
#include "Managed/Serializer/Core/CompositeSerializer.h"
#include "Managed/Serializer/Core/SerializationUtility.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"
#include "Managed/Packages/Tween/TweenKit.h"

namespace Brellix::Samples
{
using namespace VexalEngine;
using VexalEngine::Component;
using VexalEngine::GameObject;
using VexalEngine::Object;
using VexalEngine::Transform;
using VexalEngine::SceneManagement::SceneManager;

namespace
{
vexrt::String* Text(const char* utf8) { return vexrt::NewStringUTF8(utf8); }

template <class... Args>
void Say(const char* format, Args... args)
{
    Debug::Log(vexrt::String::Format(Text(format), args...));
}

Transform* TransformOf(Component* component) { return static_cast<Transform*>(vexrt::Ref(component)->get_transform()); }

constexpr KeyCode kSpace = KeyCode(32);
constexpr KeyCode kFailKey = KeyCode('f'); // f: a script exception on request, for the log's exception text
constexpr KeyCode kBackKey = KeyCode('b');
constexpr int32_t kReportEvery = 60;
} // namespace

VX_SERIALIZABLE(SampleProgress)
VX_SERIALIZABLE(SampleVisits)
VX_SERIALIZABLE(SampleShelf)
// The shelf's tools are a list behind an interface-typed field: its formatter is compiled here,
// where the list's type is known.
VX_REGISTER_AT_START(SampleShelfTools) { Parvex::Serialization::CompileSerializer<vexrt::List<vexrt::String*>*>(); }

using Parvex::Serialization::DataFormat;
using Parvex::Serialization::SerializationUtility;

namespace
{
vexrt::String* SaveFilePath(const char* fileName) { return vexrt::Path::Combine(Application::get_persistentDataPath(), Text(fileName)); }

// What a save file gave: its record (null when there is no file, or it holds none), or that it
// could not be read whole, in which case it must not be saved over.
template <class Record>
struct LoadedRecord
{
    Record* record = nullptr;
    bool unreadable = false;
};

template <class Record>
LoadedRecord<Record> LoadRecord(const char* fileName)
{
    vexrt::String* path = SaveFilePath(fileName);
    if (!vexrt::File::Exists(path))
        return {};
    // A record read in part would be saved back as what was read: any error ends the read.
    auto* context = Parvex::Serialization::DeserializationContext::Create();
    context->get_Config()->get_DebugContext()->set_ErrorHandlingPolicy(Parvex::Serialization::ErrorHandlingPolicy::ThrowOnErrors);
    try
    {
        return {SerializationUtility::DeserializeValue<Record*>(vexrt::File::ReadAllBytes(path), DataFormat::Binary, context)};
    }
    catch (const vexrt::ManagedException& e)
    {
        if (!Parvex::Serialization::general::IsAbort(e))
            throw;
        Debug::LogError(vexrt::String::Format(Text("Sample: the save {0} cannot be read, so it is kept as it is: {1}"), path, e.Get()->get_Message()));
        return {nullptr, true};
    }
}

template <class Record>
void SaveRecord(Record* record, const char* fileName)
{
    vexrt::Directory::CreateDirectory(Application::get_persistentDataPath());
    vexrt::File::WriteAllBytes(SaveFilePath(fileName), SerializationUtility::SerializeValue<Record*>(record, DataFormat::Binary, nullptr));
}
} // namespace

vexrt::String* SampleProgress::FilePath() { return SaveFilePath(kFileName); }
SampleProgress* SampleProgress::Load(bool& unreadable)
{
    LoadedRecord<SampleProgress> loaded = LoadRecord<SampleProgress>(kFileName);
    unreadable = loaded.unreadable;
    return loaded.record;
}
void SampleProgress::Save() { SaveRecord(this, kFileName); }

int32_t SampleVisits::Visit(const char* script)
{
    LoadedRecord<SampleVisits> loaded = LoadRecord<SampleVisits>(kFileName);
    if (loaded.unreadable)
        return 0;
    auto record = loaded.record;
    if (!record)
        record = vexrt::New<SampleVisits>();
    if (!record->visits)
        record->visits = VisitCounts::Create();
    if (!record->frames)
        record->frames = FrameList::Create();
    int32_t visits = 0;
    record->visits->TryGetValue(Text(script), visits);
    record->visits->set_Item(Text(script), ++visits);
    record->frames->Add(Time::get_frameCount());
    SaveRecord(record, kFileName);
    Say("Sample: {0} visits {1}, starts saved {2}", Text(script), visits, record->frames->get_Count());
    return visits;
}

namespace
{
// Null when the save is there but cannot be read: it is then left alone.
SampleProgress* LoadOrNew()
{
    bool unreadable = false;
    SampleProgress* progress = SampleProgress::Load(unreadable);
    if (unreadable)
        return nullptr;
    return progress ? progress : vexrt::New<SampleProgress>();
}
} // namespace

void SampleMover::Update()
{
    Transform* transform = TransformOf(this);
    transform->set_position(transform->get_position() + Vector3{Time::get_deltaTime(), 0.0f, 0.0f});
    if (Time::get_frameCount() % kReportEvery == 0)
        Say("Sample: mover at {0} on frame {1}", transform->get_position().ToString(), Time::get_frameCount());
}

void SampleDirector::Start()
{
    ObjectArrayOf* movers = Object::FindObjectsOfType(vexrt::TypeObjectOf(vexrt::ClassOf<SampleMover>()));
    if (movers == nullptr || movers->Length() != 1)
    {
        Debug::LogError(Text("Sample: no Mover in the scene"));
        return;
    }
    GameObject* mover = static_cast<GameObject*>(static_cast<Component*>(movers->Elements()[0])->get_gameObject());
    Say("Sample: found {0} at {1}", mover->get_name(), TransformOf(mover->get_transform())->get_position().ToString());
    Say("Sample: random {0:F6}", Random::get_value());
    StartCoroutine(Sequence());
    if (SampleProgress* progress = LoadOrNew())
    {
        progress->runs += 1;
        Say("Sample: progress runs {0}", progress->runs);
        progress->Save();
    }
    SampleVisits::Visit("director");
}

vexrt::Coroutine SampleDirector::Sequence()
{
    const int32_t started = Time::get_frameCount();
    co_yield nullptr;
    Say("Sample: coroutine resumed after {0} frame", Time::get_frameCount() - started);
    co_yield WaitForSeconds::Make(0.25f);
    Say("Sample: coroutine waited a quarter second");
    m_SequenceDone = true;
}

void SampleDirector::Update()
{
    if (Input::GetKeyDown(kFailKey))
        vexrt::Raise<vexrt::InvalidOperationException>("Sample: the director was asked to fail");
    if (!m_SawTouch && Input::get_touchCount() > 0)
    {
        const Touch touch = Input::GetTouch(0);
        m_SawTouch = true;
        Say("Sample: touch {0} at {1}", touch.get_fingerId(), touch.get_position().ToString());
    }
    if (!m_SawKey && Input::GetKeyDown(kSpace))
    {
        m_SawKey = true;
        Say("Sample: space pressed on frame {0}", Time::get_frameCount());
    }
    if (m_SawTouch && m_SawKey && m_SequenceDone && !m_Leaving)
    {
        m_Leaving = true;
        Say("Sample: loading the second scene");
        SceneManager::LoadSceneAsyncByIndex(1);
    }
}

void SampleArrival::Start()
{
    Say("Sample: arrived in scene {0} at {1}", SceneManager::GetActiveScene().get_buildIndex(), TransformOf(this)->get_position().ToString());
    if (SampleProgress* progress = LoadOrNew())
    {
        progress->arrived = true;
        progress->bestTime = 0.25f;
        progress->note = Text("arrival");
        progress->Save();
    }
    SampleVisits::Visit("arrival");
}

void SampleArrival::Update()
{
    if (m_Leaving || !Input::GetKeyDown(kBackKey))
        return;
    m_Leaving = true;
    Say("Sample: loading the first scene back on frame {0}", Time::get_frameCount());
    SceneManager::LoadSceneAsyncByIndex(0);
}

void ReportPosition(Component* component, const char* format)
{
    if (Time::get_frameCount() % kReportEvery != 0)
        return;
    const Vector3 p = TransformOf(component)->get_position();
    Say(format, p.x, p.y, p.z, Time::get_frameCount());
}

void SampleBox::Update() { ReportPosition(this, "Sample: box at ({0:F3}, {1:F3}, {2:F3}) on frame {3}"); }
void SampleBox3D::Update() { ReportPosition(this, "Sample: 3D box at ({0:F3}, {1:F3}, {2:F3}) on frame {3}"); }

void SampleBox::OnMouseDown() { Say("Sample: box pressed on frame {0}", Time::get_frameCount()); }
void SampleBox::OnMouseUpAsButton() { Say("Sample: box released as a button on frame {0}", Time::get_frameCount()); }

void SamplePad::OnPadPulse() { pulsed = true; }

void SamplePad::Update()
{
    auto* animator = GetComponent<Animator>();
    const int32_t state = animator->GetCurrentAnimatorStateInfo(0).get_fullPathHash();
    if (dashedFrom != 0 && state != dashedFrom)
    {
        dashedFrom = 0;
        Say("Sample: pad dashed into state {0} on frame {1}, particle time {2:F3}", state, Time::get_frameCount(), GetComponent<ParticleSystem>()->get_time());
    }
    if (Input::get_touchCount() > 0 && Input::GetTouch(0).get_phase() == TouchPhase::Began)
    {
        animator->SetTrigger(vexrt::NewStringUTF8("Dash"));
        auto* particles = GetComponent<ParticleSystem>();
        particles->Play();
        particles->Emit(12);
        dashedFrom = state;
        Say("Sample: pad dash on frame {0}", Time::get_frameCount());
    }
    if (!pulsed)
        return;
    pulsed = false;
    Say("Sample: pad pulse, scale {0:F3} on frame {1}", TransformOf(this)->get_localScale().x, Time::get_frameCount());
}

void SampleGroundProbe::Start()
{
    const Vector3 at = TransformOf(this)->get_position();
    const VexalEngine::RaycastHit2D hit = Physics2D::Raycast(Vector2{at.x, at.y}, Vector2{0.0f, -1.0f}, 50.0f, kDefaultRaycastLayers);
    if (VexalEngine::RaycastHit2D::op_Implicit(hit))
        Say("Sample: ground at {0:F2}", hit.get_distance());
    else
        Say("Sample: no ground below");
}

void SampleChime::Start()
{
    auto* source = static_cast<AudioSource*>(GetComponentInChildren(vexrt::TypeObjectOf(vexrt::ClassOf<AudioSource>()), false));
    const double at = AudioSettings::get_dspTime() + 1.0;
    source->PlayScheduled(at);
    // The mixer truncates a scheduled time to its sample; the log names that sample.
    Say("Sample: scheduled at sample {0}", int64_t(at * AudioSettings::get_outputSampleRate()));
}

void SamplePendulum::Update() { ReportPosition(this, "Sample: pendulum at ({0:F3}, {1:F3}, {2:F3}) on frame {3}"); }

void SampleCameraLog::OnPreCull() { Say("Sample: precull {0}", static_cast<GameObject*>(get_gameObject())->get_name()); }
void SampleCameraLog::OnPreRender() { Say("Sample: prerender {0}", static_cast<GameObject*>(get_gameObject())->get_name()); }
void SampleCameraLog::OnPostRender() { Say("Sample: postrender {0}", static_cast<GameObject*>(get_gameObject())->get_name()); }

void SampleVisibility::OnBecameVisible() { Say("Sample: {0} visible", static_cast<GameObject*>(get_gameObject())->get_name()); }
void SampleVisibility::OnBecameInvisible() { Say("Sample: {0} invisible", static_cast<GameObject*>(get_gameObject())->get_name()); }

void SampleLeaver::Update()
{
    if (++m_Updates != 2)
        return;
    Transform* transform = TransformOf(this);
    transform->set_position(transform->get_position() + Vector3{100.0f, 0.0f, 0.0f});
}

void SampleSleepLog::Start() { m_Awake = Object::FindObjectsOfType<VexalEngine::Rigidbody2D>(); }

void SampleSleepLog::Update()
{
    for (uint32_t i = 0; i < m_Awake->Length(); ++i)
    {
        auto body = m_Awake->Elements()[i];
        if (body == nullptr || !body->IsSleeping())
            continue;
        Say("Sample: {0} sleeps after step {1}", static_cast<GameObject*>(body->get_gameObject())->get_name(), m_Steps);
        m_Awake->Elements()[i] = nullptr;
    }
}

void SampleButtonLog::Clicked() { Debug::Log(Text("Sample: button clicked")); }

void SampleFormLog::EditEnded(vexrt::String* text) { Say("Sample: edit ended \"{0}\"", text); }
void SampleFormLog::ValueChanged(int32_t value) { Say("Sample: value changed to {0}", value); }

void SampleTint::Start()
{
    Shader* shader = Shader::Find(Text("Unlit/Color"));
    if (shader == nullptr)
    {
        Debug::LogError(Text("Sample: no Unlit/Color shader"));
        return;
    }
    Material* material = Material::Make(shader);
    material->set_color(tint);
    GetComponent<Renderer>()->set_material(material);
    ObjectArrayOf* cameras = Object::FindObjectsOfType(vexrt::TypeObjectOf(vexrt::ClassOf<Camera>()));
    if (cameras == nullptr || cameras->Length() == 0)
    {
        Debug::LogError(Text("Sample: no camera in the scene"));
        return;
    }
    const Vector3 quad = TransformOf(this)->get_position();
    TransformOf(static_cast<Component*>(cameras->Elements()[0]))->set_position(Vector3{quad.x, quad.y, quad.z - 10.0f});
    Say("Sample: tinted {0} {1}", static_cast<GameObject*>(get_gameObject())->get_name(), tint.ToString());
}

void SampleInputKit::Start()
{
    m_Actions = InputKit::ActionSet::Make();
    m_Jump = m_Actions->CreateAction(Text("jump"));
    m_Jump->AddDefaultKeyBinding(host::input::kit::kKeySpace);
    m_Jump->AddDefaultControlBinding(host::input::kit::kAction1);
    InputKit::Action* left = m_Actions->CreateAction(Text("left"));
    left->AddDefaultKeyBinding(host::input::kit::kKeyLeftArrow);
    left->AddDefaultControlBinding(host::input::kit::kLeftStickLeft);
    InputKit::Action* right = m_Actions->CreateAction(Text("right"));
    right->AddDefaultKeyBinding(host::input::kit::kKeyRightArrow);
    right->AddDefaultControlBinding(host::input::kit::kLeftStickRight);
    m_Horizontal = m_Actions->CreateOneAxisAction(left, right);
}

void SampleInputKit::Update()
{
    if (m_Jump->get_WasPressed())
        Say("Sample: jump pressed on frame {0}", Time::get_frameCount());
    const float horizontal = m_Horizontal->get_Value();
    if (horizontal != m_LastHorizontal)
    {
        m_LastHorizontal = horizontal;
        Say("Sample: horizontal {0}", horizontal);
    }
}

void SampleTween::Ctor()
{
    MonoBehaviour::Ctor();
    ease = 30;
    distance = 8.0f;
    duration = 1.0f;
}

void SampleTween::Start() { Application::set_targetFrameRate(60); }

namespace
{
void DoomedTweenCompleted(vexrt::Object*) { Debug::LogError(Text("Sample: the destroyed cube's tween completed")); }
} // namespace

void SampleTween::Update()
{
    // The frames after the rate changes are still of other lengths: the tweens start once a
    // frame of a sixtieth of a second has come.
    if (m_StartFrame != 0 || std::fabs(Time::get_deltaTime() - 1.0f / 60.0f) > 1e-4f)
        return;
    Transform* transform = TransformOf(this);
    const Vector3 at = transform->get_position();
    transform->set_position(Vector3{0.0f, at.y, at.z});
    Tweening::TweenKit::MoveTo(transform, Vector3{distance, at.y, at.z}, duration)->SetEase(ease)->Play();
    m_Doomed = vexrt::New<GameObject>();
    m_Doomed->CtorNamed(Text("Doomed Cube"));
    Tweening::TweenKit::ScaleTo(m_Doomed->get_transform(), 3.0f, duration)->OnComplete(Tweening::TweenCallback::Create(nullptr, &DoomedTweenCompleted));
    m_StartFrame = Time::get_frameCount();
    m_StartTime = Time::get_time();
}

void SampleTween::LateUpdate()
{
    if (m_StartFrame == 0)
        return;
    const int32_t after = Time::get_frameCount() - m_StartFrame;
    if (after == 10)
        Object::Destroy(m_Doomed);
    if (after == 30 || after == 60)
        Say("Sample: tween x {0:F6} at {1:F2} s", TransformOf(this)->get_position().x, Time::get_time() - m_StartTime);
}
} // namespace Brellix::Samples

namespace Brellix::Samples
{
void SampleShelf::BeforeSerializeHook()
{
    if (!itemNames || itemNames->Length() == 0)
        return;
    stock = ShelfStock::Create();
    for (uint32_t i = 0; i < itemNames->Length(); ++i)
        stock->set_Item(itemNames->Elements()[i], itemCounts && i < itemCounts->Length() ? itemCounts->Elements()[i] : 0);
    auto* names = vexrt::List<vexrt::String*>::Create();
    for (uint32_t i = 0; toolNames && i < toolNames->Length(); ++i)
        names->Add(toolNames->Elements()[i]);
    tools = reinterpret_cast<vexrt::IEnumerable*>(names); // an interface pointer is the object's own address
    // Stored empty: what the player reads back can only come from the record.
    itemNames = NameArray::New(0);
    itemCounts = vexrt::ArrayOf<int32_t>::New(0);
    toolNames = NameArray::New(0);
}

void SampleShelfReader::Start()
{
    if (!VexalEngine::Object::op_Implicit(shelf))
    {
        Debug::LogError(Text("Sample: no shelf asset"));
        return;
    }
    if (!shelf->stock || !shelf->tools)
    {
        Debug::LogError(Text("Sample: the shelf came without its stock or its tools"));
        return;
    }
    std::string toolList;
    vexrt::Object* walk = vexrt::IEnumerable::GetEnumerator(reinterpret_cast<vexrt::Object*>(shelf->tools.Get()));
    while (vexrt::IEnumerator::MoveNext(walk))
    {
        auto* name = static_cast<vexrt::String*>(vexrt::IEnumerator::get_Current(walk));
        toolList += (toolList.empty() ? "" : " and ") + Parvex::Serialization::Utf8(name);
    }
    int32_t apples = 0, pears = 0;
    shelf->stock->TryGetValue(Text("apples"), apples);
    shelf->stock->TryGetValue(Text("pears"), pears);
    Say("Sample: shelf holds {0} apples and {1} pears, tools {2}", apples, pears, Text(toolList.c_str()));
}

void SampleSpawner::Start()
{
    if (!VexalEngine::Object::op_Implicit(prefab))
    {
        Debug::LogError(Text("Sample: the spawner has no prefab"));
        return;
    }
    for (int32_t i = 0; i < 2; ++i)
    {
        auto* clone = static_cast<GameObject*>(Object::Instantiate(prefab));
        Transform* transform = static_cast<Transform*>(clone->get_transform());
        transform->set_position(Vector3{10.0f * float(i), 0.0f, 0.0f});
        Say("Sample: spawned {0} as object {1}", clone->get_name(), clone->GetInstanceID());
    }
}

void SampleSpawned::Start()
{
    Transform* transform = TransformOf(this);
    auto* owner = static_cast<GameObject*>(get_gameObject());
    if (transform->get_childCount() == 0)
    {
        Debug::LogError(vexrt::String::Format(Text("Sample: {0} on object {1} has no child"), label, owner->GetInstanceID()));
        return;
    }
    Transform* parent = transform->GetChild(0)->get_parent();
    Say("Sample: {0} started on object {1}, its child hangs under object {2}", label, owner->GetInstanceID(),
        static_cast<GameObject*>(parent->get_gameObject())->GetInstanceID());
}

void SampleSpawned::Update()
{
    if (++m_Updates == 3)
        Say("Sample: {0} on object {1} updated 3 times at x {2}", label, static_cast<GameObject*>(get_gameObject())->GetInstanceID(),
            TransformOf(this)->get_position().x);
}
void SampleLevelLoader::Start()
{
    Say("Sample: loading {0}", sceneName);
    SceneManager::LoadSceneByName(sceneName);
}

namespace
{
// A field of the object's class (or its bases) by name; T must be the field's own type.
template <class T>
T FieldOf(vexrt::Object* object, const char* name)
{
    const vexrt::FieldInfo* field = vexrt::FindField(vexrt::Ref(object)->GetClass(), name);
    if (!field)
        vexrt::Raise<vexrt::MissingMemberException>(name);
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(object) + field->offset);
}

// The live instance of one of the game's singletons (the player, the game-flow manager), or null
// when no level holds one.
Component* GameSingleton(const char* className)
{
    const vexrt::Image* game = vexrt::FindImage("Brellix.Game.dll");
    vexrt::Class* klass = game ? vexrt::ClassFromName(game, "", className) : nullptr;
    const vexrt::FieldInfo* instance = klass ? vexrt::FindField(klass, "Instance") : nullptr;
    if (!instance || !instance->staticAddress)
        return nullptr;
    auto* found = *static_cast<Component**>(instance->staticAddress);
    return Object::op_Implicit(found) ? found : nullptr;
}

int32_t Flag(bool value) { return value ? 1 : 0; }
} // namespace

void SamplePlayerProbe::Update()
{
    if (Time::get_time() < float(m_NextSecond))
        return;
    m_NextSecond = int32_t(std::floor(Time::get_time())) + 1;
    Component* player = GameSingleton("PlayerController");
    if (!player)
        return;
    // Grounded is any entry of the player's ground history, as the player itself reads it.
    bool grounded = false;
    if (auto* history = FieldOf<vexrt::ArrayOf<bool>*>(player, "groundHistory"))
        for (uint32_t i = 0; i < history->Length(); ++i)
            grounded = grounded || history->Elements()[i];
    const Vector3 p = TransformOf(player)->get_position();
    Say("Sample: player at ({0:F3}, {1:F3}) grounded {2} wall {3} rope {4} portal {5}", p.x, p.y, Flag(grounded), Flag(FieldOf<bool>(player, "onWall")),
        Flag(FieldOf<bool>(player, "onRope")), Flag(FieldOf<bool>(player, "inPortal")));
}

void SampleCourseProbe::Update()
{
    Component* player = GameSingleton("PlayerController");
    if (!player)
        return;
    const Vector3 p = TransformOf(player)->get_position();
    if (!m_Started)
        m_StartY = p.y, m_Started = true;
    if (Component* camera = Camera::get_main(); everyFrame && camera)
    {
        const Vector3 eye = TransformOf(camera)->get_position();
        Say("Sample: on frame {0} the player at {1:F3} {2:F3}, the camera at {3:F3} {4:F3}", Time::get_frameCount(), p.x, p.y, eye.x, eye.y);
    }
    if (!m_Dropped && p.y < m_StartY - 1.0f)
    {
        m_Dropped = true;
        Say("Sample: player dropped below its start on frame {0}", Time::get_frameCount());
    }
    if (!m_Outside && (p.x < left || p.x > right || p.y < bottom))
    {
        m_Outside = true;
        Say("Sample: player left the course on frame {0}", Time::get_frameCount());
    }
}

void SampleRunProbe::Update()
{
    Component* manager = GameSingleton("PauseManager");
    if (!manager)
        return;
    const bool running = FieldOf<bool>(manager, "timerRunning");
    if (running && !m_WasRunning)
        m_StartFrame = Time::get_frameCount();
    if (m_WasRunning && !running)
    {
        Say("Sample: clock stopped after {0} frames", Time::get_frameCount() - m_StartFrame);
        // Every digit of the time, so that a reader gets back the very float the manager holds.
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.9g", double(FieldOf<float>(manager, "elapsed")));
        Say("Sample: run ended after {0} s with {1} deaths and {2} collected, past checkpoint {3}", vexrt::NewStringUTF8(seconds),
            FieldOf<int32_t>(manager, "deaths"), FieldOf<int32_t>(manager, "collected"), FieldOf<int32_t>(manager, "checkpointIndex"));
    }
    m_WasRunning = running;
}
} // namespace Brellix::Samples

namespace Brellix::Samples
{
void SampleMusicProbe::Start()
{
    Say("Sample: probe watches {0}", Object::op_Implicit(watched) ? watched->get_name() : Text("nothing"));
    // The mixer truncates a scheduled time to its sample; so does this.
    const int32_t rate = AudioSettings::get_outputSampleRate();
    Say("Sample: probe started at sample {0} of {1} a second", int64_t(AudioSettings::get_dspTime() * rate), rate);
    if (onStart)
        onStart->Invoke();
}

void SampleMusicProbe::Pulse() { Say("Sample: pulse on frame {0}", Time::get_frameCount()); }

void SampleLevelChain::Start()
{
    int32_t count = 0;
    // A loop in the links ends the walk after as many levels as the game has at most.
    for (vexrt::Object* level = first; Object::op_Implicit(static_cast<Object*>(level)) && count < 100; level = FieldOf<vexrt::Object*>(level, "nextLevel"))
    {
        auto* file = static_cast<Object*>(FieldOf<vexrt::Object*>(level, "levelFile"));
        Say("Sample: level {0} saves to {1}", FieldOf<vexrt::String*>(level, "sceneName"),
            Object::op_Implicit(file) ? FieldOf<vexrt::String*>(file, "fileName") : Text("nothing"));
        ++count;
    }
    Say("Sample: {0} levels in the chain", count);
}
} // namespace Brellix::Samples
