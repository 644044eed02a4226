#include "Modules/Audio/Public/AudioManager.h"
#include <chrono>
#include <cstdio>
#include <cstring>
#include "Host/Audio/AudioKit.h"
#include "Host/Media/AudioProcessing.h"
#include "Modules/Audio/Bindings/AudioModuleScriptingClasses.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioErrorCheck.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioSampleProviderChannel.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/DSPClock.h"
#include "Modules/Audio/Public/ScriptBufferPool.h"
#include "Modules/Audio/Public/Sound/SoundManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/Word.h"

VX_IMPLEMENT_OBJECT(AudioManager, AudioManager, kTypeSealed);

namespace
{
constexpr char kSource[] = "Modules/Audio/Public/AudioManager";
#define CHECKED(call) VX_FMOD_CHECK(kSource, call)

AudioManager* s_AudioManager = nullptr;

// ---- the kit's memory, through the engine allocator under a label per memory type ----
void* KitAllocate(unsigned int size, audio::MEMORY_TYPE type, const char*) { return VX_MALLOC_ALIGNED(LabelForKitMemory(type), size, 16); }
void* KitReallocate(void* ptr, unsigned int size, audio::MEMORY_TYPE type, const char*)
{
    return MemRealloc(ptr, size, 16, LabelForKitMemory(type), kAllocateOptionsNone, __FILE__, __LINE__);
}
void KitFree(void* ptr, audio::MEMORY_TYPE type, const char*) { VX_FREE(LabelForKitMemory(type), ptr); }

// The host's clock as the kit reads it: the one installed, the monotonic clock without one.
double HostSeconds()
{
    double (*clock)(void*) = nullptr;
    void* user = nullptr;
    host::audio::GetHostClock(&clock, &user);
    return clock ? clock(user) : std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The kit applies no distance attenuation: that is the sources' business.
float NoRolloff(audio::Channel*, float) { return 1.0f; }

// ---- the offline recorder output, registered and instantiated but never switched to ----
struct RecorderState
{
    audio::OUTPUT_STATE* output = nullptr;
    int rate = 0;
    int channels = 0;
};
RecorderState s_Recorder;
audio::RESULT RecorderDriverCount(audio::OUTPUT_STATE*, int* count)
{
    *count = 1;
    return audio::OK;
}
audio::RESULT RecorderDriverName(audio::OUTPUT_STATE*, int, char* name, int length)
{
    std::snprintf(name, size_t(length), "%s", "VexalAudioRenderer");
    return audio::OK;
}
audio::RESULT RecorderInit(audio::OUTPUT_STATE* state, int, int, int* rate, int channels, audio::SOUND_FORMAT* format, int, int, void*)
{
    s_Recorder = {state, rate ? *rate : 0, channels};
    *format = audio::SOUND_FORMAT_PCMFLOAT;
    return audio::OK;
}
audio::RESULT RecorderClose(audio::OUTPUT_STATE*) { return audio::OK; }
const audio::OUTPUT_DESCRIPTION kRecorderOutput{"VexalAudioRenderer", 1, &RecorderDriverCount, &RecorderDriverName, &RecorderInit, &RecorderClose};

// ---- the master DSP: passes its input through and counts the samples mixed ----
int MasterProcess(VexalAudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    std::memcpy(out, in, size_t(length) * size_t(inChannels) * sizeof(float));
    AudioHostState& host = *state->hostState;
    host.dspClock.store(host.dspClock.load(std::memory_order_relaxed) + length, std::memory_order_release);
    return 0;
}
VexalAudioEffectDefinition MasterDefinition()
{
    VexalAudioEffectDefinition definition{};
    definition.structSize = sizeof(VexalAudioEffectDefinition);
    definition.parameterStructSize = sizeof(VexalAudioEffectParameterDefinition);
    std::strcpy(definition.name, "MasterDSP");
    definition.process = &MasterProcess;
    return definition;
}

bool GuidIsZero(const audio::GUID& guid)
{
    static const audio::GUID kZero{};
    return std::memcmp(&guid, &kZero, sizeof(guid)) == 0;
}
bool SameGuid(const audio::GUID& a, const audio::GUID& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

template <typename T>
void ForEachObjectOf(void (*action)(T&))
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(T::GetTypeStatic(), objects, false);
    for (Object* object : objects)
        action(static_cast<T&>(*object));
}
} // namespace

// ---- the kit's file access, through the engine's files ----
namespace AudioKitFiles
{
audio::RESULT Open(const char* name, int, unsigned int* fileSize, void** handle, void**)
{
    FileAccessor* file = VX_NEW(FileAccessor, kMemFMOD);
    if (!file)
        return audio::ERR_MEMORY;
    VirtualFileSystem* files = GetFileSystem();
    const core::string path = files ? files->ToAbsolutePath(name) : core::string(name);
    if (!file->OpenPath(path.c_str(), kFileOpenRead))
    {
        VX_DELETE(file, kMemFMOD);
        return audio::ERR_FILE_NOTFOUND;
    }
    // The kit counts a file's bytes in 32 bits: a larger file would play a truncated or wrapped length.
    const uint64_t size = file->Size();
    if (size > 0xffffffffull)
    {
        ErrorString(Format("The audio file %s is larger than 4 GiB, which the audio kit cannot open", path.c_str()).c_str());
        file->Close();
        VX_DELETE(file, kMemFMOD);
        return audio::ERR_FILE_BAD;
    }
    *fileSize = unsigned(size);
    *handle = file;
    return audio::OK;
}
audio::RESULT Close(void* handle, void*)
{
    auto* file = static_cast<FileAccessor*>(handle);
    if (!file)
        return audio::ERR_FILE_BAD;
    bool closed = file->Close();
    VX_DELETE(file, kMemFMOD);
    return closed ? audio::OK : audio::ERR_FILE_BAD;
}
audio::RESULT Read(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void*)
{
    auto* file = static_cast<FileAccessor*>(handle);
    if (!file)
        return audio::ERR_INTERNAL;
    uint64_t read = 0;
    if (!file->Read(size, buffer, read))
        return audio::ERR_FILE_BAD;
    *bytesRead = unsigned(read);
    return read < size ? audio::ERR_FILE_EOF : audio::OK;
}
audio::RESULT Seek(void* handle, unsigned int position, void*)
{
    auto* file = static_cast<FileAccessor*>(handle);
    if (!file)
        return audio::ERR_INTERNAL;
    return file->Seek(position, kSeekBegin) ? audio::OK : audio::ERR_FILE_BAD;
}
} // namespace AudioKitFiles

MemLabelId LabelForKitMemory(audio::MEMORY_TYPE type)
{
    switch (type & 0xffff)
    {
        case audio::MEMORY_STREAM_FILE:
        case audio::MEMORY_STREAM_DECODE: return kMemFMODStream;
        case audio::MEMORY_SAMPLEDATA: return kMemFMODSample;
        case audio::MEMORY_DSP_BUFFER: return kMemFMODExtraDSP;
        default: return kMemFMOD;
    }
}

AudioManager& GetAudioManager() { return static_cast<AudioManager&>(GetGlobalManager(kAudioManagerSlot)); }
AudioManager* GetAudioManagerPtr() { return s_AudioManager; }

namespace
{
void RefreshScriptBufferPoolCallback(const void* manager) { static_cast<AudioManager*>(const_cast<void*>(manager))->RefreshScriptBufferPool(); }
} // namespace

AudioManager::AudioManager(MemLabelId label, CreationMode mode) : GlobalGameManager(label, mode)
{
    m_ListenerSpatialData.Reset();
    ResetToDefaults();
    s_AudioManager = this;
    GetDidLoadScriptingClassesCallbacks().Register(&RefreshScriptBufferPoolCallback, this); // the managed runtime is usable
}

ScriptBufferPool* AudioManager::GetScriptBufferPool()
{
    if (!m_ScriptBufferPool)
        m_ScriptBufferPool = VX_NEW(ScriptBufferPool, kMemAudio);
    return m_ScriptBufferPool;
}

void AudioManager::RefreshScriptBufferPool()
{
    if (!m_ScriptBufferPool)
        GetScriptBufferPool(); // made at its current size
    else
        m_ScriptBufferPool->Reinitialize();
}

void AudioManager::ResetToDefaults()
{
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = audio::SPEAKERMODE_STEREO;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_AmbisonicDecoderPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
    m_RequestedDSPBufferSize = 0;
    m_CurrentDriverGUID = {};
    m_PreferredDeviceGUID = {};
}

void AudioManager::CheckConsistency()
{
    auto clamp = [](auto value, auto low, auto high) { return value < low ? low : (value > high ? high : value); };
    m_Volume = clamp(m_Volume, 0.0f, 1.0f);
    m_RolloffScale = clamp(m_RolloffScale, 0.0f, 10.0f);
    m_DopplerFactor = clamp(m_DopplerFactor, 0.0f, 10.0f);
    m_DefaultSpeakerMode = clamp(m_DefaultSpeakerMode, 1, 7);
    m_SampleRate = clamp(m_SampleRate, 0, 96000);
    m_DSPBufferSize = clamp(m_DSPBufferSize, 0, 8192);
    m_VirtualVoiceCount = clamp(m_VirtualVoiceCount, 1, 4095);
    m_RealVoiceCount = clamp(m_RealVoiceCount, 1, 255);
    m_RequestedDSPBufferSize = clamp(m_RequestedDSPBufferSize, 0, 8192);
}

template <class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    else
    {
        transfer.SetVersion(2);
        TRANSFER(m_Volume);
        transfer.Transfer(m_RolloffScale, "Rolloff Scale");
        transfer.Transfer(m_DopplerFactor, "Doppler Factor");
        transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
        TRANSFER(m_SampleRate);
        TRANSFER(m_DSPBufferSize);
        TRANSFER(m_VirtualVoiceCount);
        TRANSFER(m_RealVoiceCount);
        TRANSFER(m_SpatializerPlugin);
        transfer.Align();
        TRANSFER(m_AmbisonicDecoderPlugin);
        transfer.Align();
        TRANSFER(m_DisableAudio);
        TRANSFER(m_VirtualizeEffects);
        transfer.Align();
        TRANSFER(m_RequestedDSPBufferSize);
        if constexpr (requires { transfer.IsVersionSmallerOrEqual(1); })
            if (transfer.IsVersionSmallerOrEqual(1))
                m_RequestedDSPBufferSize = m_DSPBufferSize;
    }
}
IMPLEMENT_OBJECT_SERIALIZE(AudioManager)

bool AudioManager::ReportFMODError(audio::RESULT result, const char* message)
{
    if (result == audio::OK)
        return true;
    m_LastErrorString = FMODErrorText(result);
    m_LastError = result;
    char text[1024];
    std::snprintf(text, sizeof(text), "%s: \"%s\" (%d)", message, m_LastErrorString.c_str(), int(result));
    ErrorString(text);
    return false;
}

bool AudioManager::InitializeFMOD(audio::OUTPUTTYPE outputType)
{
    if (m_DisableAudio)
        return false;
    unsigned int level = 0;
    if (audio::Debug_GetLevel(&level) == audio::OK && level != 0x09000000u)
        if (audio::Debug_SetLevel(0x09000000u) == audio::ERR_UNSUPPORTED)
            ErrorString("This version of FMOD does not support debug output. Please rebuild Vexal with the Debug (-D postfixed) version of the FMOD "
                        "libraries, or turn off the FMOD logging switches.");
    if (!m_FMODSystem)
    {
        audio::Memory_Initialize(nullptr, 0, &KitAllocate, &KitReallocate, &KitFree, audio::MEMORY_ALL);
        if (!ReportFMODError(audio::System_Create(&m_FMODSystem), "FMOD failed to create System object ... "))
        {
            m_FMODSystem = nullptr;
            return false;
        }
        m_FMODSystem->setFileSystem(&AudioKitFiles::Open, &AudioKitFiles::Close, &AudioKitFiles::Read, &AudioKitFiles::Seek, nullptr, nullptr, -1);
    }
    unsigned int version = 0;
    CHECKED(m_FMODSystem->getVersion(&version));

    // A failure from here on leaves a half-built system that later calls would take for a
    // live one: release it and leave audio off, as when no output opens.
    auto fail = [this] {
        ReleaseKitObjects();
        m_DisableAudio = true;
        return false;
    };
    if (!ReportFMODError(m_FMODSystem->registerOutput(&kRecorderOutput, &m_RecorderHandle), "FMOD failed to register internal output recorder ... ") ||
        !ReportFMODError(m_FMODSystem->createOutputInstance(m_RecorderHandle, &m_RecorderInstance, &m_RecorderFormat),
                         "FMOD failed to create internal output recorder ... ") ||
        !ReportFMODError(m_FMODSystem->setStreamBufferSize(64000, audio::TIMEUNIT_PCMBYTES), "FMOD failed to set stream buffer size ... ") ||
        !ReportFMODError(m_FMODSystem->setCallback(&AudioManager::FMODSystemCallback), "FMOD failed to setup system callbacks ... ") ||
        !ReportFMODError(m_FMODSystem->set3DRolloffCallback(&NoRolloff), "FMOD failed to setup 3D rolloffs ... "))
        return fail();

    if (!TryInitializeOutput(OutputMode::kPreferred, outputType) && !TryInitializeOutput(OutputMode::kDriverRate, outputType))
    {
        if (!TryInitializeOutput(OutputMode::kPreferred, audio::OUTPUTTYPE_NOSOUND))
        {
            ErrorString("Unable to initalize any audio device (even FMOD nosound device), please check your audio drivers and/or hardware for malfunction");
            ReleaseKitObjects();
            m_DisableAudio = true;
            return false;
        }
        if (IsInteractiveRun())
        {
            PrintfConsole("FMOD failed to initialize any audio devices, running on emulated software output with no sound. Please check your audio "
                          "drivers and/or hardware for malfunction.\n");
            m_RunningOnEmulatedOutput = true;
        }
        else
            PrintfConsole("FMOD initialized on nosound output\n");
    }

    if (!ReportFMODError(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster), "FMOD failed to setup master channel groups ... "))
        return fail();
    AudioHostState& host = GetAudioHostState();
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    unsigned int length = 0;
    m_FMODSystem->getDSPBufferSize(&length, nullptr);
    unsigned int hi = 0, lo = 0;
    m_FMODSystem->getDSPClock(&hi, &lo);
    host.sampleRate.store(rate);
    host.dspBufferLength.store(int32_t(length));
    host.dspClock.store(MakeDSPClock(hi, lo));
    // A new kit counts from its own start: pauses measured on the old clock no longer apply.
    m_PausedDSPTime = 0;
    m_PauseStarted = m_IsListenerPaused || m_IsApplicationPaused;
    m_PauseStartDSPTime = m_PauseStarted ? MakeDSPClock(hi, lo) : 0;

    if (!m_MasterDefinition)
        m_MasterDefinition = AudioEffectDefinition::Wrap(MasterDefinition());
    m_MasterDSP = AudioEffectDefinition::CreateDSP(*m_MasterDefinition, m_FMODSystem, this, nullptr, nullptr, nullptr);
    CHECKED(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL));
    if (!CreateChannelGroups())
        return fail();
    RerouteReverbDSPs();

    m_Active.speakerMode = m_DefaultSpeakerMode;
    m_Active.sampleRate = m_SampleRate;
    m_Active.virtualVoices = m_VirtualVoiceCount;
    m_Active.realVoices = m_RealVoiceCount;
    m_Active.dspBufferSize = m_DSPBufferSize;
    m_SoundManager = VX_NEW(SoundManager, kMemAudio, m_FMODSystem);
    if (m_ScriptBufferPool)
        m_ScriptBufferPool->Reinitialize(); // the buffer length or channel counts may have changed
    return true;
}

bool AudioManager::CreateChannelGroups()
{
    const char* kFailed = "FMOD failed to setup channel groups ... ";
    return ReportFMODError(m_FMODSystem->createChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVol), kFailed) &&
           ReportFMODError(m_FMODSystem->createChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVol), kFailed) &&
           ReportFMODError(m_FMODSystem->createChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVol), kFailed) &&
           ReportFMODError(m_FMODSystem->createChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVol), kFailed) &&
           ReportFMODError(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVol), kFailed) &&
           ReportFMODError(m_ChannelGroup_FX_IgnoreVol->addGroup(m_ChannelGroup_FX_UseVol), kFailed) &&
           ReportFMODError(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVol), kFailed) &&
           ReportFMODError(m_ChannelGroup_NoFX_IgnoreVol->addGroup(m_ChannelGroup_NoFX_UseVol), kFailed);
}

void AudioManager::ReleaseKitObjects()
{
    ShutdownFMOD();
    if (m_FMODSystem)
        m_FMODSystem->release();
    m_FMODSystem = nullptr;
}

bool AudioManager::TryInitializeOutput(OutputMode mode, audio::OUTPUTTYPE outputType)
{
    CheckConsistency();
    if (m_DisableAudio)
        outputType = audio::OUTPUTTYPE_NOSOUND;
    char message[128];
    std::snprintf(message, sizeof(message), "FMOD was unable to select requested output: %d", int(outputType));
    if (!ReportFMODError(m_FMODSystem->setOutput(outputType), message))
        return false;
    int drivers = 0;
    if (!ReportFMODError(m_FMODSystem->getNumDrivers(&drivers), "FMOD failed to get number of drivers ... ") || drivers < 1)
        return false;
    int current = 0;
    if (!ReportFMODError(m_FMODSystem->getDriver(&current), "FMOD failed to get driver the current driver ... "))
        return false;
    int driverRate = 0;
    if (!ReportFMODError(m_FMODSystem->getDriverCaps(current, &m_DriverCaps, &driverRate, &m_DriverSpeakerMode),
                         "FMOD failed to get driver capabilities ... "))
        return false;

    m_Active.sampleRate = m_SampleRate;
    m_DSPBufferSize = m_Active.dspBufferSize = m_Active.requestedDSPBufferSize = m_RequestedDSPBufferSize;
    m_Active.speakerMode = m_DefaultSpeakerMode;
    if (m_DriverSpeakerMode < m_Active.speakerMode && m_DefaultSpeakerMode != audio::SPEAKERMODE_MATRIX_STEREO)
        m_Active.speakerMode = m_DriverSpeakerMode;
    m_Active.virtualVoices = m_VirtualVoiceCount;
    m_Active.realVoices = m_RealVoiceCount;

    AudioSessionBlock& session = m_Session;
    session = {1, 0, 1};
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
    {
        session.category = settings->GetPrepareIOSForRecording() ? 4 : (settings->GetMuteOtherAudioSources() ? 2 : 1);
        session.forceSpeakerOutput = settings->forceIOSSpeakersWhenRecording;
        session.mixWithOthers = !settings->GetMuteOtherAudioSources();
    }

    if (m_FMODSystem->setSpeakerMode(audio::SPEAKERMODE(m_Active.speakerMode)) != audio::OK)
    {
        char warning[256];
        std::snprintf(warning, sizeof(warning), "FMOD could not set speaker mode to the one specified in the project settings (%d). Falling back to stereo.",
                      m_DefaultSpeakerMode);
        WarningString(warning);
        if (!ReportFMODError(m_FMODSystem->setSpeakerMode(audio::SPEAKERMODE_STEREO), "FMOD failed to set speaker mode ... "))
            return false;
        m_KitSpeakerMode = audio::SPEAKERMODE_STEREO;
    }
    else
        m_KitSpeakerMode = m_Active.speakerMode;
    unsigned int length = 0;
    int count = 0;
    if (!ReportFMODError(m_FMODSystem->getDSPBufferSize(&length, &count), "FMOD failed to get number of DSP buffers"))
        return false;
    if (m_DefaultDSPBufferLength == 0)
        m_DefaultDSPBufferLength = int(length);
    unsigned int size = m_RequestedDSPBufferSize != 0 ? unsigned(m_RequestedDSPBufferSize) : unsigned(m_DefaultDSPBufferLength);
    if (!ReportFMODError(m_FMODSystem->setDSPBufferSize(size, count), "FMOD failed to set DSP Buffer size ... "))
        return false;
    int rate = 0;
    audio::SOUND_FORMAT format = audio::SOUND_FORMAT_NONE;
    audio::DSP_RESAMPLER resampler = audio::DSP_RESAMPLER_LINEAR;
    if (!ReportFMODError(m_FMODSystem->getSoftwareFormat(&rate, &format, nullptr, nullptr, &resampler, nullptr), "FMOD failed to get software format ... "))
        return false;

    bool formatSet = false;
    char warning[256];
    if (mode == OutputMode::kPreferred)
    {
        if (m_SampleRate != 0)
        {
            formatSet = m_FMODSystem->setSoftwareFormat(m_SampleRate, format, 0, 8, resampler) == audio::OK;
            if (!formatSet)
            {
                std::snprintf(warning, sizeof(warning), "FMOD failed to set the software format to the custom sample rate %d, trying software fallback rate %d",
                              m_SampleRate, rate);
                WarningString(warning);
            }
        }
        if (!formatSet)
        {
            formatSet = m_FMODSystem->setSoftwareFormat(rate, format, 0, 8, resampler) == audio::OK;
            if (!formatSet)
            {
                std::snprintf(warning, sizeof(warning),
                              "FMOD failed to set the software format to the previously acquired software sample rate %d, trying device driver's system "
                              "output rate %d",
                              rate, driverRate);
                WarningString(warning);
            }
        }
    }
    if (!formatSet)
    {
        std::snprintf(warning, sizeof(warning),
                      "Forced to initialize FMOD to to the device driver's system output rate %d, this may impact performance and/or give inconsistent "
                      "experiences compared to selected sample rate %d",
                      driverRate, m_SampleRate != 0 ? m_SampleRate : rate);
        WarningString(warning);
        if (!ReportFMODError(m_FMODSystem->setSoftwareFormat(driverRate, format, 0, 8, resampler),
                             "FMOD failed to set the software format to the device driver's system output rate"))
            return false;
    }
    if (!ReportFMODError(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount), "FMOD failed to set software channel count ... "))
        return false;
    if (!ReportFMODError(m_FMODSystem->init(m_VirtualVoiceCount, 0, &session), "FMOD failed to initialize the output device."))
        return false;
    // The kit mixes up to the clock as the frame's update took it: an update the kit is given
    // earlier in a frame (a clip's unload, a mixer's release) mixes nothing, so a sound started
    // on a frame lands in that frame's block whatever else the frame did.
    m_FrameClock = HostSeconds();
    CHECKED(m_FMODSystem->setClock([](void* manager) { return static_cast<AudioManager*>(manager)->m_FrameClock; }, this));
    // Media played by the platform's player is heard through this system's master.
    host::media::SetDirectAudioSystem(m_FMODSystem);
    if (m_FMODSystem->getDSPBufferSize(&length, nullptr) == audio::OK)
        m_DSPBufferSize = int32_t(length);
    return true;
}

void AudioManager::RerouteReverbDSPs()
{
    if (!m_FMODSystem)
        return;
    CHECKED(m_FMODSystem->update());
    audio::DSP* dspMaster = nullptr;
    audio::DSP* dspMasterParent = nullptr;
    audio::DSP* dspTarget = nullptr;
    if (CHECKED(m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)) != audio::OK || !dspMaster)
        return;
    if (CHECKED(dspMaster->getOutput(0, &dspMasterParent, NULL)) != audio::OK || !dspMasterParent)
        return;
    if (CHECKED(dspMaster->getInput(0, &dspTarget, NULL)) != audio::OK || !dspTarget)
        return;
    if (CHECKED(dspTarget->getInput(0, &dspTarget, NULL)) != audio::OK || !dspTarget)
        return;
    int numInputs = 0;
    if (CHECKED(dspMasterParent->getNumInputs(&numInputs)) != audio::OK)
        return;
    for (int n = 0; n < numInputs; ++n)
    {
        audio::DSP* dspToBeRerouted = nullptr;
        if (CHECKED(dspMasterParent->getInput(n, &dspToBeRerouted, NULL)) != audio::OK || !dspToBeRerouted)
            continue;
        char namebuf[32] = {};
        if (CHECKED(dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL)) != audio::OK)
            continue;
        if (std::strcmp(namebuf, "SFX Reverb") != 0)
            continue;
        CHECKED(dspToBeRerouted->disconnectAll(false, true));
        CHECKED(dspTarget->addInput(dspToBeRerouted, NULL));
        --n; // the unit left the parent's inputs
        --numInputs;
    }
}

void AudioManager::ShutdownFMOD()
{
    if (!m_FMODSystem)
        return;
    host::media::SetDirectAudioSystem(nullptr);
    if (m_RecorderInstance)
        m_FMODSystem->releaseOutputInstance(m_RecorderInstance);
    m_RecorderInstance = nullptr;
    // Closing the kit frees every unit: a filter of no source or listener would keep a dangling one.
    ForEachObjectOf<MonoBehaviour>([](MonoBehaviour& behaviour) {
        if (AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(behaviour.GetAudioFilter()))
            if (audio::DSP* dsp = filter->GetDSP())
            {
                CHECKED(dsp->getBypass(&filter->m_SavedBypassState));
                filter->Release();
            }
    });
    m_Sources.ForEach([](AudioManagedObject& o) { o.AudioCleanup(); });
    m_Listeners.ForEach([](AudioManagedObject& o) { o.AudioCleanup(); });
    m_Mixers.ForEach([](AudioManagedObject& o) { o.AudioCleanup(); });
    m_PlayableOutputs.ForEach([](AudioManagedObject& o) { o.AudioCleanup(); });
    AudioSampleProviderChannel::ReleaseAll();
    for (audio::ChannelGroup** group : {&m_ChannelGroup_FX_IgnoreVol, &m_ChannelGroup_NoFX_IgnoreVol, &m_ChannelGroup_FX_UseVol, &m_ChannelGroup_NoFX_UseVol})
    {
        if (*group)
            (*group)->release();
        *group = nullptr;
    }
    if (m_MasterDSP)
        m_MasterDSP->release();
    m_MasterDSP = nullptr;
    m_ChannelGroup_FMODMaster = nullptr;
    ForEachObjectOf<AudioClip>([](AudioClip& clip) { clip.ReleaseSound(); });
    VX_DELETE(m_SoundManager, kMemAudio);
    m_SoundManager = nullptr;
    m_FMODSystem->close();
}

void AudioManager::ReloadFMOD(audio::OUTPUTTYPE* previousOutputOut)
{
    if (!m_FMODSystem)
        return;
    if (previousOutputOut)
        CHECKED(m_FMODSystem->getOutput(previousOutputOut));
    ShutdownFMOD();
    InitializeFMOD(audio::OUTPUTTYPE_AUTODETECT);
    ForEachObjectOf<AudioClip>([](AudioClip& clip) { clip.ReloadIfModified(); });
    m_Sources.ForEach([](AudioManagedObject& o) { o.AudioReattach(); });
    m_Listeners.ForEach([](AudioManagedObject& o) { o.AudioReattach(); });
    ForEachObjectOf<MonoBehaviour>([](MonoBehaviour& behaviour) {
        if (AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(behaviour.GetAudioFilter()))
            if (audio::DSP* dsp = filter->GetOrCreateDSP())
                CHECKED(dsp->setBypass(filter->m_SavedBypassState));
    });
    m_ConfigurationChanged = true;
    InvokeOnAudioConfigurationChanged();
}

SoundHandle AudioManager::CreateFMODSound(const char* name, int soundType, int sampleFormat, int frequency, int channels, bool asStream, bool compressed,
                                          SampleClip* clip)
{
    if (!m_FMODSystem || !m_SoundManager)
        return SoundHandle();
    audio::CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = sizeof(audio::CREATESOUNDEXINFO);
    exinfo.decodebuffersize = 0x4000;
    exinfo.suggestedsoundtype = soundType;
    exinfo.format = audio::SOUND_FORMAT(sampleFormat);
    exinfo.defaultfrequency = frequency;
    exinfo.numchannels = channels;
    exinfo.useropen = &AudioClip::StreamOpen;
    exinfo.userclose = &AudioClip::StreamClose;
    exinfo.userread = &AudioClip::StreamRead;
    exinfo.userseek = &AudioClip::StreamSeek;
    audio::MODE mode = soundType == audio::SOUND_TYPE_MPEG ? 0x8051u : 0x2000051u;
    mode |= asStream ? audio::MODE_CREATESTREAM : (compressed ? audio::MODE_CREATECOMPRESSEDSAMPLE : audio::MODE_CREATESAMPLE);
    if (soundType == audio::SOUND_TYPE_RAW)
        mode |= audio::MODE_OPENRAW;
    SoundHandle handle;
    const audio::RESULT result = m_SoundManager->CreateSoundInternal(name, mode, &exinfo, handle, 0, clip, false);
    if (result != audio::OK)
    {
        m_LastErrorString = FMODErrorText(result);
        m_LastError = result;
    }
    return handle;
}

void AudioManager::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    if (m_DisableAudio)
        return;
    if (!m_FMODSystem)
    {
        InitializeFMOD(audio::OUTPUTTYPE_AUTODETECT);
        m_IsListenerPaused = false;
        if (!m_FMODSystem)
            return;
    }
    if (m_DefaultSpeakerMode != m_Active.speakerMode || m_SampleRate != m_Active.sampleRate || m_DSPBufferSize != m_Active.dspBufferSize ||
        m_VirtualVoiceCount != m_Active.virtualVoices || m_RealVoiceCount != m_Active.realVoices ||
        m_RequestedDSPBufferSize != m_Active.requestedDSPBufferSize)
    {
        ReloadFMOD();
        if (!m_FMODSystem)
            return;
    }
    m_CurrentVolume = m_Volume;
    if (m_ChannelGroup_FX_UseVol)
        m_ChannelGroup_FX_UseVol->setVolume(m_CurrentVolume);
    if (m_ChannelGroup_NoFX_UseVol)
        m_ChannelGroup_NoFX_UseVol->setVolume(m_CurrentVolume);
    m_FMODSystem->set3DSettings(0.0f, 1.0f, m_RolloffScale);
}

void AudioManager::CleanupBeforeDestroy()
{
    ReleaseKitObjects();
    for (AudioList<AudioManagedObject>* list : {&m_Sources, &m_Listeners, &m_Mixers, &m_PlayableOutputs})
        list->Clear();
    m_ScheduledSources.Clear();
    if (m_ScriptBufferPool)
        VX_DELETE(m_ScriptBufferPool, kMemAudio);
    m_ScriptBufferPool = nullptr;
    GetDidLoadScriptingClassesCallbacks().Unregister(&RefreshScriptBufferPoolCallback, this);
    for (AudioEffectRegistryEntry& entry : m_EffectRegistry)
        entry.wrapper->Release();
    m_EffectRegistry.clear();
    m_EffectRegistry.shrink_to_fit();
    if (m_MasterDefinition)
        m_MasterDefinition->Release();
    m_MasterDefinition = nullptr;
    if (s_AudioManager == this)
        s_AudioManager = nullptr;
    Super::CleanupBeforeDestroy();
}

// ---- the running manager ----

void AudioManager::Update()
{
    if (!m_FMODSystem)
        return;
    UpdateMixers();
    ProcessScheduledSources();
    m_Listeners.ForEach([](AudioManagedObject& o) { o.AudioFrameUpdate(); });
    m_Sources.ForEach([](AudioManagedObject& o) { o.AudioFrameUpdate(); });

    AudioHostState& host = GetAudioHostState();
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    host.sampleRate.store(rate);
    uint32_t flags = (host.flags.load() & ~kHostPlayerPaused) | kHostUpdated;
    if (GetPlayerPauseState() != 0)
        flags |= kHostPlayerPaused;
    host.flags.store(flags);

    m_FrameClock = HostSeconds();
    CHECKED(m_FMODSystem->update());
    if (m_ResetRequested)
    {
        m_ResetRequested = false;
        ReloadFMOD();
    }
    InvokeOnAudioConfigurationChanged();
    AudioModuleInvokers::AudioSettings_InvokeOnAudioManagerUpdate();
}

void AudioManager::FixedUpdate()
{
    m_Listeners.ForEach([](AudioManagedObject& o) { o.AudioFixedUpdate(); });
    m_Sources.ForEach([](AudioManagedObject& o) { o.AudioFixedUpdate(); });
}

void AudioManager::ProcessScheduledSources()
{
    const uint64_t clock = GetDSPClock();
    for (AudioList<AudioManagedObject>* node = m_ScheduledSources.next; node != &m_ScheduledSources; node = node->next)
    {
        AudioManagedObject* source = node->owner;
        SoundChannel* channel = source->GetScheduledChannel();
        if (!channel || !*channel)
            continue; // dropped with the list below
        const double t = static_cast<AudioListNode*>(node)->startTime;
        if (t != 0)
        {
            const double rate = GetOutputSampleRate();
            const uint64_t start = t > 0 ? SecondsToDSPSamples(t, rate) + m_PausedDSPTime : SecondsToDSPSamples(-t, rate) + clock;
            (*channel)->setDelay(audio::DELAYTYPE_DSPCLOCK_START, Vexal_HiWord(start), Vexal_LoWord(start));
            source->MarkScheduledStart();
        }
        if (AudioList<AudioManagedObject>* active = source->GetActiveSourceNode())
            AddAudioSource(*active);
        source->RefreshPauseState();
    }
    m_ScheduledSources.Clear();
}

void AudioManager::SetListenerPause(bool pause)
{
    if (m_IsListenerPaused == pause)
        return;
    m_IsListenerPaused = pause;
    UpdatePauseState();
}

void AudioManager::SetApplicationPause(bool pause)
{
    if (m_IsApplicationPaused == pause)
        return;
    m_IsApplicationPaused = pause;
    if (!pause && m_RunningOnEmulatedOutput)
    {
        ReloadFMOD();
        m_RunningOnEmulatedOutput = false;
    }
    UpdatePauseState();
}

void AudioManager::UpdatePauseState()
{
    if (!m_FMODSystem)
        return;
    const uint64_t clock = GetDSPClock();
    const bool paused = m_IsListenerPaused || m_IsApplicationPaused;
    if (paused && !m_PauseStarted)
    {
        m_PauseStartDSPTime = clock;
        m_PauseStarted = true;
    }
    else if (!paused && m_PauseStarted)
    {
        m_PausedDSPTime += clock - m_PauseStartDSPTime;
        m_PauseStartDSPTime = 0;
        m_PauseStarted = false;
    }
    m_Sources.ForEach([](AudioManagedObject& o) { o.RefreshPauseState(); });
}

double AudioManager::GetDSPTime() const
{
    if (!m_FMODSystem)
        return 0;
    const int rate = GetOutputSampleRate();
    const bool paused = m_IsListenerPaused || m_IsApplicationPaused;
    const uint64_t ticks = (paused ? m_PauseStartDSPTime : GetDSPClock()) - m_PausedDSPTime;
    return rate > 0 ? double(ticks) / rate : 0;
}

uint64_t AudioManager::GetDSPClock() const
{
    if (!m_FMODSystem)
        return 0;
    unsigned int hi = 0, lo = 0;
    m_FMODSystem->getDSPClock(&hi, &lo);
    return MakeDSPClock(hi, lo);
}

int AudioManager::GetOutputSampleRate() const
{
    int rate = 0;
    if (m_FMODSystem)
        m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rate;
}

int AudioManager::GetDSPBufferSize() const
{
    unsigned int blockSize = 0;
    if (m_FMODSystem)
        CHECKED(m_FMODSystem->getDSPBufferSize(&blockSize, NULL));
    return int(blockSize);
}

int AudioManager::GetNumOutputDrivers() const
{
    int numDrivers = 0;
    if (m_FMODSystem)
        CHECKED(m_FMODSystem->getNumDrivers(&numDrivers));
    return numDrivers;
}

bool AudioManager::SelectDriverByGUID(const audio::GUID* id)
{
    if (!m_FMODSystem)
        return false;
    if (!id || GuidIsZero(*id))
    {
        m_CurrentDriverGUID = {};
        return m_FMODSystem->setDriver(0) == audio::OK;
    }
    int count = 0, current = 0;
    if (m_FMODSystem->getNumDrivers(&count) != audio::OK || m_FMODSystem->getDriver(&current) != audio::OK)
        return false;
    char name[64];
    audio::GUID guid{};
    if (m_FMODSystem->getDriverInfo(current, name, sizeof(name), &guid) == audio::OK && SameGuid(guid, *id))
        return true;
    for (int index = 0; index < count; ++index)
    {
        if (m_FMODSystem->getDriverInfo(index, name, sizeof(name), &guid) != audio::OK || !SameGuid(guid, *id))
            continue;
        audio::RESULT result = m_FMODSystem->setDriver(index);
        if (result == audio::OK)
        {
            m_ConfigurationChanged = m_DeviceWasChanged = true;
            m_CurrentDriverGUID = *id;
            return true;
        }
        if (result == audio::ERR_OUTPUT_INIT)
        {
            m_FMODSystem->setDriver(current);
            return false;
        }
    }
    return false;
}

void AudioManager::SetPreferredOutputDevice(const audio::GUID* id) { m_PreferredDeviceGUID = id ? *id : audio::GUID{}; }

audio::RESULT AudioManager::FMODSystemCallback(audio::System* system, audio::SYSTEM_CALLBACKTYPE type, void*, void* data2)
{
    if (type == audio::SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
    {
        int count = 0;
        audio::RESULT result = system->getNumDrivers(&count);
        AudioManager* manager = GetAudioManagerPtr();
        if (result != audio::OK || count == 0 || !manager)
            return result;
        audio::GUID current = manager->m_CurrentDriverGUID;
        if (manager->SelectDriverByGUID(&current))
            manager->m_ConfigurationChanged = manager->m_DeviceWasChanged = true;
        else
        {
            WarningString("Default audio device was changed, but the audio system failed to initialize it. Attempting to reset sound system.");
            manager->m_ResetRequested = true;
        }
        return audio::OK;
    }
    if (int(type) == 7)
        return data2 ? audio::ERR_INVALID_PARAM : audio::OK;
    return audio::OK;
}

void AudioManager::InvokeOnAudioConfigurationChanged()
{
    if (!m_ConfigurationChanged)
        return;
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_ConfigurationChanged = m_DeviceWasChanged = false;
    if (m_NotificationDepth++ < 2)
    {
        GlobalCallbacks::Get().audioConfigurationChanged.Invoke(nullptr);
        AudioModuleScriptingClasses& table = GetAudioModuleScriptingClasses();
        ScriptingArguments arguments;
        arguments.AddBoolean(deviceWasChanged);
        InvokeScriptingClassTableMethod(table.audioSettings_InvokeOnAudioConfigurationChanged, 1, nullptr, &arguments, nullptr);
    }
    else
        ErrorString("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted after two "
                    "recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration in response to device changes.");
    --m_NotificationDepth;
}

const char* AudioManager::FindPluginName(const core::string& configured, core::string& cached, uint64_t flag)
{
    if (!configured.empty() && configured == cached)
        return configured.c_str();
    if (configured.empty())
        return "";
    dynamic_array<AudioEffectRegistryEntry*> entries(kMemTempAlloc);
    AudioEffectRegistry::GetDefinitionsWithFlags(entries, flag);
    for (AudioEffectRegistryEntry* entry : entries)
        if (std::strcmp(entry->wrapper->definition.name, configured.c_str()) == 0)
        {
            cached = configured;
            return entry->wrapper->definition.name;
        }
    return "";
}
const char* AudioManager::GetSpatializerPluginName() { return FindPluginName(m_SpatializerPlugin, m_CachedSpatializerPlugin, kEffectIsSpatializer); }
const char* AudioManager::GetAmbisonicDecoderPluginName()
{
    return FindPluginName(m_AmbisonicDecoderPlugin, m_CachedAmbisonicDecoderPlugin, kEffectIsAmbisonicDecoder);
}

void AudioManager::UpdateListener(const audio::VECTOR& position, const audio::VECTOR& velocity, const audio::VECTOR& up, const audio::VECTOR& forward,
                                  const float* listenerMatrix)
{
    if (m_FMODSystem)
        CHECKED(m_FMODSystem->set3DListenerAttributes(0, &position, &velocity, &forward, &up));
    if (listenerMatrix && GetAudioListener())
        std::memcpy(m_ListenerSpatialData.listenerMatrix, listenerMatrix, sizeof(m_ListenerSpatialData.listenerMatrix));
}

void AudioManager::AddAudioSource(AudioList<AudioManagedObject>& node) { node.InsertBefore(m_Sources); }
void AudioManager::RemoveAudioSource(AudioList<AudioManagedObject>& activeNode, AudioListNode& scheduledNode)
{
    activeNode.Unlink();
    scheduledNode.Unlink();
}
void AudioManager::ScheduleSource(AudioListNode& scheduledNode, double time)
{
    scheduledNode.Unlink();
    scheduledNode.startTime = time;
    scheduledNode.InsertBefore(m_ScheduledSources);
}
void AudioManager::AddAudioListener(AudioList<AudioManagedObject>& node) { node.InsertBefore(m_Listeners); }
void AudioManager::RemoveAudioListener(AudioList<AudioManagedObject>& node) { node.Unlink(); }
void AudioManager::AddAudioMixer(AudioList<AudioManagedObject>& node) { node.InsertBefore(m_Mixers); }

// Mixers of update mode 0 follow scaled game time, the others real time.
void AudioManager::UpdateMixers()
{
    TimeManager* time = GetTimeManagerPtr();
    const float scaled = time ? time->GetDeltaTime() : 0.0f;
    const float unscaled = time ? time->GetActiveTime().unscaledDeltaTime : 0.0f;
    m_Mixers.ForEach([&](AudioManagedObject& o) {
        AudioMixer& mixer = static_cast<AudioMixer&>(o);
        mixer.Update(mixer.m_UpdateMode == 0 ? scaled : unscaled);
    });
}

void AudioManager::RerouteOutputsTo(AudioMixer* mixer)
{
    m_Sources.ForEach([](AudioManagedObject& o) { static_cast<AudioSource&>(o).ApplyOutputRouting(); });
    m_Mixers.ForEach([&](AudioManagedObject& o) {
        AudioMixer& other = static_cast<AudioMixer&>(o);
        if (!mixer || other.OutputsTo(*mixer))
            other.RouteOutput();
    });
}

void AudioManager::UnloadMixersOutputtingTo(AudioMixer* mixer)
{
    m_Mixers.ForEach([&](AudioManagedObject& o) {
        AudioMixer& other = static_cast<AudioMixer&>(o);
        if (mixer && &other != mixer && other.OutputsTo(*mixer))
            other.ReleaseRuntimeAndConstant();
    });
}
void AudioManager::AddPlayableOutput(AudioList<AudioManagedObject>& node) { node.InsertBefore(m_PlayableOutputs); }
void AudioManager::RemovePlayableOutput(AudioList<AudioManagedObject>& node) { node.Unlink(); }
