#include "Managed/Engine/Audio/Audio.h"
#include <mutex>

namespace VexalEngine
{
void AudioSource::set_clip(AudioClip* clip) { icalls::AudioSource_set_clip(this, clip); }

void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale)
{
    if (VexalEngine::Object::op_Inequality(clip, nullptr) && clip->get_ambisonic())
        AudioExtensionManager::AddAndPlay(AudioExtensionManager::AddAmbisonicDecoderExtension(this));
    icalls::AudioSource_PlayOneShotHelper(this, clip, volumeScale);
}

namespace
{
// The kept extension when it is live, else a new scriptable object of the type when it derives
// from the extension class (null otherwise); the field takes the result either way.
template <class Extension>
Extension* Attach(Extension*& field, vexrt::Object* type)
{
    if (VexalEngine::Object::op_Inequality(field, nullptr))
        return field;
    vexrt::Object* created = ScriptableObject::CreateInstance(type);
    field = created && vexrt::IsSubclassOf(created->GetClass(), vexrt::ClassOf<Extension>()) ? static_cast<Extension*>(created) : nullptr;
    return field;
}
} // namespace

AudioSourceExtension* AudioSource::AddSpatializerExtension(vexrt::Object* type) { return Attach(spatializerExtension, type); }
AudioSourceExtension* AudioSource::AddAmbisonicExtension(vexrt::Object* type) { return Attach(ambisonicExtension, type); }
AudioListenerExtension* AudioListener::AddSpatializerExtension(vexrt::Object* type) { return Attach(spatializerExtension, type); }

// Listeners combine and remove by compare-and-swap, so subscribing from any thread is safe.
void AudioSettings::add_OnAudioConfigurationChanged(AudioConfigurationChangeHandler* handler)
{
    AudioConfigurationChangeHandler* seen = __atomic_load_n(&OnAudioConfigurationChanged, __ATOMIC_ACQUIRE);
    while (!__atomic_compare_exchange_n(&OnAudioConfigurationChanged, &seen, AudioConfigurationChangeHandler::Combine(seen, handler), false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE))
    {
    }
}

void AudioSettings::remove_OnAudioConfigurationChanged(AudioConfigurationChangeHandler* handler)
{
    AudioConfigurationChangeHandler* seen = __atomic_load_n(&OnAudioConfigurationChanged, __ATOMIC_ACQUIRE);
    while (!__atomic_compare_exchange_n(&OnAudioConfigurationChanged, &seen, AudioConfigurationChangeHandler::Remove(seen, handler), false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE))
    {
    }
}

void AudioSettings::InvokeOnAudioManagerUpdate() { AudioExtensionManager::Update(); }

void AudioSettings::InvokeOnAudioSourcePlay(AudioSource* source)
{
    AudioExtensionManager::AddAndPlay(AudioExtensionManager::AddSpatializerExtension(source));
    AudioClip* clip = source->get_clip();
    if (VexalEngine::Object::op_Inequality(clip, nullptr) && clip->get_ambisonic())
        AudioExtensionManager::AddAndPlay(AudioExtensionManager::AddAmbisonicDecoderExtension(source));
}

// ---- AudioExtensionManager: no definitions, so nothing matches ----
AudioSourceExtension* AudioExtensionManager::AddSpatializerExtension(AudioSource* source)
{
    if (!source)
        vexrt::RaiseNullReference();
    return VexalEngine::Object::op_Inequality(source->spatializerExtension, nullptr) ? source->spatializerExtension : nullptr;
}

AudioListenerExtension* AudioExtensionManager::AddSpatializerExtension(AudioListener* listener)
{
    if (!listener)
        vexrt::RaiseNullReference();
    return VexalEngine::Object::op_Inequality(listener->spatializerExtension, nullptr) ? listener->spatializerExtension : nullptr;
}

AudioSourceExtension* AudioExtensionManager::AddAmbisonicDecoderExtension(AudioSource* source)
{
    if (!source)
        vexrt::RaiseNullReference();
    return VexalEngine::Object::op_Inequality(source->ambisonicExtension, nullptr) ? source->ambisonicExtension : nullptr;
}

void AudioExtensionManager::AddAndPlay(AudioSourceExtension* extension)
{
    if (VexalEngine::Object::op_Equality(extension, nullptr))
        return;
    extension->Play();
    AddExtensionToManager(extension);
}

// No definitions ship with this player: the lists stay empty.
void AudioExtensionManager::RegisterBuiltinDefinitions()
{
    if (builtinDefinitionsRegistered)
        return;
    builtinDefinitionsRegistered = true;
    listenerSpatializerDefinitions = vexrt::List<AudioSpatializerExtensionDefinition*>::Create();
    sourceSpatializerDefinitions = vexrt::List<AudioSpatializerExtensionDefinition*>::Create();
    sourceAmbisonicDefinitions = vexrt::List<AudioAmbisonicExtensionDefinition*>::Create();
    extensionsToUpdate = vexrt::List<AudioSourceExtension*>::Create();
}

void AudioExtensionManager::AddExtensionToManager(AudioSourceExtension* extension)
{
    if (!extension)
        vexrt::RaiseNullReference();
    RegisterBuiltinDefinitions();
    if (extension->updateIndex != -1)
        return;
    extensionsToUpdate->Add(extension);
    extension->updateIndex = extensionsToUpdate->get_Count() - 1;
}

void AudioExtensionManager::RemoveExtensionFromManager(AudioSourceExtension* extension)
{
    if (!extension)
        vexrt::RaiseNullReference();
    RegisterBuiltinDefinitions();
    int32_t slot = extension->updateIndex;
    int32_t count = extensionsToUpdate->get_Count();
    if (slot >= 0 && slot < count)
    {
        AudioSourceExtension* last = extensionsToUpdate->get_Item(count - 1);
        extensionsToUpdate->set_Item(slot, last);
        last->updateIndex = slot;
        extensionsToUpdate->RemoveAt(count - 1);
    }
    extension->updateIndex = -1;
}

void AudioSourceExtension::OnDestroy()
{
    Stop();
    AudioExtensionManager::RemoveExtensionFromManager(this);
    if (VexalEngine::Object::op_Equality(audioSource, nullptr))
        return;
    if (audioSource->spatializerExtension == this)
        audioSource->spatializerExtension = nullptr;
    if (audioSource->ambisonicExtension == this)
        audioSource->ambisonicExtension = nullptr;
}

namespace
{
bool StillPlaying(AudioSource* source) { return VexalEngine::Object::op_Inequality(source, nullptr) && source->get_enabled() && source->get_isPlaying(); }
} // namespace

void AudioExtensionManager::Update()
{
    RegisterBuiltinDefinitions();
    auto* listener = GetAudioListener();
    if (listener && vexrt::IsSubclassOf(listener->GetClass(), vexrt::ClassOf<AudioListener>()))
        if (AudioListenerExtension* extension = AddSpatializerExtension(static_cast<AudioListener*>(listener)))
            extension->ExtensionUpdate();
    for (int32_t i = 0; i < extensionsToUpdate->get_Count(); ++i)
        extensionsToUpdate->get_Item(i)->ExtensionUpdate();

    // A few extensions per update are checked for a source that stopped.
    if (nextStopIndex >= extensionsToUpdate->get_Count())
        nextStopIndex = 0;
    if (extensionsToUpdate->get_Count() == 0)
        return;
    int32_t position = nextStopIndex;
    for (int32_t visits = extensionsToUpdate->get_Count() / 8 + 1; visits > 0 && extensionsToUpdate->get_Count() > 0; --visits)
    {
        AudioSourceExtension* extension = extensionsToUpdate->get_Item(position);
        if (!StillPlaying(extension->audioSource))
        {
            extension->Stop();
            RemoveExtensionFromManager(extension);
            if (position >= extensionsToUpdate->get_Count())
                position = 0;
        }
        else
            position = (position + 1) % extensionsToUpdate->get_Count();
    }
    nextStopIndex = position;
}

} // namespace VexalEngine

VX_AUDIO_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
