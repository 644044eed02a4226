#pragma once
// The audio kit's system: outputs and drivers, the software format, the channel table, the
// channel-group tree over the DSP graph, and the mixer. System::update mixes whole blocks of
// the DSP buffer length until the DSP clock reaches the clock's time x rate, on the kit's
// "AudioMixer" thread while the caller waits, then runs the channel end callbacks and the
// system callback on the calling thread.
#include <pthread.h>
#include <cstdint>
#include <utility>
#include <vector>
#include "Host/Audio/AudioTypes.h"
#include "Host/Audio/Memory.h"
#include "Host/Audio/Outputs.h"

namespace host::audio
{
struct OutputInstance;

// A driver of the test hook's list (System::setTestDrivers).
struct TestDriver
{
    char name[64];
    GUID guid;
    int rate;
    SPEAKERMODE speakermode;
    bool failsToOpen; // setDriver on it answers ERR_OUTPUT_INIT
};

RESULT System_Create(System** system);
// Before an exit without the shut-down: every live system's mixer and loader threads are joined.
void StopSystemThreads();

// The debug level is kept and answered; the kit writes no debug output of its own.
RESULT Debug_SetLevel(unsigned int level);
RESULT Debug_GetLevel(unsigned int* level);

class System
{
public:
    RESULT release();
    RESULT init(int maxchannels, unsigned int flags, void* extradriverdata);
    RESULT close();
    RESULT update();
    RESULT getVersion(unsigned int* version);

    RESULT setOutput(OUTPUTTYPE output);
    RESULT getOutput(OUTPUTTYPE* output);
    RESULT getNumDrivers(int* numdrivers);
    RESULT getDriverInfo(int id, char* name, int namelen, GUID* guid);
    RESULT getDriverCaps(int id, unsigned int* caps, int* controlpaneloutputrate, SPEAKERMODE* controlpanelspeakermode);
    RESULT setDriver(int driver);
    RESULT getDriver(int* driver);
    RESULT setSpeakerMode(SPEAKERMODE speakermode);
    RESULT getSpeakerMode(SPEAKERMODE* speakermode);
    RESULT setSoftwareFormat(int samplerate, SOUND_FORMAT format, int numoutputchannels, int maxinputchannels, DSP_RESAMPLER resamplemethod);
    RESULT getSoftwareFormat(int* samplerate, SOUND_FORMAT* format, int* numoutputchannels, int* maxinputchannels, DSP_RESAMPLER* resamplemethod, int* bits);
    RESULT setSoftwareChannels(int numsoftwarechannels);
    RESULT getSoftwareChannels(int* numsoftwarechannels);
    RESULT setDSPBufferSize(unsigned int bufferlength, int numbuffers);
    RESULT getDSPBufferSize(unsigned int* bufferlength, int* numbuffers);
    RESULT setStreamBufferSize(unsigned int filebuffersize, TIMEUNIT filebuffersizetype);
    RESULT getStreamBufferSize(unsigned int* filebuffersize, TIMEUNIT* filebuffersizetype);
    RESULT setFileSystem(FILE_OPENCALLBACK useropen, FILE_CLOSECALLBACK userclose, FILE_READCALLBACK userread, FILE_SEEKCALLBACK userseek, FILE_ASYNCREADCALLBACK userasyncread, FILE_ASYNCCANCELCALLBACK userasynccancel, int blockalign);
    RESULT setCallback(SYSTEM_CALLBACK callback);
    RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
    RESULT get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale);
    RESULT set3DNumListeners(int numlisteners);
    RESULT set3DListenerAttributes(int listener, const VECTOR* pos, const VECTOR* vel, const VECTOR* forward, const VECTOR* up);
    RESULT get3DListenerAttributes(int listener, VECTOR* pos, VECTOR* vel, VECTOR* forward, VECTOR* up);
    RESULT set3DRolloffCallback(CB_3D_ROLLOFFCALLBACK callback);
    // The clock update follows; the host's clock (Outputs.h) when none is set.
    RESULT setClock(CLOCK_CALLBACK clock, void* userdata);

    // Output plug-ins: registration gives a handle; an instance is made from it and its init
    // callback answers the sample format it takes.
    RESULT registerOutput(const OUTPUT_DESCRIPTION* description, unsigned int* handle);
    RESULT createOutputInstance(unsigned int handle, OutputInstance** instance, int* outputformat);
    RESULT releaseOutputInstance(OutputInstance* instance);

    RESULT getMasterChannelGroup(ChannelGroup** channelgroup);
    RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup);
    RESULT createDSP(const DSP_DESCRIPTION* description, DSP** dsp);
    RESULT createDSPByType(DSP_TYPE type, DSP** dsp);
    // Opens a sound bank, WAV or Ogg Vorbis file by name (through the file callbacks, the
    // sound's own in exinfo before the system's, plain files without either) or from memory
    // (MODE_OPENMEMORY, exinfo's length). MODE_OPENRAW reads exinfo's format, channels and rate.
    // A hint (exinfo's suggestedsoundtype) the content does not match answers ERR_FORMAT.
    // MODE_NONBLOCKING opens on the kit's loader thread; the sound is ready at the next update.
    RESULT createSound(const char* name_or_data, MODE mode, CREATESOUNDEXINFO* exinfo, Sound** sound);
    RESULT playSound(int channelid, Sound* sound, bool paused, Channel** channel);
    RESULT playDSP(int channelid, DSP* dsp, bool paused, Channel** channel);
    RESULT getChannel(int channelid, Channel** channel);
    RESULT getChannelsPlaying(int* channels);
    RESULT getDSPClock(unsigned int* hi, unsigned int* lo);
    RESULT setUserData(void* userdata);
    RESULT getUserData(void** userdata);

    // Manual output: mixes count blocks now (on the mixer thread), copying them to out when
    // given (count x buffer length x output channels floats).
    RESULT renderBlocks(int count, float* out);
    // Test hook: replaces the driver list; the next update reports the change through the
    // system callback (type 0).
    RESULT setTestDrivers(const TestDriver* drivers, int count);
    // Test hook: the extra driver data the last init was given, kept as it came (no output reads it but the file writer).
    void* getInitExtraDriverData() const { return m_InitExtraDriverData; }

private:
    friend RESULT System_Create(System** system);
    friend void StopSystemThreads();
    template <typename T, typename... Args>
    friend T* KitNew(const char* source, Args&&... args);
    template <typename T>
    friend void KitDelete(T* object, const char* source);
    friend class Channel;
    friend class ChannelGroup;
    friend class DSP;
    friend class Sound;
    template <typename T>
    using List = std::vector<T, KitAllocator<T>>;
    struct Driver
    {
        char name[64];
        GUID guid;
        int rate;
        SPEAKERMODE speakermode;
        bool failsToOpen;
    };
    struct RegisteredOutput
    {
        OUTPUT_DESCRIPTION description;
    };

    System();
    ~System();
    void ResetDrivers();
    RESULT OpenOutput(void* extradriverdata);
    void CloseOutput();
    double ClockNow() const;
    int OutputChannels() const;
    Channel* FindChannel(int channelid, Channel** reuse, RESULT* result, int priority);
    RESULT StartChannel(int channelid, Sound* sound, DSP* generator, bool paused, Channel** channel);
    void EndChannelNow(Channel* channel);
    void RunEndCallbacks();
    void ChooseRealChannels(int frames);
    // One block of at most the buffer length.
    void MixBlock(float* out, int frames);
    // Whole blocks, the last one short when the count is not a multiple of the buffer length.
    void MixFrames(uint64_t frames, float* out);
    void MixFramesNow(uint64_t frames, float* out);
    static void* MixerThreadMain(void* system);
    void StartMixerThread();
    void StopMixerThread();
    void RemoveSound(Sound* sound);
    static void* LoaderThreadMain(void* system);
    void QueueLoad(Sound* sound);
    void WaitForLoads();
    void StopLoader();
    void FinishLoads();
    void RemoveDSP(DSP* dsp);
    void ForgetDSP(DSP* dsp);
    void RemoveGroup(ChannelGroup* group);

    bool m_Initialized = false;
    void* m_InitExtraDriverData = nullptr;
    OUTPUTTYPE m_OutputType = OUTPUTTYPE_AUTODETECT;
    OUTPUTTYPE m_ActiveOutput = OUTPUTTYPE_NOSOUND;
    List<Driver> m_Drivers;
    bool m_DriverListChanged = false;
    int m_Driver = 0;
    SPEAKERMODE m_SpeakerMode = SPEAKERMODE_STEREO;
    int m_Rate = 48000;
    SOUND_FORMAT m_Format = SOUND_FORMAT_PCMFLOAT;
    int m_MaxInputChannels = 8;
    DSP_RESAMPLER m_Resampler = DSP_RESAMPLER_LINEAR;
    int m_SoftwareChannels = 32;
    unsigned int m_BufferLength = 1024;
    int m_NumBuffers = 4;
    unsigned int m_StreamBufferSize = 16384;
    TIMEUNIT m_StreamBufferUnit = TIMEUNIT_PCMBYTES;
    FILE_OPENCALLBACK m_FileOpen = nullptr;
    FILE_CLOSECALLBACK m_FileClose = nullptr;
    FILE_READCALLBACK m_FileRead = nullptr;
    FILE_SEEKCALLBACK m_FileSeek = nullptr;
    SYSTEM_CALLBACK m_Callback = nullptr;
    CB_3D_ROLLOFFCALLBACK m_Rolloff = nullptr;
    float m_DopplerScale = 1, m_DistanceFactor = 1, m_RolloffScale = 1;
    VECTOR m_ListenerPos{}, m_ListenerVel{}, m_ListenerForward{0, 0, 1}, m_ListenerUp{0, 1, 0};
    CLOCK_CALLBACK m_Clock = nullptr;
    void* m_ClockUser = nullptr;
    double m_ClockOrigin = 0;
    void* m_UserData = nullptr;
    List<RegisteredOutput> m_RegisteredOutputs;
    List<OutputInstance*> m_OutputInstances;

    // The graph: the root the mixer pulls, the master group, the reverb unit.
    DSP* m_Root = nullptr;
    ChannelGroup* m_Master = nullptr;
    DSP* m_Reverb = nullptr;
    List<ChannelGroup*> m_Groups;
    List<DSP*> m_Units;
    List<Sound*> m_Sounds;
    Channel* m_Channels = nullptr; // m_MaxChannels slots
    int m_MaxChannels = 0;
    uint64_t m_StartCounter = 0;
    List<Channel*> m_Ended;                     // in the order they ended
    List<std::pair<float, Channel*>> m_Ranking; // audibility, channel

    uint64_t m_DspClock = 0;
    unsigned long long m_Tick = 0;
    WavFileWriter m_Wav;
    LiveOutput* m_Live = nullptr;                                         // the host's sound device, fed beside the file
    std::vector<float, KitAllocator<float, MEMORY_DSP_BUFFER>> m_Scratch; // one channel's source frames
    int m_OutputChannelsOverride = 0;
    int m_FreeCursor = 0;
    // The mixer thread and its hand-off: the caller posts a count and waits for it to drop to 0.
    pthread_t m_Thread{};
    bool m_ThreadRunning = false;
    pthread_mutex_t m_Lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t m_Wake = PTHREAD_COND_INITIALIZER;
    pthread_cond_t m_Done = PTHREAD_COND_INITIALIZER;
    uint64_t m_PendingFrames = 0;
    float* m_PendingOut = nullptr;
    bool m_Quit = false;
    // The loader of non-blocking opens: a queue it empties in order.
    pthread_t m_Loader{};
    bool m_LoaderRunning = false;
    bool m_LoaderQuit = false;
    pthread_mutex_t m_LoadLock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t m_LoadWake = PTHREAD_COND_INITIALIZER;
    pthread_cond_t m_LoadDone = PTHREAD_COND_INITIALIZER;
    List<Sound*> m_LoadQueue;
};
} // namespace host::audio
