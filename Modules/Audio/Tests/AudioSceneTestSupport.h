#pragma once
// Sources and listeners on game objects over the manual-output manager, with a frame clock of
// 0.02 s, so velocities are position steps x 50.
#include <optional>
#include <vector>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/Tests/ScopedTestTimeManager.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Transform/Transform.h"

namespace audiotests
{
class AudioSceneTest : public ManualAudioTest
{
protected:
    void SetUp() override
    {
        ManualAudioTest::SetUp();
        time = m_Time.emplace().Get();
        time->ResetTime(true);
    }
    void TearDown() override
    {
        for (GameObject* go : objects)
            DestroyObjectHighLevel(go);
        for (Object* o : assets)
            DeleteObjectInternal(o);
        m_Time.reset();
        ManualAudioTest::TearDown();
    }
    GameObject& Make(const char* name, const char* component, Vector3f position = Vector3f(0, 0, 0))
    {
        const char* names[] = {"Transform", component, nullptr};
        GameObject& go = CreateGameObject(name, names);
        go.QueryComponent<Transform>()->SetPosition(position);
        objects.push_back(&go);
        return go;
    }
    static void Blend(AudioSource& source, float level)
    {
        Keyframe key(0, level);
        source.m_SpatialBlendCurve.Assign(&key, &key + 1);
    }
    // A loaded mono clip of constant samples at the output rate.
    AudioClip& Clip(float value, size_t frames) { return Clip(std::vector<float>(frames, value)); }
    // A loaded mono clip of these samples at the output rate.
    AudioClip& Clip(const std::vector<float>& samples)
    {
        const size_t frames = samples.size();
        AudioClip* clip = CreateObjectFromCode<AudioClip>();
        clip->m_Resource.m_Source = WavFile(samples).c_str();
        clip->m_Frequency = rate;
        clip->m_Channels = 1;
        clip->m_Length = float(frames) / rate;
        clip->InitAfterLoad(0);
        EXPECT_EQ(clip->GetLoadState(), kSoundLoaded);
        assets.push_back(clip);
        return *clip;
    }
    // What a centred mono sample of `value` gives each output side (equal power).
    static float Centred(float value) { return value * std::cos(float(M_PI) / 4.0f); }

    std::optional<ScopedTestTimeManager> m_Time;
    TimeManager* time = nullptr;
    std::vector<GameObject*> objects;
    std::vector<Object*> assets;
};
} // namespace audiotests
