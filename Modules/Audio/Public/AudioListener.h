#pragma once
// The ear of the mix: gives the kit's listener the position, velocity and orientation of its
// game object; sources compute their 3D values against the most recently added one.
#include "Modules/Audio/Public/AudioSource.h"

class AudioListener : public AudioBehaviour, public AudioManagedObject
{
    VX_DECLARE_OBJECT(AudioListener, AudioBehaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioListener(MemLabelId label, CreationMode mode);
    ~AudioListener() override;

    void ResetToDefaults() override;
    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void ApplyFilters();
    void ReleaseFilters();

    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    const Matrix4x4f& GetListenerMatrix() const { return m_ListenerMatrix; }
    AudioExtensionProperties& GetExtensionProperties() { return m_ExtensionProperties; }

    void AudioFrameUpdate() override { Update(); }
    void AudioFixedUpdate() override { FixedUpdate(); }
    void AudioCleanup() override { ReleaseFilters(); }
    void AudioReattach() override { ApplyFilters(); }

    int32_t m_VelocityUpdateMode = kVelocityUpdateAuto; // as stored; auto is resolved on the first update

private:
    void DoUpdate();

    Vector3f m_LastPosition;
    Vector3f m_Velocity;
    Matrix4x4f m_ListenerMatrix = Matrix4x4f::identity;
    AudioList<AudioManagedObject> m_ManagerNode{this};
    AudioExtensionProperties m_ExtensionProperties;
};

// The listener sources compute against: the most recently added enabled one, or null.
AudioListener* GetCurrentAudioListener();
