#include "Modules/Audio/Public/AudioListener.h"
#include "Host/Audio/ChannelGroup.h"
#include "Host/Audio/DSP.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioErrorCheck.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr char kSource[] = "Modules/Audio/Public/AudioListener";
#define CHECKED_AS(call, text) CheckFMODResult((call), kSource, __LINE__, text)

void HandleListenerDidAddComponent(void* receiver, int32_t, MessageData&)
{
    static_cast<AudioListener*>(receiver)->ApplyFilters();
}

void InitializeAudioListenerClass()
{
    GetMessageHandlerTable().RegisterHandler(AudioListener::GetTypeStatic(), kDidAddComponent, &HandleListenerDidAddComponent, &TypeRecords::Component);
}

// A unit direction of the transform: turned by its rotation, mirrored by a negative scale,
// never shortened by scale; zero when it cannot be normalized.
Vector3f ListenerAxis(Transform& transform, Vector3f axis, float scaleSign)
{
    Vector3f direction = transform.TransformDirection(axis * scaleSign);
    const float length = Magnitude(direction);
    return length > 0.00001f ? direction / length : Vector3f(0, 0, 0);
}

template <class F>
void ForEachScriptFilter(GameObject& go, bool create, F&& visit)
{
    dynamic_array<AudioCustomFilter*> filters(kMemTempAlloc);
    CollectScriptFilters(go, create, filters);
    for (AudioCustomFilter* filter : filters)
        visit(*filter);
}
} // namespace

VX_IMPLEMENT_OBJECT(AudioListener, AudioListener, kTypeFlagsNone, info.initCallback = &InitializeAudioListenerClass);

AudioListener* GetCurrentAudioListener()
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioManagedObject* listener = manager ? manager->GetAudioListener() : nullptr;
    return listener ? static_cast<AudioListener*>(listener) : nullptr;
}

AudioListener::AudioListener(MemLabelId label, CreationMode mode) : AudioBehaviour(label, mode) {}

AudioListener::~AudioListener() { m_ManagerNode.Unlink(); }

void AudioListener::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_ExtensionProperties.entries.clear();
}

template <class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(AudioListener)

void AudioListener::Update()
{
    ResolveVelocityUpdateMode(m_VelocityUpdateMode, *this);
    if (m_VelocityUpdateMode == kVelocityUpdateDynamic)
        DoUpdate();
}

void AudioListener::FixedUpdate()
{
    ResolveVelocityUpdateMode(m_VelocityUpdateMode, *this);
    if (m_VelocityUpdateMode == kVelocityUpdateFixed)
        DoUpdate();
}

void AudioListener::DoUpdate()
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go ? static_cast<Transform*>(go->QueryTransform()) : nullptr;
    AudioManager* manager = GetAudioManagerPtr();
    if (!transform || !manager)
        return;
    m_ListenerMatrix = transform->GetWorldToLocalMatrix();
    const Vector3f position = transform->GetPosition();
    const TimeManager* time = GetTimeManagerPtr();
    m_Velocity = (position - m_LastPosition) * (time ? time->GetActiveTime().inverseDeltaTime : 0.0f);
    const Vector3f scale = transform->GetWorldScaleLossy();
    const Vector3f up = ListenerAxis(*transform, Vector3f(0, 1, 0), scale.y < 0 ? -1.0f : 1.0f);
    const Vector3f forward = ListenerAxis(*transform, Vector3f(0, 0, 1), scale.z < 0 ? -1.0f : 1.0f);
    manager->UpdateListener({position.x, position.y, position.z}, {m_Velocity.x, m_Velocity.y, m_Velocity.z}, {up.x, up.y, up.z},
                            {forward.x, forward.y, forward.z}, m_ListenerMatrix.GetPtr());
    m_LastPosition = position;
}

void AudioListener::AddToManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager)
        return;
    GameObject* go = GetGameObjectPtr();
    if (Transform* transform = go ? static_cast<Transform*>(go->QueryTransform()) : nullptr)
        m_LastPosition = transform->GetPosition();
    manager->AddAudioListener(m_ManagerNode);
    ApplyFilters();
    DoUpdate();
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(m_ManagerNode);
    m_ManagerNode.Unlink();
}

void AudioListener::ApplyFilters()
{
    GameObject* go = GetGameObjectPtr();
    AudioManager* manager = GetAudioManagerPtr();
    if (!go || !manager || !manager->GetChannelGroup_FX_IgnoreVolume())
        return;
    ForEachScriptFilter(*go, true, [&](AudioCustomFilter& filter) {
        audio::DSP* dsp = filter.GetOrCreateDSP();
        if (!dsp)
            return;
        if (filter.m_PlayedBy)
        {
            WarningStringObject("GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are "
                                "instantiated separately, the custom script DSP filter components may only be used by either the AudioSource or "
                                "AudioListener at a time. In this case it was attached to the AudioSource firstly, so it remains connected to that.",
                                GetInstanceID());
            return;
        }
        filter.m_Listener = this;
        CHECKED_AS(dsp->remove(), "dsp->remove()");
        CHECKED_AS(manager->GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0), "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    });
}

void AudioListener::ReleaseFilters()
{
    if (GameObject* go = GetGameObjectPtr())
        ForEachScriptFilter(*go, false, [](AudioCustomFilter& filter) { filter.Release(); });
}
