#include "Host/Audio/System.h"
#include "Runtime/Utilities/LiveInstances.h"
#include "Host/Audio/Faults.h"
#include <time.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Host/Audio/Channel.h"
#include "Host/Audio/ChannelGroup.h"
#include "Host/Audio/DSP.h"
#include "Host/Audio/KitInternal.h"
#include "Host/Audio/Sound.h"
#include "Host/Audio/SoundSource.h"

namespace host::audio
{
struct OutputInstance
{
    OUTPUT_STATE state{};
    const OUTPUT_DESCRIPTION* description = nullptr;
};

namespace
{
double MonotonicSeconds(void*)
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

GUID GuidFromName(const char* name)
{
    // FNV-1a over the name, spread over the 16 bytes: stable across runs.
    GUID g{};
    uint8_t bytes[16];
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < 16; ++i)
    {
        for (const char* p = name; *p; ++p)
            h = (h ^ (uint8_t)*p) * 1099511628211ull;
        h = (h ^ (uint64_t)i) * 1099511628211ull;
        bytes[i] = (uint8_t)(h >> 24);
    }
    std::memcpy(&g, bytes, sizeof g);
    return g;
}

struct BuiltInType
{
    const char* name;
    int count;
    DSP_PARAMETERDESC params[2];
};

// The built-in units of createDSPByType, indexed by DSP_TYPE.
const BuiltInType kBuiltIns[DSP_TYPE_MAX] = {
    {"", 0, {}},
    {"Mixer", 0, {}},
    {"Oscillator", 2, {{0, 1, 0, "Type", "", "0 sine, 1 square"}, {1, 22000, 220, "Rate", "Hz", "Frequency of the tone"}}},
    {"Lowpass", 1, {{10, 22000, 5000, "Cutoff", "Hz", "Cutoff frequency"}}},
    {"SFX Reverb", 0, {}},
};
} // namespace

namespace
{
std::atomic<unsigned> gDebugLevel{0};
}

RESULT Debug_SetLevel(unsigned int level)
{
    gDebugLevel = level;
    return OK;
}

RESULT Debug_GetLevel(unsigned int* level)
{
    KIT_FAULT_POINT("Debug_GetLevel");
    if (!level)
        return ERR_INVALID_PARAM;
    *level = gDebugLevel;
    return OK;
}

RESULT System_Create(System** system)
{
    KIT_FAULT_POINT("System_Create");
    if (!system)
        return ERR_INVALID_PARAM;
    *system = KitNew<System>("System_Create");
    if (!*system)
        return ERR_MEMORY;
    KitObjectCreated();
    return OK;
}

System::System()
{
    ResetDrivers();
    LiveInstances<System>::Add(this);
}

System::~System() { LiveInstances<System>::Remove(this); }

void StopSystemThreads()
{
    LiveInstances<System>::ForEach([](System& system) {
        system.StopLoader();
        system.StopMixerThread();
    });
}

RESULT System::release()
{
    close();
    for (OutputInstance* instance : List<OutputInstance*>(m_OutputInstances))
        releaseOutputInstance(instance);
    KitDelete(this, "System::release");
    KitObjectDestroyed();
    return OK;
}

void System::ResetDrivers()
{
    m_Drivers.clear();
    OUTPUTTYPE type = m_OutputType;
    if (type == OUTPUTTYPE_AUTODETECT)
        type = GetAutomaticOutputFile()[0] ? OUTPUTTYPE_WAVWRITER : OUTPUTTYPE_NOSOUND;
    Driver d{};
    const char* name = type == OUTPUTTYPE_WAVWRITER ? "WAV file" : type == OUTPUTTYPE_MANUAL ? "Manual output"
                                                                                             : "No sound";
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.guid = GuidFromName(name);
    d.rate = 48000;
    d.speakermode = SPEAKERMODE_STEREO;
    m_Drivers.push_back(d);
    m_Driver = 0;
}

RESULT System::setTestDrivers(const TestDriver* drivers, int count)
{
    if (count < 0 || (count > 0 && !drivers))
        return ERR_INVALID_PARAM;
    m_Drivers.clear();
    for (int i = 0; i < count; ++i)
    {
        Driver d{};
        std::memcpy(d.name, drivers[i].name, sizeof d.name);
        d.name[sizeof d.name - 1] = 0;
        d.guid = drivers[i].guid;
        d.rate = drivers[i].rate;
        d.speakermode = drivers[i].speakermode;
        d.failsToOpen = drivers[i].failsToOpen;
        m_Drivers.push_back(d);
    }
    if (m_Driver >= count)
        m_Driver = 0;
    m_DriverListChanged = true;
    return OK;
}

int System::OutputChannels() const
{
    if (m_OutputChannelsOverride > 0)
        return m_OutputChannelsOverride;
    switch (m_SpeakerMode)
    {
        case SPEAKERMODE_MONO: return 1;
        case SPEAKERMODE_QUAD: return 4;
        case SPEAKERMODE_SURROUND: return 5;
        case SPEAKERMODE_5POINT1: return 6;
        case SPEAKERMODE_7POINT1: return 8;
        default: return 2;
    }
}

double System::ClockNow() const
{
    if (m_Clock)
        return m_Clock(m_ClockUser);
    CLOCK_CALLBACK host = nullptr;
    void* user = nullptr;
    GetHostClock(&host, &user);
    return host ? host(user) : MonotonicSeconds(nullptr);
}

RESULT System::OpenOutput(void* extradriverdata)
{
    m_ActiveOutput = m_OutputType;
    m_Live = m_OutputType == OUTPUTTYPE_AUTODETECT ? GetAutomaticLiveOutput() : nullptr;
    if (m_ActiveOutput == OUTPUTTYPE_AUTODETECT)
        m_ActiveOutput = GetAutomaticOutputFile()[0] ? OUTPUTTYPE_WAVWRITER : OUTPUTTYPE_NOSOUND;
    if (m_ActiveOutput == OUTPUTTYPE_WAVWRITER)
    {
        const char* path = m_OutputType == OUTPUTTYPE_WAVWRITER ? static_cast<const char*>(extradriverdata) : GetAutomaticOutputFile();
        if (!path || !*path || !m_Wav.Open(path, m_Rate, OutputChannels()))
            return ERR_OUTPUT_INIT;
    }
    else if (m_ActiveOutput != OUTPUTTYPE_NOSOUND && m_ActiveOutput != OUTPUTTYPE_MANUAL)
        return ERR_OUTPUT_INIT;
    return OK;
}

void System::CloseOutput()
{
    m_Live = nullptr;
    m_Wav.Close();
}

RESULT System::init(int maxchannels, unsigned int, void* extradriverdata)
{
    KIT_FAULT_POINT("System::init");
    if (m_Initialized)
        return ERR_INITIALIZED;
    if (maxchannels < 1 || maxchannels > 4095)
        return ERR_INVALID_PARAM;
    if (m_Drivers.empty() || m_Drivers[m_Driver].failsToOpen)
        return ERR_OUTPUT_INIT;
    RESULT r = OpenOutput(extradriverdata);
    if (r != OK)
        return r;
    m_InitExtraDriverData = extradriverdata;
    m_Channels = static_cast<Channel*>(KitAlloc(sizeof(Channel) * maxchannels, MEMORY_NORMAL, "System::init"));
    if (!m_Channels)
    {
        CloseOutput();
        return ERR_MEMORY;
    }
    for (int i = 0; i < maxchannels; ++i)
        new (&m_Channels[i]) Channel();
    m_MaxChannels = maxchannels;
    // Nothing the mixer thread touches grows while it runs.
    m_Ended.reserve(maxchannels);
    m_Ranking.reserve(maxchannels);
    m_Scratch.assign((size_t)m_BufferLength * 8 * 2, 0.0f);

    m_Root = KitNew<DSP>("System::init", this, DSP::Role::kRoot);
    std::strncpy(m_Root->m_Description.name, "Output", sizeof m_Root->m_Description.name);
    m_Initialized = true;
    m_Master = nullptr;
    createChannelGroup("master", &m_Master);
    m_Root->addInput(m_Master->m_Head, &m_Master->m_HeadOutput);
    createDSPByType(DSP_TYPE_SFXREVERB, &m_Reverb);
    m_Root->addInput(m_Reverb, nullptr);

    m_DspClock = 0;
    m_Tick = 0;
    m_ClockOrigin = ClockNow();
    StartMixerThread();
    return OK;
}

RESULT System::close()
{
    if (!m_Initialized)
        return OK;
    StopLoader();
    StopMixerThread();
    // Closing ends every channel without its callback: the owners are going away too.
    for (int i = 0; i < m_MaxChannels; ++i)
        m_Channels[i].~Channel();
    KitFree(m_Channels, MEMORY_NORMAL, "System::close");
    m_Channels = nullptr;
    m_MaxChannels = 0;
    m_Ended.clear();
    m_Ranking.clear();
    while (!m_Groups.empty())
    {
        ChannelGroup* g = m_Groups.back();
        m_Groups.pop_back();
        g->m_Channels.clear();
        KitDelete(g->m_Head, "System::close");
        KitDelete(g->m_Mix, "System::close");
        KitDelete(g, "System::close");
    }
    m_Master = nullptr;
    while (!m_Units.empty())
    {
        DSP* d = m_Units.back();
        m_Units.pop_back();
        if (d->m_Description.release)
            d->m_Description.release(&d->m_State);
        KitDelete(d, "System::close");
    }
    m_Reverb = nullptr;
    KitDelete(m_Root, "System::close");
    m_Root = nullptr;
    while (!m_Sounds.empty())
    {
        Sound* s = m_Sounds.back();
        m_Sounds.pop_back();
        KitDelete(s, "System::close");
    }
    CloseOutput();
    m_Initialized = false;
    m_InitExtraDriverData = nullptr;
    return OK;
}

RESULT System::getVersion(unsigned int* version)
{
    if (!version)
        return ERR_INVALID_PARAM;
    *version = KIT_VERSION;
    return OK;
}

RESULT System::setOutput(OUTPUTTYPE output)
{
    KIT_FAULT_POINT("System::setOutput");
    if (m_Initialized)
        return ERR_INITIALIZED;
    if (output != OUTPUTTYPE_AUTODETECT && output != OUTPUTTYPE_NOSOUND && output != OUTPUTTYPE_WAVWRITER && output != OUTPUTTYPE_MANUAL)
        return ERR_OUTPUT_INIT;
    m_OutputType = output;
    ResetDrivers();
    return OK;
}

RESULT System::getOutput(OUTPUTTYPE* output)
{
    if (!output)
        return ERR_INVALID_PARAM;
    *output = m_Initialized ? m_ActiveOutput : m_OutputType;
    return OK;
}

RESULT System::getNumDrivers(int* numdrivers)
{
    KIT_FAULT_POINT("System::getNumDrivers");
    if (!numdrivers)
        return ERR_INVALID_PARAM;
    *numdrivers = (int)m_Drivers.size();
    return OK;
}

RESULT System::getDriverInfo(int id, char* name, int namelen, GUID* guid)
{
    KIT_FAULT_POINT("System::getDriverInfo");
    if (id < 0 || id >= (int)m_Drivers.size())
        return ERR_INVALID_PARAM;
    if (name && namelen > 0)
    {
        std::strncpy(name, m_Drivers[id].name, (size_t)namelen - 1);
        name[namelen - 1] = 0;
    }
    if (guid)
        *guid = m_Drivers[id].guid;
    return OK;
}

RESULT System::getDriverCaps(int id, unsigned int* caps, int* controlpaneloutputrate, SPEAKERMODE* controlpanelspeakermode)
{
    KIT_FAULT_POINT("System::getDriverCaps");
    if (id < 0 || id >= (int)m_Drivers.size())
        return ERR_INVALID_PARAM;
    if (caps)
        *caps = CAPS_OUTPUT_FORMAT_PCMFLOAT;
    if (controlpaneloutputrate)
        *controlpaneloutputrate = m_Drivers[id].rate;
    if (controlpanelspeakermode)
        *controlpanelspeakermode = m_Drivers[id].speakermode;
    return OK;
}

RESULT System::setDriver(int driver)
{
    KIT_FAULT_POINT("System::setDriver");
    if (driver < 0 || driver >= (int)m_Drivers.size())
        return ERR_INVALID_PARAM;
    if (m_Initialized && m_Drivers[driver].failsToOpen)
        return ERR_OUTPUT_INIT;
    m_Driver = driver;
    return OK;
}

RESULT System::getDriver(int* driver)
{
    KIT_FAULT_POINT("System::getDriver");
    if (!driver)
        return ERR_INVALID_PARAM;
    *driver = m_Driver;
    return OK;
}

RESULT System::setSpeakerMode(SPEAKERMODE speakermode)
{
    KIT_FAULT_POINT("System::setSpeakerMode");
    if (m_Initialized)
        return ERR_INITIALIZED;
    if (speakermode < SPEAKERMODE_RAW || speakermode >= SPEAKERMODE_MAX)
        return ERR_INVALID_PARAM;
    m_SpeakerMode = speakermode;
    return OK;
}

RESULT System::getSpeakerMode(SPEAKERMODE* speakermode)
{
    if (!speakermode)
        return ERR_INVALID_PARAM;
    *speakermode = m_SpeakerMode;
    return OK;
}

RESULT System::setSoftwareFormat(int samplerate, SOUND_FORMAT format, int numoutputchannels, int maxinputchannels, DSP_RESAMPLER resamplemethod)
{
    KIT_FAULT_POINT("System::setSoftwareFormat");
    if (m_Initialized)
        return ERR_INITIALIZED;
    if (samplerate < 8000 || samplerate > 192000 || (format != SOUND_FORMAT_PCMFLOAT && format != SOUND_FORMAT_NONE) || numoutputchannels < 0 || numoutputchannels > 8 || maxinputchannels < 0 || maxinputchannels > 16)
        return ERR_INVALID_PARAM;
    m_Rate = samplerate;
    m_OutputChannelsOverride = numoutputchannels;
    m_MaxInputChannels = maxinputchannels ? maxinputchannels : 8;
    m_Resampler = resamplemethod;
    return OK;
}

RESULT System::getSoftwareFormat(int* samplerate, SOUND_FORMAT* format, int* numoutputchannels, int* maxinputchannels, DSP_RESAMPLER* resamplemethod, int* bits)
{
    KIT_FAULT_POINT("System::getSoftwareFormat");
    if (samplerate)
        *samplerate = m_Rate;
    if (format)
        *format = m_Format;
    if (numoutputchannels)
        *numoutputchannels = OutputChannels();
    if (maxinputchannels)
        *maxinputchannels = m_MaxInputChannels;
    if (resamplemethod)
        *resamplemethod = m_Resampler;
    if (bits)
        *bits = 32;
    return OK;
}

RESULT System::setSoftwareChannels(int numsoftwarechannels)
{
    KIT_FAULT_POINT("System::setSoftwareChannels");
    if (m_Initialized)
        return ERR_INITIALIZED;
    if (numsoftwarechannels < 0 || numsoftwarechannels > 4095)
        return ERR_INVALID_PARAM;
    m_SoftwareChannels = numsoftwarechannels;
    return OK;
}

RESULT System::getSoftwareChannels(int* numsoftwarechannels)
{
    if (!numsoftwarechannels)
        return ERR_INVALID_PARAM;
    *numsoftwarechannels = m_SoftwareChannels;
    return OK;
}

RESULT System::setDSPBufferSize(unsigned int bufferlength, int numbuffers)
{
    KIT_FAULT_POINT("System::setDSPBufferSize");
    if (m_Initialized)
        return ERR_INITIALIZED;
    if (bufferlength < 1 || bufferlength > 16384 || numbuffers < 2 || numbuffers > 16)
        return ERR_INVALID_PARAM;
    m_BufferLength = bufferlength;
    m_NumBuffers = numbuffers;
    return OK;
}

RESULT System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers)
{
    KIT_FAULT_POINT("System::getDSPBufferSize");
    if (bufferlength)
        *bufferlength = m_BufferLength;
    if (numbuffers)
        *numbuffers = m_NumBuffers;
    return OK;
}

RESULT System::setStreamBufferSize(unsigned int filebuffersize, TIMEUNIT filebuffersizetype)
{
    KIT_FAULT_POINT("System::setStreamBufferSize");
    if (filebuffersize == 0 || (filebuffersizetype != TIMEUNIT_PCMBYTES && filebuffersizetype != TIMEUNIT_PCM && filebuffersizetype != TIMEUNIT_MS && filebuffersizetype != 8))
        return ERR_INVALID_PARAM;
    m_StreamBufferSize = filebuffersize;
    m_StreamBufferUnit = filebuffersizetype;
    return OK;
}

RESULT System::getStreamBufferSize(unsigned int* filebuffersize, TIMEUNIT* filebuffersizetype)
{
    if (filebuffersize)
        *filebuffersize = m_StreamBufferSize;
    if (filebuffersizetype)
        *filebuffersizetype = m_StreamBufferUnit;
    return OK;
}

RESULT System::setFileSystem(FILE_OPENCALLBACK useropen, FILE_CLOSECALLBACK userclose, FILE_READCALLBACK userread, FILE_SEEKCALLBACK userseek, FILE_ASYNCREADCALLBACK, FILE_ASYNCCANCELCALLBACK, int)
{
    m_FileOpen = useropen;
    m_FileClose = userclose;
    m_FileRead = userread;
    m_FileSeek = userseek;
    return OK;
}

RESULT System::setCallback(SYSTEM_CALLBACK callback)
{
    KIT_FAULT_POINT("System::setCallback");
    m_Callback = callback;
    return OK;
}

RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    if (!std::isfinite(dopplerscale) || !std::isfinite(distancefactor) || !std::isfinite(rolloffscale))
        return ERR_INVALID_FLOAT;
    if (dopplerscale < 0 || distancefactor <= 0 || rolloffscale < 0)
        return ERR_INVALID_PARAM;
    m_DopplerScale = dopplerscale;
    m_DistanceFactor = distancefactor;
    m_RolloffScale = rolloffscale;
    return OK;
}

RESULT System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    if (dopplerscale)
        *dopplerscale = m_DopplerScale;
    if (distancefactor)
        *distancefactor = m_DistanceFactor;
    if (rolloffscale)
        *rolloffscale = m_RolloffScale;
    return OK;
}

RESULT System::set3DNumListeners(int numlisteners)
{
    return numlisteners == 1 ? OK : ERR_INVALID_PARAM;
}

RESULT System::set3DListenerAttributes(int listener, const VECTOR* pos, const VECTOR* vel, const VECTOR* forward, const VECTOR* up)
{
    if (listener != 0)
        return ERR_INVALID_PARAM;
    if (pos)
        m_ListenerPos = *pos;
    if (vel)
        m_ListenerVel = *vel;
    if (forward)
        m_ListenerForward = *forward;
    if (up)
        m_ListenerUp = *up;
    return OK;
}

RESULT System::get3DListenerAttributes(int listener, VECTOR* pos, VECTOR* vel, VECTOR* forward, VECTOR* up)
{
    if (listener != 0)
        return ERR_INVALID_PARAM;
    if (pos)
        *pos = m_ListenerPos;
    if (vel)
        *vel = m_ListenerVel;
    if (forward)
        *forward = m_ListenerForward;
    if (up)
        *up = m_ListenerUp;
    return OK;
}

RESULT System::set3DRolloffCallback(CB_3D_ROLLOFFCALLBACK callback)
{
    KIT_FAULT_POINT("System::set3DRolloffCallback");
    m_Rolloff = callback;
    return OK;
}

RESULT System::setClock(CLOCK_CALLBACK clock, void* userdata)
{
    m_Clock = clock;
    m_ClockUser = userdata;
    if (m_Initialized)
        m_ClockOrigin = ClockNow() - (double)m_DspClock / m_Rate;
    return OK;
}

RESULT System::registerOutput(const OUTPUT_DESCRIPTION* description, unsigned int* handle)
{
    KIT_FAULT_POINT("System::registerOutput");
    if (!description || !description->name || !description->init || !handle)
        return ERR_INVALID_PARAM;
    m_RegisteredOutputs.push_back(RegisteredOutput{*description});
    *handle = (unsigned)m_RegisteredOutputs.size();
    return OK;
}

RESULT System::createOutputInstance(unsigned int handle, OutputInstance** instance, int* outputformat)
{
    KIT_FAULT_POINT("System::createOutputInstance");
    if (!instance || handle == 0 || handle > m_RegisteredOutputs.size())
        return ERR_INVALID_PARAM;
    *instance = nullptr;
    OutputInstance* created = KitNew<OutputInstance>("System::createOutputInstance");
    if (!created)
        return ERR_MEMORY;
    created->description = &m_RegisteredOutputs[handle - 1].description;
    int rate = m_Rate;
    SOUND_FORMAT format = SOUND_FORMAT_PCMFLOAT;
    const RESULT r = created->description->init(&created->state, 0, 0, &rate, OutputChannels(), &format, (int)m_BufferLength, m_NumBuffers, nullptr);
    if (r != OK)
    {
        KitDelete(created, "System::createOutputInstance");
        return r;
    }
    m_OutputInstances.push_back(created);
    *instance = created;
    if (outputformat)
        *outputformat = (int)format;
    return OK;
}

RESULT System::releaseOutputInstance(OutputInstance* instance)
{
    auto it = std::find(m_OutputInstances.begin(), m_OutputInstances.end(), instance);
    if (!instance || it == m_OutputInstances.end())
        return ERR_INVALID_HANDLE;
    m_OutputInstances.erase(it);
    if (instance->description->close)
        instance->description->close(&instance->state);
    KitDelete(instance, "System::releaseOutputInstance");
    return OK;
}

RESULT System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    KIT_FAULT_POINT("System::getMasterChannelGroup");
    if (!channelgroup)
        return ERR_INVALID_PARAM;
    *channelgroup = m_Master;
    return m_Master ? OK : ERR_UNINITIALIZED;
}

RESULT System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    KIT_FAULT_POINT("System::createChannelGroup");
    if (!channelgroup)
        return ERR_INVALID_PARAM;
    *channelgroup = nullptr;
    if (!m_Initialized)
        return ERR_UNINITIALIZED;
    ChannelGroup* g = KitNew<ChannelGroup>("System::createChannelGroup", this, name);
    if (!g)
        return ERR_MEMORY;
    g->m_Head = KitNew<DSP>("System::createChannelGroup", this, DSP::Role::kGroupHead);
    g->m_Mix = KitNew<DSP>("System::createChannelGroup", this, DSP::Role::kGroupMix);
    g->m_Head->m_Group = g->m_Mix->m_Group = g;
    std::strncpy(g->m_Head->m_Description.name, "ChannelGroup", sizeof g->m_Head->m_Description.name);
    std::strncpy(g->m_Mix->m_Description.name, "ChannelGroup Mix", sizeof g->m_Mix->m_Description.name);
    g->m_Head->addInput(g->m_Mix, nullptr);
    m_Groups.push_back(g);
    if (m_Master)
        m_Master->addGroup(g);
    *channelgroup = g;
    return OK;
}

void System::RemoveGroup(ChannelGroup* group)
{
    for (ChannelGroup* child : List<ChannelGroup*>(group->m_Children))
        m_Master->addGroup(child);
    while (!group->m_Channels.empty())
        group->m_Channels.back()->SetGroup(m_Master);
    group->Detach();
    EraseValue(m_Groups, group);
    KitDelete(group->m_Head, "ChannelGroup::release");
    KitDelete(group->m_Mix, "ChannelGroup::release");
    KitDelete(group, "ChannelGroup::release");
}

RESULT System::createDSP(const DSP_DESCRIPTION* description, DSP** dsp)
{
    KIT_FAULT_POINT("System::createDSP");
    if (!dsp)
        return ERR_INVALID_PARAM;
    *dsp = nullptr;
    if (!description || description->numparameters < 0 || (description->numparameters > 0 && !description->paramdesc))
        return ERR_INVALID_PARAM;
    if (!m_Initialized)
        return ERR_UNINITIALIZED;
    DSP* d = KitNew<DSP>("System::createDSP", this, DSP::Role::kUnit);
    if (!d)
        return ERR_MEMORY;
    d->m_Description = *description;
    d->m_Description.name[sizeof d->m_Description.name - 1] = 0;
    d->m_UserData = description->userdata;
    for (int i = 0; i < description->numparameters; ++i)
        d->m_Parameters.push_back(description->paramdesc[i].defaultval);
    if (description->create)
    {
        const RESULT r = description->create(&d->m_State);
        if (r != OK)
        {
            KitDelete(d, "System::createDSP");
            return r;
        }
    }
    m_Units.push_back(d);
    *dsp = d;
    return OK;
}

RESULT System::createDSPByType(DSP_TYPE type, DSP** dsp)
{
    if (!dsp)
        return ERR_INVALID_PARAM;
    *dsp = nullptr;
    if (type <= DSP_TYPE_UNKNOWN || type >= DSP_TYPE_MAX)
        return ERR_UNSUPPORTED;
    const BuiltInType& built = kBuiltIns[type];
    DSP_DESCRIPTION description{};
    std::strncpy(description.name, built.name, sizeof description.name - 1);
    description.numparameters = built.count;
    description.paramdesc = const_cast<DSP_PARAMETERDESC*>(built.params);
    const RESULT r = createDSP(&description, dsp);
    if (r == OK)
        (*dsp)->m_Type = type;
    return r;
}

void System::RemoveDSP(DSP* dsp)
{
    for (int i = 0; i < m_MaxChannels; ++i)
    {
        Channel& c = m_Channels[i];
        auto& chain = c.m_Dsps;
        EraseValue(chain, dsp);
        if (c.m_Generator == dsp && c.m_State != Channel::State::kFree)
            EndChannelNow(&c);
    }
}

void System::ForgetDSP(DSP* dsp)
{
    EraseValue(m_Units, dsp);
    if (dsp == m_Reverb)
        m_Reverb = nullptr;
}

RESULT System::createSound(const char* data, MODE mode, CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    KIT_FAULT_POINT("System::createSound");
    if (!sound)
        return ERR_INVALID_PARAM;
    *sound = nullptr;
    if (!m_Initialized)
        return ERR_UNINITIALIZED;
    if (!data || (exinfo && exinfo->cbsize != (int)sizeof(CREATESOUNDEXINFO)))
        return ERR_INVALID_PARAM;
    if ((mode & MODE_OPENMEMORY) && (!exinfo || exinfo->length == 0))
        return ERR_INVALID_PARAM;
    Sound::OpenRequest* request = KitNew<Sound::OpenRequest>("System::createSound");
    if (!request)
        return ERR_MEMORY;
    if (mode & MODE_OPENRAW)
    {
        Codec codec = Codec::kNone;
        switch (exinfo ? exinfo->format : SOUND_FORMAT_NONE)
        {
            case SOUND_FORMAT_PCM8: codec = Codec::kPcm8; break;
            case SOUND_FORMAT_PCM16: codec = Codec::kPcm16; break;
            case SOUND_FORMAT_PCM24: codec = Codec::kPcm24; break;
            case SOUND_FORMAT_PCM32: codec = Codec::kPcm32; break;
            case SOUND_FORMAT_PCMFLOAT: codec = Codec::kFloat; break;
            default: break;
        }
        if (codec == Codec::kNone || exinfo->numchannels < 1 || exinfo->numchannels > 8 || exinfo->defaultfrequency <= 0)
        {
            KitDelete(request, "System::createSound");
            return codec == Codec::kNone ? ERR_FORMAT : ERR_INVALID_PARAM;
        }
        request->raw = true;
        request->rawInfo.codec = codec;
        request->rawInfo.channels = exinfo->numchannels;
        request->rawInfo.rate = (uint32_t)exinfo->defaultfrequency;
    }
    if (mode & MODE_OPENMEMORY)
    {
        request->memory = reinterpret_cast<const unsigned char*>(data);
        request->memorySize = exinfo->length;
        // The caller may free its block once createSound returns, before the loader reads it.
        if (mode & MODE_NONBLOCKING)
        {
            request->memoryCopy = static_cast<unsigned char*>(KitAlloc(exinfo->length, MEMORY_SAMPLEDATA, "Sound::OpenRequest"));
            if (!request->memoryCopy)
            {
                KitDelete(request, "System::createSound");
                return ERR_MEMORY;
            }
            std::memcpy(request->memoryCopy, data, exinfo->length);
            request->memory = request->memoryCopy;
        }
    }
    else
    {
        const size_t length = std::strlen(data) + 1;
        request->name = static_cast<char*>(KitAlloc(length, MEMORY_NORMAL, "Sound::OpenRequest"));
        if (!request->name)
        {
            KitDelete(request, "System::createSound");
            return ERR_MEMORY;
        }
        std::memcpy(request->name, data, length);
        request->fileOffset = exinfo ? exinfo->fileoffset : 0;
        request->length = exinfo ? exinfo->length : 0;
    }
    request->hint = exinfo ? exinfo->suggestedsoundtype : SOUND_TYPE_UNKNOWN;
    // The sound's own file access, else the system's, else plain files.
    if (exinfo && exinfo->useropen && exinfo->userread)
        request->access = FileAccess{exinfo->useropen, exinfo->userclose, exinfo->userread, exinfo->userseek};
    else if (m_FileOpen && m_FileRead)
        request->access = FileAccess{m_FileOpen, m_FileClose, m_FileRead, m_FileSeek};
    else
        request->access = PosixFileAccess();

    Sound* s = KitNew<Sound>("System::createSound");
    if (!s)
    {
        KitDelete(request, "System::createSound");
        return ERR_MEMORY;
    }
    s->m_System = this;
    s->m_Mode = mode;
    if (!(mode & (MODE_LOOP_OFF | MODE_LOOP_NORMAL)))
        s->m_Mode |= MODE_LOOP_OFF;
    if (!(mode & (MODE_2D | MODE_3D)))
        s->m_Mode |= MODE_2D;
    s->m_UserData = exinfo ? exinfo->userdata : nullptr;
    if (exinfo && exinfo->decodebuffersize)
        s->m_DecodeFrames = std::clamp(exinfo->decodebuffersize, 256u, 65536u);
    if (mode & MODE_NONBLOCKING)
    {
        s->m_OpenState = OPENSTATE_LOADING;
        s->m_Pending = request;
        m_Sounds.push_back(s);
        QueueLoad(s);
        *sound = s;
        return OK;
    }
    const RESULT r = s->Open(*request);
    KitDelete(request, "System::createSound");
    if (r != OK)
    {
        KitDelete(s, "System::createSound");
        return r;
    }
    m_Sounds.push_back(s);
    *sound = s;
    return OK;
}

void* System::LoaderThreadMain(void* self)
{
    System& system = *static_cast<System*>(self);
    pthread_mutex_lock(&system.m_LoadLock);
    for (;;)
    {
        while (system.m_LoadQueue.empty() && !system.m_LoaderQuit)
            pthread_cond_wait(&system.m_LoadWake, &system.m_LoadLock);
        if (system.m_LoadQueue.empty())
            break;
        Sound* s = system.m_LoadQueue.front();
        pthread_mutex_unlock(&system.m_LoadLock);
        s->m_OpenResult = s->Open(*s->m_Pending);
        if (s->m_OpenResult != OK)
            s->FreeContents();
        pthread_mutex_lock(&system.m_LoadLock);
        system.m_LoadQueue.erase(system.m_LoadQueue.begin());
        pthread_cond_broadcast(&system.m_LoadDone);
    }
    pthread_mutex_unlock(&system.m_LoadLock);
    return nullptr;
}

void System::QueueLoad(Sound* sound)
{
    pthread_mutex_lock(&m_LoadLock);
    if (!m_LoaderRunning)
    {
        m_LoaderQuit = false;
        m_LoaderRunning = pthread_create(&m_Loader, nullptr, &System::LoaderThreadMain, this) == 0;
        if (m_LoaderRunning)
            pthread_setname_np(m_Loader, "AudioLoader");
    }
    m_LoadQueue.push_back(sound);
    pthread_cond_signal(&m_LoadWake);
    pthread_mutex_unlock(&m_LoadLock);
    if (!m_LoaderRunning)
        WaitForLoads(); // no thread: the open runs at the next update instead
}

void System::WaitForLoads()
{
    pthread_mutex_lock(&m_LoadLock);
    if (!m_LoaderRunning)
    {
        while (!m_LoadQueue.empty())
        {
            Sound* s = m_LoadQueue.front();
            m_LoadQueue.erase(m_LoadQueue.begin());
            pthread_mutex_unlock(&m_LoadLock);
            s->m_OpenResult = s->Open(*s->m_Pending);
            if (s->m_OpenResult != OK)
                s->FreeContents();
            pthread_mutex_lock(&m_LoadLock);
        }
    }
    while (!m_LoadQueue.empty())
        pthread_cond_wait(&m_LoadDone, &m_LoadLock);
    pthread_mutex_unlock(&m_LoadLock);
}

void System::StopLoader()
{
    WaitForLoads();
    pthread_mutex_lock(&m_LoadLock);
    const bool running = m_LoaderRunning;
    m_LoaderQuit = true;
    m_LoaderRunning = false;
    pthread_cond_signal(&m_LoadWake);
    pthread_mutex_unlock(&m_LoadLock);
    if (running)
        pthread_join(m_Loader, nullptr);
}

void System::FinishLoads()
{
    // Opens queued before this update are waited for, so a sound is ready exactly one update
    // after createSound, however fast the loader was: runs repeat.
    WaitForLoads();
    for (Sound* s : m_Sounds)
    {
        if (s->m_OpenState != OPENSTATE_LOADING)
            continue;
        KitDelete(s->m_Pending, "System::update");
        s->m_Pending = nullptr;
        s->m_OpenState = s->m_OpenResult == OK ? OPENSTATE_READY : OPENSTATE_ERROR;
    }
}

void System::RemoveSound(Sound* sound)
{
    if (sound->m_OpenState == OPENSTATE_LOADING)
        WaitForLoads();
    for (int i = 0; i < m_MaxChannels; ++i)
    {
        Channel& c = m_Channels[i];
        if (c.m_State != Channel::State::kFree && c.m_Sound && (c.m_Sound == sound || c.m_Sound->m_Parent == sound))
            EndChannelNow(&c);
    }
    EraseValue(m_Sounds, sound);
}

namespace
{
// True when a is more important than b: lower priority value, then more audible, then older.
bool MoreImportant(const Channel* a, float audibilityA, const Channel* b, float audibilityB, int priorityA, int priorityB, uint64_t orderA, uint64_t orderB)
{
    if (priorityA != priorityB)
        return priorityA < priorityB;
    if (audibilityA != audibilityB)
        return audibilityA > audibilityB;
    return orderA < orderB;
}
} // namespace

Channel* System::FindChannel(int channelid, Channel** reuse, RESULT* result, int priority)
{
    *result = OK;
    if (channelid >= 0)
    {
        if (channelid >= m_MaxChannels)
        {
            *result = ERR_INVALID_PARAM;
            return nullptr;
        }
        Channel* c = &m_Channels[channelid];
        if (c->m_State != Channel::State::kFree)
            EndChannelNow(c);
        return c;
    }
    if (channelid == CHANNEL_REUSE && reuse && *reuse)
    {
        Channel* c = *reuse;
        if (c >= m_Channels && c < m_Channels + m_MaxChannels)
        {
            if (c->m_State != Channel::State::kFree)
                EndChannelNow(c);
            return c;
        }
    }
    else if (channelid != CHANNEL_FREE && channelid != CHANNEL_REUSE)
    {
        *result = ERR_INVALID_PARAM;
        return nullptr;
    }
    // Free slots are handed out round-robin, so a stale handle rarely names a new voice at once.
    for (int k = 0; k < m_MaxChannels; ++k)
    {
        const int i = (m_FreeCursor + k) % m_MaxChannels;
        if (m_Channels[i].m_State == Channel::State::kFree)
        {
            m_FreeCursor = (i + 1) % m_MaxChannels;
            return &m_Channels[i];
        }
    }
    // A full table steals its least important channel unless that one outranks the newcomer.
    Channel* victim = nullptr;
    float victimAudibility = 0;
    for (int i = 0; i < m_MaxChannels; ++i)
    {
        Channel* c = &m_Channels[i];
        if (c->m_State != Channel::State::kPlaying)
            continue;
        const float a = c->Audibility();
        if (!victim || MoreImportant(victim, victimAudibility, c, a, victim->m_Priority, c->m_Priority, victim->m_StartOrder, c->m_StartOrder))
        {
            victim = c;
            victimAudibility = a;
        }
    }
    if (!victim || victim->m_Priority < priority)
    {
        *result = ERR_CHANNEL_ALLOC;
        return nullptr;
    }
    EndChannelNow(victim);
    return victim;
}

RESULT System::StartChannel(int channelid, Sound* sound, DSP* generator, bool paused, Channel** channel)
{
    if (!channel)
        return ERR_INVALID_PARAM;
    if (!m_Initialized)
        return ERR_UNINITIALIZED;
    Channel* reuse = *channel;
    *channel = nullptr;
    RESULT r = OK;
    Channel* c = FindChannel(channelid, &reuse, &r, sound ? sound->m_Priority : 128);
    if (!c)
        return r;
    c->Start(this, (int)(c - m_Channels), sound, generator, paused, ++m_StartCounter);
    *channel = c;
    return OK;
}

RESULT System::playSound(int channelid, Sound* sound, bool paused, Channel** channel)
{
    KIT_FAULT_POINT("System::playSound");
    if (!sound || sound->m_System != this)
        return ERR_INVALID_HANDLE;
    if (sound->m_OpenState == OPENSTATE_LOADING)
        return ERR_NOTREADY;
    if (!sound->Playable())
        return ERR_INVALID_PARAM;
    // A stream has one decoder: a new channel takes it over from the one playing it.
    if (sound->m_Stream)
        for (int i = 0; i < m_MaxChannels; ++i)
            if (m_Channels[i].m_State != Channel::State::kFree && m_Channels[i].m_Sound == sound)
                EndChannelNow(&m_Channels[i]);
    return StartChannel(channelid, sound, nullptr, paused, channel);
}

RESULT System::playDSP(int channelid, DSP* dsp, bool paused, Channel** channel)
{
    if (!dsp || dsp->m_System != this || dsp->m_Role != DSP::Role::kUnit)
        return ERR_INVALID_HANDLE;
    dsp->remove();
    return StartChannel(channelid, nullptr, dsp, paused, channel);
}

RESULT System::getChannel(int channelid, Channel** channel)
{
    if (!channel || channelid < 0 || channelid >= m_MaxChannels)
        return ERR_INVALID_PARAM;
    *channel = &m_Channels[channelid];
    return OK;
}

RESULT System::getChannelsPlaying(int* channels)
{
    if (!channels)
        return ERR_INVALID_PARAM;
    int n = 0;
    for (int i = 0; i < m_MaxChannels; ++i)
        n += m_Channels[i].m_State == Channel::State::kPlaying;
    *channels = n;
    return OK;
}

RESULT System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    if (hi)
        *hi = (unsigned)(m_DspClock >> 32);
    if (lo)
        *lo = (unsigned)m_DspClock;
    return OK;
}

RESULT System::setUserData(void* userdata)
{
    m_UserData = userdata;
    return OK;
}

RESULT System::getUserData(void** userdata)
{
    if (!userdata)
        return ERR_INVALID_PARAM;
    *userdata = m_UserData;
    return OK;
}

void System::EndChannelNow(Channel* channel)
{
    // A callback that stops its own channel (or a group holding it) must not end it twice.
    if (channel->m_Ending)
        return;
    channel->m_Ending = true;
    EraseValue(m_Ended, channel);
    channel->m_State = Channel::State::kEnded;
    if (channel->m_Callback)
        channel->m_Callback(channel, CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    channel->SetGroup(nullptr);
    channel->m_State = Channel::State::kFree;
    channel->m_Sound = nullptr;
    channel->m_Generator = nullptr;
    channel->m_Dsps.clear();
    channel->m_Generated.clear();
    channel->DropDecoder();
    channel->m_Ending = false;
}

void System::RunEndCallbacks()
{
    // Callbacks may stop or start channels; take them one at a time from the front.
    while (!m_Ended.empty())
    {
        Channel* c = m_Ended.front();
        EndChannelNow(c);
    }
}

RESULT System::update()
{
    if (!m_Initialized)
        return ERR_UNINITIALIZED;
    FinishLoads();
    if (m_DriverListChanged)
    {
        m_DriverListChanged = false;
        if (m_Callback)
            m_Callback(this, SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
    }
    if (m_ActiveOutput != OUTPUTTYPE_MANUAL)
    {
        const double elapsed = ClockNow() - m_ClockOrigin;
        // A hair over, so a clock stepped by exactly n frames' time is not lost to rounding.
        const double target = std::floor(std::max(elapsed, 0.0) * m_Rate + 1e-6);
        const uint64_t targetFrames = target >= 1.8e19 ? ~0ull : (uint64_t)target;
        // The file and no-sound outputs have no device asking for whole blocks: they mix up to
        // the clock's very sample, so a sound started on a frame starts the same number of
        // samples after it whatever the frame, and what is analysed ends at the frame's time.
        if (targetFrames > m_DspClock)
            MixFrames(std::min<uint64_t>(targetFrames - m_DspClock, (uint64_t)m_BufferLength << 30), nullptr);
    }
    RunEndCallbacks();
    return OK;
}

RESULT System::renderBlocks(int count, float* out)
{
    if (!m_Initialized)
        return ERR_UNINITIALIZED;
    if (m_ActiveOutput != OUTPUTTYPE_MANUAL)
        return ERR_UNSUPPORTED;
    if (count < 0)
        return ERR_INVALID_PARAM;
    MixFrames((uint64_t)count * m_BufferLength, out);
    return OK;
}

void System::ChooseRealChannels(int frames)
{
    const uint64_t blockEnd = m_DspClock + (uint64_t)frames;
    m_Ranking.clear();
    for (int i = 0; i < m_MaxChannels; ++i)
    {
        Channel& c = m_Channels[i];
        if (c.m_State != Channel::State::kPlaying)
            continue;
        c.m_Virtual = true;
        if (c.EffectivelyPaused() || c.m_Delay[DELAYTYPE_DSPCLOCK_START] >= blockEnd)
            continue;
        // Audibility is read once per channel so the ordering stays consistent.
        m_Ranking.emplace_back(c.Audibility(), &c);
    }
    if ((int)m_Ranking.size() > m_SoftwareChannels)
        std::stable_sort(m_Ranking.begin(), m_Ranking.end(), [](const auto& a, const auto& b) {
            return MoreImportant(a.second, a.first, b.second, b.first, a.second->m_Priority, b.second->m_Priority, a.second->m_StartOrder, b.second->m_StartOrder);
        });
    for (int i = 0; i < (int)m_Ranking.size(); ++i)
        m_Ranking[i].second->m_Virtual = i >= m_SoftwareChannels;
}

void System::MixBlock(float* out, int frames)
{
    ++m_Tick;
    const int channels = OutputChannels();
    ChooseRealChannels(frames);
    const float* mixed = m_Root->ProcessRoot(m_Tick, frames, channels, out);
    // Virtual channels, and channels in groups nothing pulls, advance unheard.
    for (int i = 0; i < m_MaxChannels; ++i)
    {
        Channel& c = m_Channels[i];
        if (c.m_State == Channel::State::kPlaying && c.m_Tick != m_Tick)
            c.Render(nullptr, frames, channels, m_DspClock);
    }
    m_DspClock += (uint64_t)frames;
    if (out && mixed != out)
        std::memcpy(out, mixed, (size_t)frames * channels * sizeof(float));
    if (m_ActiveOutput == OUTPUTTYPE_WAVWRITER && m_Wav.IsOpen() && !m_Wav.Write(mixed, (uint32_t)frames))
    {
        std::fprintf(stderr, m_Wav.IsFull() ? "Audio: the WAV output reached the format's 4 GB limit; the rest of the sound is not written\n"
                                            : "Audio: the WAV output cannot be written; the rest of the sound is not written\n");
        m_Wav.Close();
    }
    if (m_Live)
        m_Live->Write(mixed, (uint32_t)frames, channels);
}

void System::MixFrames(uint64_t frames, float* out)
{
    if (frames == 0)
        return;
    if (!m_ThreadRunning)
    {
        MixFramesNow(frames, out);
        return;
    }
    pthread_mutex_lock(&m_Lock);
    m_PendingFrames = frames;
    m_PendingOut = out;
    pthread_cond_signal(&m_Wake);
    while (m_PendingFrames > 0)
        pthread_cond_wait(&m_Done, &m_Lock);
    pthread_mutex_unlock(&m_Lock);
}

void System::MixFramesNow(uint64_t frames, float* out)
{
    const size_t channels = (size_t)OutputChannels();
    for (uint64_t done = 0; done < frames;)
    {
        const int n = (int)std::min<uint64_t>(m_BufferLength, frames - done);
        MixBlock(out ? out + done * channels : nullptr, n);
        done += (uint64_t)n;
    }
}

void* System::MixerThreadMain(void* argument)
{
    System* s = static_cast<System*>(argument);
    pthread_setname_np(pthread_self(), "AudioMixer");
    pthread_mutex_lock(&s->m_Lock);
    for (;;)
    {
        while (s->m_PendingFrames == 0 && !s->m_Quit)
            pthread_cond_wait(&s->m_Wake, &s->m_Lock);
        if (s->m_Quit)
            break;
        const uint64_t frames = s->m_PendingFrames;
        float* out = s->m_PendingOut;
        pthread_mutex_unlock(&s->m_Lock);
        s->MixFramesNow(frames, out);
        pthread_mutex_lock(&s->m_Lock);
        s->m_PendingFrames = 0;
        pthread_cond_signal(&s->m_Done);
    }
    pthread_mutex_unlock(&s->m_Lock);
    return nullptr;
}

void System::StartMixerThread()
{
    m_Quit = false;
    m_PendingFrames = 0;
    m_ThreadRunning = pthread_create(&m_Thread, nullptr, &System::MixerThreadMain, this) == 0;
}

void System::StopMixerThread()
{
    if (!m_ThreadRunning)
        return;
    pthread_mutex_lock(&m_Lock);
    m_Quit = true;
    pthread_cond_signal(&m_Wake);
    pthread_mutex_unlock(&m_Lock);
    pthread_join(m_Thread, nullptr);
    m_ThreadRunning = false;
}
} // namespace host::audio
