#pragma once
// Audio processing taps, audio mixes with their input parameters, and the direct output that
// untapped (or tapped and not silenced) audio of playing items goes to: the audio kit's master
// when a system is set, else nowhere, or a sink a test installs.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
#include "Host/Media/CoreMedia.h"

namespace host::audio
{
class System;
}

namespace host::media
{
typedef int32_t OSStatus;
constexpr OSStatus noErr = 0;
constexpr OSStatus kMTAudioProcessingTapError_InvalidArgument = -12780;
constexpr OSStatus kMTAudioProcessingTapError_NotInProcess = -12781;

typedef uint32_t MTAudioProcessingTapFlags;
constexpr MTAudioProcessingTapFlags kMTAudioProcessingTapCreationFlag_PreEffects = 1;
constexpr MTAudioProcessingTapFlags kMTAudioProcessingTapCreationFlag_PostEffects = 2;
typedef uint32_t MTAudioProcessingTapFlagsOut;
constexpr MTAudioProcessingTapFlagsOut kMTAudioProcessingTapFlag_StartOfStream = 1u << 8;
constexpr MTAudioProcessingTapFlagsOut kMTAudioProcessingTapFlag_EndOfStream = 1u << 9;

class MTAudioProcessingTap;
typedef MTAudioProcessingTap* MTAudioProcessingTapRef;

typedef void (*MTAudioProcessingTapInitCallback)(MTAudioProcessingTapRef tap, void* clientInfo, void** tapStorageOut);
typedef void (*MTAudioProcessingTapFinalizeCallback)(MTAudioProcessingTapRef tap);
typedef void (*MTAudioProcessingTapPrepareCallback)(MTAudioProcessingTapRef tap, int64_t maxFrames, const AudioStreamBasicDescription* processingFormat);
typedef void (*MTAudioProcessingTapUnprepareCallback)(MTAudioProcessingTapRef tap);
typedef void (*MTAudioProcessingTapProcessCallback)(MTAudioProcessingTapRef tap, int64_t numberFrames, MTAudioProcessingTapFlags flags, AudioBufferList* bufferListInOut, int64_t* numberFramesOut, MTAudioProcessingTapFlags* flagsOut);

constexpr int kMTAudioProcessingTapCallbacksVersion_0 = 0;
struct MTAudioProcessingTapCallbacks
{
    int version = kMTAudioProcessingTapCallbacksVersion_0;
    void* clientInfo = nullptr;
    MTAudioProcessingTapInitCallback init = nullptr;
    MTAudioProcessingTapFinalizeCallback finalize = nullptr;
    MTAudioProcessingTapPrepareCallback prepare = nullptr;
    MTAudioProcessingTapUnprepareCallback unprepare = nullptr;
    MTAudioProcessingTapProcessCallback process = nullptr;
};

// The samples a process call may fetch: set by the kit around each call.
struct TapSourceAudio
{
    const AudioBufferList* source = nullptr;
    int64_t frames = 0;
    CMTimeRange timeRange = kCMTimeRangeInvalid;
    MTAudioProcessingTapFlags flags = 0;
};

// Counted: created with one reference; init runs at creation, finalize (after unprepare when
// prepared) with the last release.
class MTAudioProcessingTap
{
public:
    void* GetStorage() const { return m_Storage; }
    MTAudioProcessingTapFlags GetCreationFlags() const { return m_Flags; }

    // The kit's side: prepares on first use (and again when the format changes), runs process.
    void Prepare(int64_t maxFrames, const AudioStreamBasicDescription& format);
    void Process(int64_t frames, const TapSourceAudio& source, AudioBufferList& out, int64_t& framesOut);

private:
    friend OSStatus MTAudioProcessingTapCreate(const void*, const MTAudioProcessingTapCallbacks*, MTAudioProcessingTapFlags, MTAudioProcessingTapRef*);
    friend MTAudioProcessingTapRef MTAudioProcessingTapRetain(MTAudioProcessingTapRef);
    friend void MTAudioProcessingTapRelease(MTAudioProcessingTapRef);
    friend OSStatus MTAudioProcessingTapGetSourceAudio(MTAudioProcessingTapRef, int64_t, AudioBufferList*, MTAudioProcessingTapFlags*, CMTimeRange*, int64_t*);
    MTAudioProcessingTap() = default;
    MTAudioProcessingTapCallbacks m_Callbacks;
    MTAudioProcessingTapFlags m_Flags = 0;
    void* m_Storage = nullptr;
    std::atomic<int32_t> m_References{1};
    bool m_Prepared = false;
    int64_t m_MaxFrames = 0;
    AudioStreamBasicDescription m_Format;
    const TapSourceAudio* m_Source = nullptr;
};

OSStatus MTAudioProcessingTapCreate(const void* allocator, const MTAudioProcessingTapCallbacks* callbacks, MTAudioProcessingTapFlags flags, MTAudioProcessingTapRef* tapOut);
MTAudioProcessingTapRef MTAudioProcessingTapRetain(MTAudioProcessingTapRef tap);
void MTAudioProcessingTapRelease(MTAudioProcessingTapRef tap);
void* MTAudioProcessingTapGetStorage(MTAudioProcessingTapRef tap);
// Only inside the tap's process callback: copies up to numberFrames source frames into the
// list's buffers (one per channel), and reports the frames and their item-time range.
OSStatus MTAudioProcessingTapGetSourceAudio(MTAudioProcessingTapRef tap, int64_t numberFrames, AudioBufferList* bufferListInOut, MTAudioProcessingTapFlags* flagsOut, CMTimeRange* timeRangeOut, int64_t* numberFramesOut);

class AVAssetTrack;

class AVAudioMixInputParameters
{
public:
    virtual ~AVAudioMixInputParameters();
    int32_t trackID() const { return m_TrackID; }
    MTAudioProcessingTapRef audioTapProcessor() const { return m_Tap; }
    // The volume set at or before the time (1 without one).
    float VolumeAtTime(CMTime time) const;

protected:
    AVAudioMixInputParameters() = default;
    int32_t m_TrackID = 0;
    MTAudioProcessingTapRef m_Tap = nullptr;
    std::vector<std::pair<CMTime, float>> m_Volumes;
};

class AVMutableAudioMixInputParameters final : public AVAudioMixInputParameters
{
public:
    static std::shared_ptr<AVMutableAudioMixInputParameters> audioMixInputParametersWithTrack(const std::shared_ptr<AVAssetTrack>& track);
    void setTrackID(int32_t trackID) { m_TrackID = trackID; }
    void setVolume(float volume, CMTime atTime);
    // Retains the tap.
    void setAudioTapProcessor(MTAudioProcessingTapRef tap);
};
typedef std::shared_ptr<AVMutableAudioMixInputParameters> AVMutableAudioMixInputParametersRef;

class AVAudioMix
{
public:
    virtual ~AVAudioMix() = default;
    const std::vector<std::shared_ptr<AVAudioMixInputParameters>>& inputParameters() const { return m_Parameters; }
    // The parameters of the track, null without.
    const AVAudioMixInputParameters* ParametersForTrack(int32_t trackID) const;

protected:
    std::vector<std::shared_ptr<AVAudioMixInputParameters>> m_Parameters;
};

class AVMutableAudioMix final : public AVAudioMix
{
public:
    static std::shared_ptr<AVMutableAudioMix> audioMix() { return std::make_shared<AVMutableAudioMix>(); }
    void setInputParameters(std::vector<std::shared_ptr<AVAudioMixInputParameters>> parameters) { m_Parameters = std::move(parameters); }
};
typedef std::shared_ptr<const AVAudioMix> AVAudioMixRef;

// Where played audio goes: called on the kit's audio thread, one call per track and batch.
class DirectAudioSink
{
public:
    virtual ~DirectAudioSink() = default;
    virtual void Write(int32_t trackID, const float* const* planes, uint32_t channels, uint32_t frames, double sampleRate) = 0;
};
// Null sends the audio nowhere (or to the system, when one is set).
void SetDirectAudioSink(DirectAudioSink* sink);
// The audio kit's system whose master hears the direct output (null: none). Main thread; the
// system must outlive the setting. Its channel is taken when a player first plays audio.
void SetDirectAudioSystem(host::audio::System* system);
host::audio::System* GetDirectAudioSystem();
} // namespace host::media
