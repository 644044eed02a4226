// The scripts of the sample scenes the default Data plays: the director finds the mover by its
// script type, runs a coroutine, waits for a touch and a key from the input script and loads the
// second scene; both scenes keep the samples' progress in a save file.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/Events.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/MonoBehaviour.h"
#include "Managed/Engine/Physics2D/Rigidbody2D.h"
#include "Managed/Engine/ScriptableObject.h"
#include "Managed/Serializer/Engine/SerializedEngineBases.h"
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Packages/Input/InputKit.h"

namespace Brellix::Samples
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;

// What the sample scenes remember between runs, saved in the binary save format under the
// persistent data path.
#define VX_MEMBERS_SampleProgress(F, S, M, X) \
    F(int32_t, runs, FieldAttr::Public) \
    F(bool, arrived, FieldAttr::Public) \
    F(float, bestTime, FieldAttr::Public) \
    F(vexrt::String*, note, FieldAttr::Public)
class SampleProgress : public vexrt::Object
{
    VX_CLASS(SampleProgress, vexrt::Object, "Brellix.Samples", "SampleProgress", "Brellix.Samples.dll", TypeAttr::Public | TypeAttr::Serializable)
    static constexpr const char* kFileName = "sample-progress.sav";
    static vexrt::String* FilePath();
    // Null when there is no file (or the file holds no progress), and when the file cannot be
    // read whole, which `unreadable` tells apart (the error is logged, naming the file).
    static SampleProgress* Load(bool& unreadable);
    // Creates the folder when it is missing.
    void Save();
};

using VisitCounts = vexrt::Dictionary<vexrt::String*, int32_t>;
using FrameList = vexrt::List<int32_t>;
// How often each sample script has started, and the frame of each start, saved beside the progress.
#define VX_MEMBERS_SampleVisits(F, S, M, X) \
    F(VisitCounts*, visits, FieldAttr::Public) \
    F(FrameList*, frames, FieldAttr::Public)
class SampleVisits : public vexrt::Object
{
    VX_CLASS(SampleVisits, vexrt::Object, "Brellix.Samples", "SampleVisits", "Brellix.Samples.dll", TypeAttr::Public | TypeAttr::Serializable)
    static constexpr const char* kFileName = "sample-visits.sav";
    // Loads the record (a new one when there is none), counts one visit of `script` on this
    // frame, saves it and answers that script's visits; 0, saving nothing, when the record's
    // file cannot be read whole.
    static int32_t Visit(const char* script);
};

// Walks its transform along x by one unit a second and reports where it is now and then.
#define VX_MEMBERS_SampleMover(F, S, M, X) \
    M("Update", &SampleMover::Update, MethodAttr::Private)
class SampleMover : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleMover, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleMover", "Brellix.Samples.dll", TypeAttr::Public)
    void Update();
};

#define VX_MEMBERS_SampleDirector(F, S, M, X) \
    F(bool, m_SawTouch, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, m_SawKey, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, m_SequenceDone, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, m_Leaving, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Start", &SampleDirector::Start, MethodAttr::Private) \
    M("Update", &SampleDirector::Update, MethodAttr::Private)
class SampleDirector : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleDirector, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleDirector", "Brellix.Samples.dll", TypeAttr::Public)
    void Start();
    void Update();

private:
    vexrt::Coroutine Sequence();
};

// Says it arrived, with the scene it is in; the b key loads the first scene back.
#define VX_MEMBERS_SampleArrival(F, S, M, X) \
    F(bool, m_Leaving, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Start", &SampleArrival::Start, MethodAttr::Private) \
    M("Update", &SampleArrival::Update, MethodAttr::Private)
class SampleArrival : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleArrival, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleArrival", "Brellix.Samples.dll", TypeAttr::Public)
    void Start();
    void Update();
};

// Reports where its falling box is every 60 frames, and when a tap presses it and lets it go.
#define VX_MEMBERS_SampleBox(F, S, M, X) \
    M("Update", &SampleBox::Update, MethodAttr::Private) \
    M("OnMouseDown", &SampleBox::OnMouseDown, MethodAttr::Private) \
    M("OnMouseUpAsButton", &SampleBox::OnMouseUpAsButton, MethodAttr::Private)
class SampleBox : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleBox, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleBox", "Brellix.Samples.dll", TypeAttr::Public)
    void Update();
    void OnMouseDown();
    void OnMouseUpAsButton();
};

// Reports the pad's scale in the frame after its pulse clip's event fired. A tap dashes it: the
// "Dash" trigger and a burst of its particles; it reports the state the dash led into.
#define VX_MEMBERS_SamplePad(F, S, M, X) \
    F(bool, pulsed, FieldAttr::Private) \
    F(int32_t, dashedFrom, FieldAttr::Private) \
    M("Update", &SamplePad::Update, MethodAttr::Private) \
    M("OnPadPulse", &SamplePad::OnPadPulse, MethodAttr::Public)
class SamplePad : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SamplePad, VexalEngine::MonoBehaviour, "Brellix.Samples", "SamplePad", "Brellix.Samples.dll", TypeAttr::Public)
    void Update();
    void OnPadPulse();
};

// Reports where its 3D box is every 60 frames: it falls onto a static box and rests there.
#define VX_MEMBERS_SampleBox3D(F, S, M, X) M("Update", &SampleBox3D::Update, MethodAttr::Private)
class SampleBox3D : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleBox3D, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleBox3D", "Brellix.Samples.dll", TypeAttr::Public)
    void Update();
};

// Casts a ray straight down from where it stands and says how far below the ground is.
#define VX_MEMBERS_SampleGroundProbe(F, S, M, X) M("Start", &SampleGroundProbe::Start, MethodAttr::Private)
class SampleGroundProbe : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleGroundProbe, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleGroundProbe", "Brellix.Samples.dll", TypeAttr::Public)
    void Start();
};

// Schedules its child's source's clip one second ahead on the audio clock and says at which sample.
#define VX_MEMBERS_SampleChime(F, S, M, X) M("Start", &SampleChime::Start, MethodAttr::Private)
class SampleChime : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleChime, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleChime", "Brellix.Samples.dll", TypeAttr::Public)
    void Start();
};

// Reports where the box swinging on its hinge is every 60 frames.
#define VX_MEMBERS_SamplePendulum(F, S, M, X) M("Update", &SamplePendulum::Update, MethodAttr::Private)
class SamplePendulum : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SamplePendulum, VexalEngine::MonoBehaviour, "Brellix.Samples", "SamplePendulum", "Brellix.Samples.dll", TypeAttr::Public)
    void Update();
};

// Says when its camera culls, starts and ends rendering, with the camera's game object name.
#define VX_MEMBERS_SampleCameraLog(F, S, M, X) \
    M("OnPreCull", &SampleCameraLog::OnPreCull, MethodAttr::Private) \
    M("OnPreRender", &SampleCameraLog::OnPreRender, MethodAttr::Private) \
    M("OnPostRender", &SampleCameraLog::OnPostRender, MethodAttr::Private)
class SampleCameraLog : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleCameraLog, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleCameraLog", "Brellix.Samples.dll", TypeAttr::Public)
    void OnPreCull();
    void OnPreRender();
    void OnPostRender();
};

// Says when its renderer becomes visible and invisible to the cameras.
#define VX_MEMBERS_SampleVisibility(F, S, M, X) \
    M("OnBecameVisible", &SampleVisibility::OnBecameVisible, MethodAttr::Private) \
    M("OnBecameInvisible", &SampleVisibility::OnBecameInvisible, MethodAttr::Private)
class SampleVisibility : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleVisibility, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleVisibility", "Brellix.Samples.dll", TypeAttr::Public)
    void OnBecameVisible();
    void OnBecameInvisible();
};

// Leaves the view on its second frame: 100 units along x.
#define VX_MEMBERS_SampleLeaver(F, S, M, X) \
    F(int32_t, m_Updates, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Update", &SampleLeaver::Update, MethodAttr::Private)
class SampleLeaver : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleLeaver, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleLeaver", "Brellix.Samples.dll", TypeAttr::Public)
    void Update();
};

// Says when each 2D body of its scene first falls asleep, counted in physics steps: when its
// stack came to rest.
#define VX_MEMBERS_SampleSleepLog(F, S, M, X) \
    F(vexrt::ArrayOf<VexalEngine::Rigidbody2D*>*, m_Awake, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(int32_t, m_Steps, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Start", &SampleSleepLog::Start, MethodAttr::Private) \
    M("FixedUpdate", &SampleSleepLog::FixedUpdate, MethodAttr::Private) \
    M("Update", &SampleSleepLog::Update, MethodAttr::Private)
class SampleSleepLog : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleSleepLog, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleSleepLog", "Brellix.Samples.dll", TypeAttr::Public)
    void Start();
    // Runs once before each step of the frame's physics.
    void FixedUpdate() { ++m_Steps; }
    void Update();
};

using ShelfStock = vexrt::Dictionary<vexrt::String*, int32_t>;
using NameArray = vexrt::ArrayOf<vexrt::String*>;
// A shelf asset. The engine stores neither a dictionary nor a field of an interface type, so
// its stock and its tools live in the record the engine does store. The data tool hands it its
// contents as plain arrays, which move into the stock and the tools before it is written.
#define VX_MEMBERS_SampleShelf(F, S, M, X) \
    F(NameArray*, itemNames, FieldAttr::Public) \
    F(vexrt::ArrayOf<int32_t>*, itemCounts, FieldAttr::Public) \
    F(NameArray*, toolNames, FieldAttr::Public) \
    F(ShelfStock*, stock, FieldAttr::Public) \
    F(vexrt::IEnumerable*, tools, FieldAttr::Public)
class SampleShelf : public Parvex::Serialization::SerializedScriptableObject
{
    VX_CLASS(SampleShelf, Parvex::Serialization::SerializedScriptableObject, "Brellix.Samples", "SampleShelf", "Brellix.Samples.dll", TypeAttr::Public)
    void BeforeSerializeHook() override;
};

// Reports what the shelf asset it names holds once it is loaded.
#define VX_MEMBERS_SampleShelfReader(F, S, M, X) \
    F(SampleShelf*, shelf, FieldAttr::Public) \
    M("Start", &SampleShelfReader::Start, MethodAttr::Private)
class SampleShelfReader : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleShelfReader, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleShelfReader", "Brellix.Samples.dll", TypeAttr::Public)
    void Start();
};

// Paints its quad in its colour field: a material over the shader found as "Unlit/Color", given
// to its renderer; then brings the camera in front of the quad.
#define VX_MEMBERS_SampleTint(F, S, M, X) \
    F(VexalEngine::Color, tint, FieldAttr::Public) \
    M("Start", &SampleTint::Start, MethodAttr::Private)
class SampleTint : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleTint, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleTint", "Brellix.Samples.dll", TypeAttr::Public)
    void Start();
};

// The canvas scene's button calls it through its stored click event.
#define VX_MEMBERS_SampleButtonLog(F, S, M, X) M("Clicked", &SampleButtonLog::Clicked, MethodAttr::Public)
class SampleButtonLog : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleButtonLog, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleButtonLog", "Brellix.Samples.dll", TypeAttr::Public)
    void Clicked();
};

// The form scene's input field and drop-down call it through their stored events.
#define VX_MEMBERS_SampleFormLog(F, S, M, X) \
    M("EditEnded", &SampleFormLog::EditEnded, MethodAttr::Public) \
    M("ValueChanged", &SampleFormLog::ValueChanged, MethodAttr::Public)
class SampleFormLog : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleFormLog, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleFormLog", "Brellix.Samples.dll", TypeAttr::Public)
    void EditEnded(vexrt::String* text);
    void ValueChanged(int32_t value);
};

// Reads the input kit: says on which frame `jump` (Space, controller a) is pressed and the value
// of `horizontal` (the arrows and the left stick) whenever it changes.
#define VX_MEMBERS_SampleInputKit(F, S, M, X) \
    F(InputKit::ActionSet*, m_Actions, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(InputKit::Action*, m_Jump, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(InputKit::OneAxisAction*, m_Horizontal, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(float, m_LastHorizontal, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Start", &SampleInputKit::Start, MethodAttr::Private) \
    M("Update", &SampleInputKit::Update, MethodAttr::Private)
class SampleInputKit : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleInputKit, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleInputKit", "Brellix.Samples.dll", TypeAttr::Public)
    void Start();
    void Update();
};

// Tweens its cube's x from 0 to `distance` over `duration` seconds with the kit's ease number
// `ease`, at 60 frames a second, and reports x 30 and 60 frames after the start. A second cube,
// made here, is destroyed mid-tween: its tween must end without a word.
#define VX_MEMBERS_SampleTween(F, S, M, X) \
    F(int32_t, ease, FieldAttr::Public) \
    F(float, distance, FieldAttr::Public) \
    F(float, duration, FieldAttr::Public) \
    F(int32_t, m_StartFrame, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(float, m_StartTime, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(VexalEngine::GameObject*, m_Doomed, FieldAttr::Private | FieldAttr::NotSerialized) \
    M(".ctor", &SampleTween::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("Start", &SampleTween::Start, MethodAttr::Private) \
    M("Update", &SampleTween::Update, MethodAttr::Private) \
    M("LateUpdate", &SampleTween::LateUpdate, MethodAttr::Private)
class SampleTween : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleTween, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleTween", "Brellix.Samples.dll", TypeAttr::Public)
    void Ctor();
    void Start();
    void Update();
    void LateUpdate();
};

// Clones its prefab twice on start and moves the second clone 10 units along x.
#define VX_MEMBERS_SampleSpawner(F, S, M, X) \
    F(VexalEngine::GameObject*, prefab, FieldAttr::Public) \
    M("Start", &SampleSpawner::Start, MethodAttr::Private)
class SampleSpawner : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleSpawner, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleSpawner", "Brellix.Samples.dll", TypeAttr::Public)
    void Start();
};

// The script of the spawner's prefab: says on start which game object it runs on and where its
// first child hangs, and on its third update how far it is along x.
#define VX_MEMBERS_SampleSpawned(F, S, M, X) \
    F(vexrt::String*, label, FieldAttr::Public) \
    F(int32_t, m_Updates, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Start", &SampleSpawned::Start, MethodAttr::Private) \
    M("Update", &SampleSpawned::Update, MethodAttr::Private)
class SampleSpawned : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleSpawned, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleSpawned", "Brellix.Samples.dll", TypeAttr::Public)
    void Start();
    void Update();
};

// Loads its scene by name on start: the game's boot hands over to its first level this way.
#define VX_MEMBERS_SampleLevelLoader(F, S, M, X) \
    F(vexrt::String*, sceneName, FieldAttr::Public) \
    M("Start", &SampleLevelLoader::Start, MethodAttr::Private)
class SampleLevelLoader : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleLevelLoader, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleLevelLoader", "Brellix.Samples.dll", TypeAttr::Public)
    void Start();
};

// Says once a second where the game's player is and whether it stands on ground, touches a
// wall, hangs on a rope or is inside a portal. The player is the game image's, read by its
// field names, since the samples are built below the game.
#define VX_MEMBERS_SamplePlayerProbe(F, S, M, X) \
    F(int32_t, m_NextSecond, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Update", &SamplePlayerProbe::Update, MethodAttr::Private)
class SamplePlayerProbe : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SamplePlayerProbe, VexalEngine::MonoBehaviour, "Brellix.Samples", "SamplePlayerProbe", "Brellix.Samples.dll", TypeAttr::Public)
    void Update();
};

// Says on which frame the game's player first drops a unit below where it started, and on which
// it first leaves the box given by `left`, `right` and `bottom` (a course's extent), once each;
// with `everyFrame`, also where the player and the main camera are on each frame.
#define VX_MEMBERS_SampleCourseProbe(F, S, M, X) \
    F(float, left, FieldAttr::Public) \
    F(float, right, FieldAttr::Public) \
    F(float, bottom, FieldAttr::Public) \
    F(bool, everyFrame, FieldAttr::Public) \
    F(float, m_StartY, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, m_Started, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, m_Dropped, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, m_Outside, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Update", &SampleCourseProbe::Update, MethodAttr::Private)
class SampleCourseProbe : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleCourseProbe, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleCourseProbe", "Brellix.Samples.dll", TypeAttr::Public)
    void Update();
};

// Says once, as the game-flow manager's timer stops at the finish, how many frames the timer ran
// (paused ones too), then the run's time, deaths, collectables and last checkpoint, read by the
// manager's field names.
#define VX_MEMBERS_SampleRunProbe(F, S, M, X) \
    F(bool, m_WasRunning, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(int32_t, m_StartFrame, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Update", &SampleRunProbe::Update, MethodAttr::Private)
class SampleRunProbe : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleRunProbe, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleRunProbe", "Brellix.Samples.dll", TypeAttr::Public)
    void Update();
};

// The game's music checks: says on start which script it watches (one further down its scene)
// and the audio clock's sample, then calls `onStart`; says on which frame each `Pulse` comes.
#define VX_MEMBERS_SampleMusicProbe(F, S, M, X) \
    F(VexalEngine::MonoBehaviour*, watched, FieldAttr::Public) \
    F(VexalEngine::Events::VexalEvent<>*, onStart, FieldAttr::Public) \
    M("Start", &SampleMusicProbe::Start, MethodAttr::Private) \
    M("Pulse", &SampleMusicProbe::Pulse, MethodAttr::Public)
class SampleMusicProbe : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleMusicProbe, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleMusicProbe", "Brellix.Samples.dll", TypeAttr::Public)
    void Start();
    void Pulse();
};

// Says the game's levels in play order from `first` along their `nextLevel` links, each with
// its save file's name. The levels are the game image's, read by their field names.
#define VX_MEMBERS_SampleLevelChain(F, S, M, X) \
    F(VexalEngine::ScriptableObject*, first, FieldAttr::Public) \
    M("Start", &SampleLevelChain::Start, MethodAttr::Private)
class SampleLevelChain : public VexalEngine::MonoBehaviour
{
    VX_CLASS(SampleLevelChain, VexalEngine::MonoBehaviour, "Brellix.Samples", "SampleLevelChain", "Brellix.Samples.dll", TypeAttr::Public)
    void Start();
};

} // namespace Brellix::Samples
