#include "Samples/SampleTimeline.h"
#include <cmath>
#include "Host/ManagedRuntime/CoreLib/Format.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Director/PlayableDirector.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/PlayableExtensions.h"
#include "Managed/Engine/Time.h"
#include "Managed/Engine/Transform.h"

namespace Brellix::Samples
{
using namespace VexalEngine;
using namespace VexalEngine::Playables;
using VexalEngine::Audio::AudioClipPlayable;
using VexalEngine::Audio::AudioPlayableBinding;

namespace
{
vexrt::String* Text(const char* utf8) { return vexrt::NewStringUTF8(utf8); }
int64_t OutputSample() { return int64_t(AudioSettings::get_dspTime() * AudioSettings::get_outputSampleRate()); }
constexpr KeyCode kMuteKey = KeyCode('m');
} // namespace

Playable SampleMusicTimeline::CreatePlayable(PlayableGraph graph, GameObject*)
{
    AudioClipPlayable music = AudioClipPlayable::Create(graph, clip, true);
    PlayableOutput output = get_outputs()->Elements()[0].CreateOutput(graph);
    PlayableOutputExtensions::SetReferenceObject(output, this);
    PlayableOutputExtensions::SetSourcePlayable(output, music);
    return AudioClipPlayable::op_Implicit(music);
}

vexrt::ArrayOf<PlayableBinding>* SampleMusicTimeline::get_outputs()
{
    auto* outputs = vexrt::ArrayOf<PlayableBinding>::New(1);
    outputs->Elements()[0] = AudioPlayableBinding::Create(Text("Music"), this);
    return outputs;
}

void SampleMusicDirector::Start()
{
    auto* director = GetComponent<PlayableDirector>();
    if (Object::op_Equality(director, nullptr))
    {
        Debug::LogError(Text("Sample: no director beside the music script"));
        return;
    }
    director->Play();
    Debug::Log(vexrt::String::Format(Text("Sample: music director played at sample {0}"), OutputSample()));
    if (Object::op_Implicit(track))
    {
        Timeline::TrackClipArray* clips = track->SortClips();
        vexrt::String* first = clips->Length() ? vexrt::Ref(clips->Elements()[0])->get_displayName() : Text("none");
        Debug::Log(vexrt::String::Format(Text("Sample: timeline track '{0}' from {1:F2} to {2:F2} s, {3} clips, the first '{4}'"), track->get_name(), track->GetStart(),
                                         track->GetEnd(), track->ClipCount(), first));
    }
}

void SampleMusicDirector::Update()
{
    if (m_Muted || !Input::GetKeyDown(kMuteKey))
        return;
    m_Muted = true;
    if (Object::op_Equality(mixer, nullptr) || !mixer->SetFloat(Text("MusicVolume"), -80.0f))
    {
        Debug::LogError(Text("Sample: the mixer has no music volume to set"));
        return;
    }
    Debug::Log(vexrt::String::Format(Text("Sample: music muted at sample {0}"), OutputSample()));
}

void SampleMusicDirector::LateUpdate()
{
    auto* director = GetComponent<PlayableDirector>();
    const double time = Object::op_Implicit(director) ? director->get_time() : 0.0;
    if (!m_TimelineStarted && time > 0.0)
    {
        // The first frame the timeline moved: its time and the output sample then.
        m_TimelineStarted = true;
        Debug::Log(vexrt::String::Format(Text("Sample: music timeline at {0:F6} s on sample {1}"), time, OutputSample()));
    }
    if (!Object::op_Implicit(pad))
        return;
    const int32_t state = pad->get_activeSelf() ? 1 : 2;
    if (state == m_PadState)
        return;
    m_PadState = state;
    Debug::Log(vexrt::String::Format(Text(state == 1 ? "Sample: pad shown at {0:F3} s" : "Sample: pad hidden at {0:F3} s"), time));
}

void SampleTimelineSlider::LateUpdate()
{
    const int32_t frame = Time::get_frameCount();
    if (!m_Playing)
    {
        // Counted from the first whole frame of the director's play, so that every frame after it
        // is one thirtieth of a second on the batch clock.
        auto* director = GetComponent<PlayableDirector>();
        if (Object::op_Equality(director, nullptr) || director->get_time() <= 0.0 || std::fabs(Time::get_deltaTime() - 1.0f / 30.0f) > 1e-4f)
            return;
        m_Playing = true;
        Debug::Log(vexrt::String::Format(Text("Sample: timeline at {0:F6} s on frame {1}"), director->get_time(), frame));
    }
    if (frame % 15 == 0)
        Debug::Log(vexrt::String::Format(Text("Sample: timeline x {0:F3} on frame {1}"), static_cast<Transform*>(get_transform())->get_localPosition().x, frame));
}
} // namespace Brellix::Samples
