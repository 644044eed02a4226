#pragma once
// The audio kit's plain values: result codes, mode bits, units, enumerations, the records and
// callback shapes its calls take. Everything the engine passes to or gets from the kit.
#include <cstdint>

namespace host::audio
{
class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;

// Result of every kit call; ErrorString (Result.h) gives its text.
enum RESULT : int
{
    OK = 0,
    ERR_CHANNEL_ALLOC = 10,
    ERR_FILE_BAD = 19,
    ERR_FILE_COULDNOTSEEK = 20,
    ERR_FILE_EOF = 22,
    ERR_FILE_NOTFOUND = 23,
    ERR_FORMAT = 25,
    ERR_INITIALIZATION = 27,
    ERR_INITIALIZED = 28,
    ERR_INTERNAL = 33,
    ERR_INVALID_FLOAT = 35,
    ERR_INVALID_HANDLE = 36,
    ERR_INVALID_PARAM = 37,
    ERR_INVALID_POSITION = 38,
    ERR_MEMORY = 43,
    ERR_NOTREADY = 54,
    ERR_OUTPUT_INIT = 60,
    ERR_UNINITIALIZED = 79,
    ERR_UNSUPPORTED = 80,
    ERR_FILE_TIMEOUT = 30,
    RESULT_COUNT = 96,
};

// Mode bits of sounds and channels.
using MODE = uint32_t;
constexpr MODE MODE_DEFAULT = 0x0;
constexpr MODE MODE_LOOP_OFF = 0x1;
constexpr MODE MODE_LOOP_NORMAL = 0x2;
constexpr MODE MODE_SOFTWARE = 0x10;
constexpr MODE MODE_2D = 0x20;
constexpr MODE MODE_3D = 0x40;
constexpr MODE MODE_CREATESTREAM = 0x80;
constexpr MODE MODE_CREATESAMPLE = 0x100;
constexpr MODE MODE_CREATECOMPRESSEDSAMPLE = 0x200;
constexpr MODE MODE_OPENMEMORY = 0x800;
constexpr MODE MODE_OPENRAW = 0x1000;
constexpr MODE MODE_ACCURATETIME = 0x4000;
constexpr MODE MODE_NONBLOCKING = 0x10000;

enum TIMEUNIT : uint32_t
{
    TIMEUNIT_MS = 0x1,
    TIMEUNIT_PCM = 0x2,
    TIMEUNIT_PCMBYTES = 0x4,
};

// Delays of a channel. The DSP-clock ones are absolute mixer sample counts, exact to the frame.
enum DELAYTYPE : int
{
    DELAYTYPE_END_MS = 0,
    DELAYTYPE_DSPCLOCK_START = 1,
    DELAYTYPE_DSPCLOCK_END = 2,
    DELAYTYPE_DSPCLOCK_PAUSE = 3,
    DELAYTYPE_MAX = 4,
};

// playSound / playDSP channel index: any free channel, or the channel passed in.
constexpr int CHANNEL_FREE = -1;
constexpr int CHANNEL_REUSE = -2;

enum OUTPUTTYPE : int
{
    OUTPUTTYPE_AUTODETECT = 0, // the host's WAV file when one is set, else no sound
    OUTPUTTYPE_UNKNOWN = 1,
    OUTPUTTYPE_NOSOUND = 2,   // mixes in time, drops the samples
    OUTPUTTYPE_WAVWRITER = 3, // float WAV file named by init's extra driver data
    OUTPUTTYPE_MANUAL = 4,    // mixes only when System::renderBlocks asks (tests)
    OUTPUTTYPE_MAX = 5,
};

enum SPEAKERMODE : int
{
    SPEAKERMODE_RAW = 0,
    SPEAKERMODE_MONO = 1,
    SPEAKERMODE_STEREO = 2,
    SPEAKERMODE_QUAD = 3,
    SPEAKERMODE_SURROUND = 4,
    SPEAKERMODE_5POINT1 = 5,
    SPEAKERMODE_7POINT1 = 6,
    SPEAKERMODE_MATRIX_STEREO = 7, // surround folded into two channels
    SPEAKERMODE_MAX = 8,
};

enum SOUND_FORMAT : int
{
    SOUND_FORMAT_NONE = 0,
    SOUND_FORMAT_PCM8 = 1,
    SOUND_FORMAT_PCM16 = 2,
    SOUND_FORMAT_PCM24 = 3,
    SOUND_FORMAT_PCM32 = 4,
    SOUND_FORMAT_PCMFLOAT = 5,
};

enum DSP_RESAMPLER : int
{
    DSP_RESAMPLER_NOINTERP = 0,
    DSP_RESAMPLER_LINEAR = 1,
};

enum OPENSTATE : int
{
    OPENSTATE_READY = 0,
    OPENSTATE_LOADING = 1,
    OPENSTATE_ERROR = 2,
};

// Driver capability bits reported by getDriverCaps.
constexpr uint32_t CAPS_NONE = 0x0;
constexpr uint32_t CAPS_OUTPUT_FORMAT_PCMFLOAT = 0x20;

enum SYSTEM_CALLBACKTYPE : int
{
    SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,
};

enum CHANNEL_CALLBACKTYPE : int
{
    CHANNEL_CALLBACKTYPE_END = 0,
};

// Built-in DSP units of createDSPByType.
enum DSP_TYPE : int
{
    DSP_TYPE_UNKNOWN = 0,
    DSP_TYPE_MIXER = 1,      // sums its inputs, nothing else
    DSP_TYPE_OSCILLATOR = 2, // a tone: parameter 0 shape (0 sine, 1 square), 1 rate in Hz
    DSP_TYPE_LOWPASS = 3,    // one-pole low-pass: parameter 0 cutoff in Hz
    DSP_TYPE_SFXREVERB = 4,  // the reverb units: present in the graph, silent
    DSP_TYPE_MAX = 5,
};

// Kit memory: what an allocation holds, for the owner's bookkeeping.
using MEMORY_TYPE = uint32_t;
constexpr MEMORY_TYPE MEMORY_NORMAL = 0x0;
constexpr MEMORY_TYPE MEMORY_STREAM_FILE = 0x1;
constexpr MEMORY_TYPE MEMORY_STREAM_DECODE = 0x2;
constexpr MEMORY_TYPE MEMORY_SAMPLEDATA = 0x4;
constexpr MEMORY_TYPE MEMORY_DSP_BUFFER = 0x8;
constexpr MEMORY_TYPE MEMORY_ALL = 0xffffffff;

using MEMORY_ALLOCCALLBACK = void* (*)(unsigned int size, MEMORY_TYPE type, const char* sourcestr);
using MEMORY_REALLOCCALLBACK = void* (*)(void* ptr, unsigned int size, MEMORY_TYPE type, const char* sourcestr);
using MEMORY_FREECALLBACK = void (*)(void* ptr, MEMORY_TYPE type, const char* sourcestr);

struct VECTOR
{
    float x, y, z;
};

struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

// A channel's send to the reverb units (24 bytes).
struct REVERB_CHANNELPROPERTIES
{
    int Direct;
    int Room;
    uint32_t Flags;
    DSP* ConnectionPoint;
    int Instance;
};

// Container types of createSound's hint (suggestedsoundtype); 0 finds it by the content.
enum SOUND_TYPE : int
{
    SOUND_TYPE_UNKNOWN = 0,
    SOUND_TYPE_BANK = 8,  // the engine's sound bank (SoundContainers.h)
    SOUND_TYPE_MPEG = 13, // not decoded: answers ERR_FORMAT
    SOUND_TYPE_OGGVORBIS = 14,
    SOUND_TYPE_RAW = 16,
    SOUND_TYPE_WAV = 20,
};

using FILE_OPENCALLBACK = RESULT (*)(const char* name, int unicode, unsigned int* filesize, void** handle, void** userdata);
using FILE_CLOSECALLBACK = RESULT (*)(void* handle, void* userdata);
using FILE_READCALLBACK = RESULT (*)(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void* userdata);
using FILE_SEEKCALLBACK = RESULT (*)(void* handle, unsigned int pos, void* userdata);
using FILE_ASYNCREADCALLBACK = RESULT (*)(void* info, void* userdata);
using FILE_ASYNCCANCELCALLBACK = RESULT (*)(void* handle, void* userdata);

// What createSound may be told beyond the name and mode; cbsize is 216. Zeroed fields mean
// "the default": the whole file, found by its content, the system's file access.
struct CREATESOUNDEXINFO
{
    int cbsize;
    unsigned int length; // bytes: of memory for MODE_OPENMEMORY, else of the file from fileoffset
    unsigned int fileoffset;
    int numchannels;               // raw data
    int defaultfrequency;          // raw data
    SOUND_FORMAT format;           // raw data
    unsigned int decodebuffersize; // frames a playing channel decodes at a time (256-65536)
    int suggestedsoundtype;        // SOUND_TYPE
    void* userdata;                // the sound's user data from the start
    FILE_OPENCALLBACK useropen;    // this sound's own file access, over the system's
    FILE_CLOSECALLBACK userclose;
    FILE_READCALLBACK userread;
    FILE_SEEKCALLBACK userseek;
    unsigned char reserved[144];
};
static_assert(sizeof(CREATESOUNDEXINFO) == 216);

using SYSTEM_CALLBACK = RESULT (*)(System* system, SYSTEM_CALLBACKTYPE type, void* commanddata1, void* commanddata2);
using CHANNEL_CALLBACK = RESULT (*)(Channel* channel, CHANNEL_CALLBACKTYPE type, void* commanddata1, void* commanddata2);
using CB_3D_ROLLOFFCALLBACK = float (*)(Channel* channel, float distance);
// The clock that paces System::update: seconds since an arbitrary origin.
using CLOCK_CALLBACK = double (*)(void* userdata);

// What a DSP callback gets: the unit and the data its create callback left.
struct DSP_STATE
{
    DSP* instance;
    void* plugindata;
    unsigned short speakermask;
};

using DSP_CREATECALLBACK = RESULT (*)(DSP_STATE* dsp_state);
using DSP_RELEASECALLBACK = RESULT (*)(DSP_STATE* dsp_state);
using DSP_RESETCALLBACK = RESULT (*)(DSP_STATE* dsp_state);
using DSP_READCALLBACK = RESULT (*)(DSP_STATE* dsp_state, float* inbuffer, float* outbuffer, unsigned int length, int inchannels, int outchannels);
using DSP_SETPOSITIONCALLBACK = RESULT (*)(DSP_STATE* dsp_state, unsigned int pos);
using DSP_SETPARAMCALLBACK = RESULT (*)(DSP_STATE* dsp_state, int index, float value);
using DSP_GETPARAMCALLBACK = RESULT (*)(DSP_STATE* dsp_state, int index, float* value, char* valuestr);

struct DSP_PARAMETERDESC
{
    float min;
    float max;
    float defaultval;
    char name[16];
    char label[16];
    const char* description;
};

struct DSP_DESCRIPTION
{
    char name[32];
    unsigned int version;
    int channels; // 0: whatever the network runs at
    DSP_CREATECALLBACK create;
    DSP_RELEASECALLBACK release;
    DSP_RESETCALLBACK reset;
    DSP_READCALLBACK read;
    DSP_SETPOSITIONCALLBACK setposition;
    int numparameters;
    DSP_PARAMETERDESC* paramdesc;
    DSP_SETPARAMCALLBACK setparameter;
    DSP_GETPARAMCALLBACK getparameter;
    void* userdata;
};

// Output plug-ins: a named output with its drivers and an init callback that answers the
// sample format it takes.
struct OUTPUT_STATE
{
    void* plugindata;
};
using OUTPUT_GETNUMDRIVERSCALLBACK = RESULT (*)(OUTPUT_STATE* state, int* numdrivers);
using OUTPUT_GETDRIVERNAMECALLBACK = RESULT (*)(OUTPUT_STATE* state, int id, char* name, int namelen);
using OUTPUT_INITCALLBACK = RESULT (*)(OUTPUT_STATE* state, int selecteddriver, int flags, int* outputrate, int outputchannels, SOUND_FORMAT* outputformat, int dspbufferlength, int dspnumbuffers, void* extradriverdata);
using OUTPUT_CLOSECALLBACK = RESULT (*)(OUTPUT_STATE* state);

struct OUTPUT_DESCRIPTION
{
    const char* name;
    unsigned int version;
    OUTPUT_GETNUMDRIVERSCALLBACK getnumdrivers;
    OUTPUT_GETDRIVERNAMECALLBACK getdrivername;
    OUTPUT_INITCALLBACK init;
    OUTPUT_CLOSECALLBACK close;
};

constexpr unsigned int KIT_VERSION = 0x00010000;
} // namespace host::audio
