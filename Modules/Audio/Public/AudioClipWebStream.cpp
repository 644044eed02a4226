// Clips made from a web stream: their set-up, and the file callbacks through which the kit
// reads the stream while it downloads.
#include <chrono>
#include <cstdio>
#include <cstring>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Sound/SoundManager.h"
#include "Runtime/Interfaces/IWWWStream.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Word.h"

Slot<double()> gWebStreamOpenClock("WebStreamOpenClock", SlotUse::kOptional);
Slot<void(double)> gWebStreamOpenSleep("WebStreamOpenSleep", SlotUse::kOptional);

namespace
{
constexpr double kSizeWaitSeconds = 5.0;
constexpr double kSizePollSeconds = 0.001;

bool IsTrackerType(int type) { return type == 10 || type == 12 || type == 17 || type == 21; }

double OpenClockNow()
{
    if (auto* clock = gWebStreamOpenClock.Get())
        return clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void OpenSleep(double seconds)
{
    if (auto* sleep = gWebStreamOpenSleep.Get())
        sleep(seconds);
    else
        Thread::Sleep(seconds);
}

// The kit's file handle is the stream; this is the file's user data.
struct StreamFile
{
    IWWWStream* stream;
    uint32_t position;
    uint32_t size;
};

struct StreamLock
{
    explicit StreamLock(IWWWStream& s) : stream(s) { stream.LockData(); }
    ~StreamLock() { stream.UnlockData(); }
    IWWWStream& stream;
};
} // namespace

bool AudioClip::InitStream(IWWWStream* stream, const char* url, bool asStream, bool compressed, int32_t audioType)
{
    AudioClipLegacyData& legacy = GetOrCreateLegacyData();
    if (!stream)
        return false;
    if (audioType == 0)
        audioType = url ? GetAudioTypeFromExtension(url) : 0;
    if (audioType == 0)
    {
        ErrorStringObject(Format("Unable to determine the audio type from the URL (%s). Please specify the type.", url ? url : "").c_str(), GetInstanceID());
        return false;
    }
    if (asStream && IsTrackerType(audioType))
    {
        ErrorStringObject("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play.", GetInstanceID());
        return false;
    }
    stream->Retain();
    if (legacy.stream)
        legacy.stream->Release();
    legacy.stream = stream;
    legacy.audioType = audioType;
    legacy.externalSource = true;
    legacy.streamAsStream = asStream;
    legacy.streamCompressed = compressed;
    Reload();
    return true; // a sound may come only once more of the stream is there
}

SoundHandle AudioClip::CreateStreamSound()
{
    AudioClipLegacyData& legacy = *m_LegacyData;
    if (!legacy.streamAsStream && !legacy.stream->IsDone())
        return SoundHandle();
    AudioManager* manager = GetAudioManagerPtr();
    SoundManager* sounds = GetSoundManager();
    if (!manager || !sounds)
        return SoundHandle();
    char name[32];
    std::snprintf(name, sizeof(name), "0x%p", static_cast<void*>(legacy.stream));
    SoundHandle created = manager->CreateFMODSound(name, legacy.audioType, legacy.sampleFormat, m_Frequency, m_Channels, legacy.streamAsStream,
                                                   legacy.streamCompressed, this);
    return sounds->GetHandleFromFMODSound(created.GetInstance(), 0, this);
}

audio::RESULT AudioClip::StreamOpen(const char* name, int, unsigned int* filesize, void** handle, void** userdata)
{
    void* pointer = nullptr;
    if (!name || std::sscanf(name, "0x%p", &pointer) != 1 || !pointer)
    {
        ErrorString(Format("Error obtaining IWWWStream from formatted string: %s", name ? name : "").c_str());
        return audio::ERR_INVALID_PARAM;
    }
    IWWWStream& stream = *static_cast<IWWWStream*>(pointer);
    if (stream.HasFailed())
        return audio::ERR_FILE_EOF;
    const double start = OpenClockNow();
    while (!stream.IsTotalSizeKnown())
    {
        if (stream.HasFailed())
            return audio::ERR_FILE_EOF;
        if (OpenClockNow() - start > kSizeWaitSeconds)
        {
            WarningString(Format("Playback of audio clip not yet possible; headers are %sdone, %d/? (%.2f%%) bytes downloaded but size is still not known",
                                 stream.AreHeadersComplete() ? "" : "not ", int(stream.GetDownloadedBytes()), double(stream.GetProgress()) * 100.0)
                              .c_str());
            return audio::ERR_FILE_TIMEOUT;
        }
        OpenSleep(kSizePollSeconds);
    }
    StreamLock lock(stream);
    const uint32_t size = stream.GetTotalSize();
    if (filesize)
        *filesize = size;
    *handle = &stream;
    *userdata = new StreamFile{&stream, 0, size};
    return audio::OK;
}

audio::RESULT AudioClip::StreamClose(void* handle, void* userdata)
{
    if (!handle)
        return audio::ERR_INVALID_PARAM;
    delete static_cast<StreamFile*>(userdata);
    return audio::OK;
}

audio::RESULT AudioClip::StreamRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void* userdata)
{
    if (!handle || !userdata)
        return audio::ERR_INVALID_PARAM;
    StreamFile& file = *static_cast<StreamFile*>(userdata);
    if (bytesread)
        *bytesread = 0;
    if (file.position >= file.size)
        return audio::ERR_FILE_EOF;
    StreamLock lock(*file.stream);
    // Never past the size the open reported, whatever the download claims since.
    uint32_t downloaded = file.stream->GetDownloadedBytes();
    if (downloaded > file.size)
        downloaded = file.size;
    if (downloaded < file.position)
        return file.stream->HasFailed() ? audio::ERR_FILE_EOF : audio::ERR_NOTREADY;
    uint32_t count = downloaded - file.position;
    if (count > sizebytes)
        count = sizebytes;
    if (count)
        std::memcpy(buffer, file.stream->GetData() + file.position, count);
    if (bytesread)
        *bytesread = count;
    file.position += count;
    return audio::OK;
}

audio::RESULT AudioClip::StreamSeek(void* handle, unsigned int pos, void* userdata)
{
    if (!handle || !userdata)
        return audio::ERR_INVALID_PARAM;
    StreamFile& file = *static_cast<StreamFile*>(userdata);
    StreamLock lock(*file.stream);
    const uint32_t downloaded = file.stream->GetDownloadedBytes();
    if (downloaded != file.stream->GetTotalSize())
        return audio::ERR_FILE_COULDNOTSEEK;
    if (pos > downloaded)
        return audio::ERR_FILE_EOF;
    file.position = pos;
    return audio::OK;
}
