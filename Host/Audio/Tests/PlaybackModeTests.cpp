// A Vorbis clip encoded here and decoded back; the same clip as sample, compressed sample and
// stream; non-blocking opens; file access through callbacks, offsets, a stream that stalls and a file
// still arriving.
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include "Host/Audio/Tests/SoundFixtures.h"
#include "Host/Audio/VorbisEncoder.h"
#include "Tests/Fixtures/TemporaryFolder.h"

using namespace host::audio;
using namespace host::audio::testing;

namespace
{
constexpr int kRate = 48000;
constexpr uint32_t kClipFrames = 12000;

// A stereo clip: 440 Hz at 0.5 on the left, 660 Hz at 0.25 on the right.
std::vector<float> ClipSamples()
{
    std::vector<float> s(kClipFrames * 2);
    for (uint32_t i = 0; i < kClipFrames; ++i)
    {
        s[2 * i] = 0.5f * (float)std::sin(2 * M_PI * 440.0 * i / kRate);
        s[2 * i + 1] = 0.25f * (float)std::sin(2 * M_PI * 660.0 * i / kRate);
    }
    return s;
}

const Bytes& VorbisClip()
{
    static const Bytes clip = [] {
        const std::vector<float> samples = ClipSamples();
        Bytes out;
        EXPECT_TRUE(EncodeVorbis(samples.data(), kClipFrames, 2, kRate, 0.6f, 1234, &out));
        return out;
    }();
    return clip;
}

std::vector<float> PlayAll(ManualSystem& kit, Sound* sound, int blocks)
{
    kit.Play(sound);
    return kit.Render(blocks);
}

// An in-memory file table behind the kit's file callbacks.
struct FileTable
{
    std::map<std::string, Bytes> files;
    int opens = 0, reads = 0, closes = 0;
    bool stalled = false;          // reads answer "not ready"
    uint32_t arrived = UINT32_MAX; // bytes there to read, as of a download
    bool seekable = true;
};
FileTable* gFiles = nullptr;

struct OpenFile
{
    const Bytes* bytes;
    uint32_t position;
};

RESULT TableOpen(const char* name, int, unsigned int* size, void** handle, void**)
{
    auto it = gFiles->files.find(name);
    if (it == gFiles->files.end())
        return ERR_FILE_NOTFOUND;
    ++gFiles->opens;
    *size = (unsigned)it->second.size();
    *handle = new OpenFile{&it->second, 0};
    return OK;
}
RESULT TableClose(void* handle, void*)
{
    ++gFiles->closes;
    delete static_cast<OpenFile*>(handle);
    return OK;
}
RESULT TableRead(void* handle, void* buffer, unsigned int size, unsigned int* got, void*)
{
    OpenFile& f = *static_cast<OpenFile*>(handle);
    *got = 0;
    if (gFiles->stalled)
        return ERR_NOTREADY;
    ++gFiles->reads;
    const uint32_t end = std::min((uint32_t)f.bytes->size(), gFiles->arrived);
    const uint32_t left = end > f.position ? end - f.position : 0;
    *got = size < left ? size : left;
    std::memcpy(buffer, f.bytes->data() + f.position, *got);
    f.position += *got;
    return *got == 0 && end == f.bytes->size() ? ERR_FILE_EOF : OK;
}
RESULT TableSeek(void* handle, unsigned int pos, void*)
{
    OpenFile& f = *static_cast<OpenFile*>(handle);
    if (pos > f.bytes->size() || !gFiles->seekable)
        return ERR_FILE_COULDNOTSEEK;
    f.position = pos;
    return OK;
}

struct ScopedFileTable
{
    FileTable table;
    ScopedFileTable() { gFiles = &table; }
    ~ScopedFileTable() { gFiles = nullptr; }
};

// A 16-bit stereo ramp: frame i holds (i, -i) / 32768.
Bytes RampWav(uint32_t frames)
{
    Bytes data;
    for (uint32_t i = 0; i < frames; ++i)
    {
        PutU16(data, i & 0x7fff);
        PutU16(data, (uint32_t)(-(int32_t)(i & 0x7fff)) & 0xffff);
    }
    return Wav(1, 2, kRate, 16, data);
}
} // namespace

TEST(AudioPlaybackModes, VorbisDecodesBackToTheEncodedClipWithinTolerance)
{
    ManualSystem kit;
    Sound* sound = nullptr;
    ASSERT_EQ(OpenMemory(kit.system, VorbisClip(), MODE_CREATESAMPLE, &sound, SOUND_TYPE_OGGVORBIS), OK);
    unsigned frames = 0;
    int channels = 0;
    float rate = 0;
    sound->getLength(&frames, TIMEUNIT_PCM);
    sound->getFormat(nullptr, &channels, nullptr);
    sound->getDefaults(&rate, nullptr, nullptr, nullptr);
    EXPECT_EQ(frames, kClipFrames);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, (float)kRate);
    const std::vector<float> out = PlayAll(kit, sound, 12);
    const std::vector<float> source = ClipSamples();
    // Lossy coding of two pure tones at quality 0.6: every sample within 0.02 of the source.
    float worst = 0;
    for (size_t i = 0; i < source.size(); ++i)
        worst = std::max(worst, std::fabs(out[i] - source[i]));
    EXPECT_LT(worst, 0.02f);
    for (size_t i = source.size(); i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << "after the end, sample " << i;
}

TEST(AudioPlaybackModes, SampleCompressedAndStreamGiveIdenticalSamples)
{
    ScopedFileTable files;
    files.table.files["clip.ogg"] = VorbisClip();
    ManualSystem kit;
    ASSERT_EQ(kit.system->setFileSystem(&TableOpen, &TableClose, &TableRead, &TableSeek, nullptr, nullptr, 0), OK);
    std::vector<float> outputs[3];
    const MODE modes[3] = {MODE_CREATESAMPLE, MODE_CREATECOMPRESSEDSAMPLE, MODE_CREATESTREAM};
    for (int m = 0; m < 3; ++m)
    {
        Sound* sound = nullptr;
        CREATESOUNDEXINFO info{};
        info.cbsize = sizeof info;
        info.decodebuffersize = m == 2 ? 300 : 0; // a stream window that is not a block's size
        ASSERT_EQ(kit.system->createSound("clip.ogg", modes[m] | MODE_LOOP_NORMAL, &info, &sound), OK);
        // A loop inside the clip, so the decoders seek back to its start on the exact frame.
        ASSERT_EQ(sound->setLoopPoints(3000, TIMEUNIT_PCM, 9999, TIMEUNIT_PCM), OK);
        outputs[m] = PlayAll(kit, sound, 24);
        sound->release();
    }
    ASSERT_EQ(outputs[0].size(), outputs[1].size());
    for (size_t i = 0; i < outputs[0].size(); ++i)
    {
        ASSERT_EQ(outputs[0][i], outputs[1][i]) << "compressed, sample " << i;
        ASSERT_EQ(outputs[0][i], outputs[2][i]) << "stream, sample " << i;
    }
    // Frame 10000 of the output is frame 3000 of the clip again.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(outputs[0][10000 * 2 + (size_t)c], outputs[0][3000 * 2 + (size_t)c]);
    EXPECT_EQ(files.table.opens, files.table.closes);
}

TEST(AudioPlaybackModes, CompressedSamplesDecodeSeparatelyOnEachChannel)
{
    ManualSystem kit;
    Sound* sound = nullptr;
    ASSERT_EQ(OpenMemory(kit.system, VorbisClip(), MODE_CREATECOMPRESSEDSAMPLE, &sound), OK);
    Channel* only = kit.Play(sound);
    const std::vector<float> alone = kit.Render(2);
    ASSERT_EQ(only->stop(), OK);
    // Two channels of the same sound, the second started one block later.
    kit.Play(sound);
    const std::vector<float> first = kit.Render(1);
    kit.Play(sound);
    const std::vector<float> both = kit.Render(1);
    for (size_t i = 0; i < first.size(); ++i)
    {
        ASSERT_EQ(first[i], alone[i]);
        ASSERT_FLOAT_EQ(both[i], alone[first.size() + i] + alone[i]) << i;
    }
}

TEST(AudioPlaybackModes, NonBlockingOpenIsReadyExactlyOneUpdateLater)
{
    ManualSystem kit;
    Bytes wav = RampWav(16);
    Sound* sound = nullptr;
    ASSERT_EQ(OpenMemory(kit.system, wav, MODE_NONBLOCKING, &sound), OK);
    const Bytes original = wav;
    std::fill(wav.begin(), wav.end(), 0); // the caller's block may change once createSound returns
    OPENSTATE state = OPENSTATE_READY;
    ASSERT_EQ(sound->getOpenState(&state, nullptr, nullptr), OK);
    EXPECT_EQ(state, OPENSTATE_LOADING);
    Channel* channel = nullptr;
    EXPECT_EQ(kit.system->playSound(CHANNEL_FREE, sound, false, &channel), ERR_NOTREADY);
    int count = -1;
    unsigned frames = 0;
    EXPECT_EQ(sound->getNumSubSounds(&count), ERR_NOTREADY);
    EXPECT_EQ(sound->getLength(&frames, TIMEUNIT_PCM), ERR_NOTREADY);
    ASSERT_EQ(kit.system->update(), OK);
    ASSERT_EQ(sound->getOpenState(&state, nullptr, nullptr), OK);
    EXPECT_EQ(state, OPENSTATE_READY);
    sound->getLength(&frames, TIMEUNIT_PCM);
    EXPECT_EQ(frames, 16u);
    EXPECT_EQ(kit.system->playSound(CHANNEL_FREE, sound, false, &channel), OK);

    const std::vector<float> out = kit.Render(1);
    for (int i = 0; i < 16; ++i)
        ASSERT_FLOAT_EQ(out[2 * (size_t)i], i / 32768.0f) << i;
    // A damaged file opened without blocking ends in the error state.
    const Bytes cut(original.begin(), original.begin() + 30);
    Sound* broken = nullptr;
    ASSERT_EQ(OpenMemory(kit.system, cut, MODE_NONBLOCKING, &broken), OK);
    ASSERT_EQ(kit.system->update(), OK);
    EXPECT_EQ(broken->getOpenState(&state, nullptr, nullptr), ERR_FILE_BAD);
    EXPECT_EQ(state, OPENSTATE_ERROR);
    EXPECT_EQ(broken->release(), OK);
}

TEST(AudioPlaybackModes, FilesOpenThroughTheSoundsOwnCallbacksAtTheirOffset)
{
    ScopedFileTable files;
    // The WAV sits 7 bytes into a bigger file, the way resources share one data file.
    Bytes archive(7, 0xEE);
    const Bytes wav = RampWav(64);
    archive.insert(archive.end(), wav.begin(), wav.end());
    archive.insert(archive.end(), 9, 0xEE);
    files.table.files["data.resource"] = archive;
    ManualSystem kit;
    CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.fileoffset = 7;
    info.length = (unsigned)wav.size();
    info.suggestedsoundtype = SOUND_TYPE_WAV;
    info.useropen = &TableOpen;
    info.userclose = &TableClose;
    info.userread = &TableRead;
    info.userseek = &TableSeek;
    int owner = 0;
    info.userdata = &owner;
    Sound* sound = nullptr;
    ASSERT_EQ(kit.system->createSound("data.resource", MODE_DEFAULT, &info, &sound), OK);
    EXPECT_EQ(files.table.opens, 1);
    EXPECT_EQ(files.table.closes, 1); // decoded at open: the file is closed again
    void* user = nullptr;
    sound->getUserData(&user);
    EXPECT_EQ(user, &owner);
    const std::vector<float> out = PlayAll(kit, sound, 1);
    for (int i = 0; i < 64; ++i)
    {
        ASSERT_FLOAT_EQ(out[2 * (size_t)i], i / 32768.0f) << i;
        ASSERT_FLOAT_EQ(out[2 * (size_t)i + 1], -i / 32768.0f) << i;
    }
    EXPECT_EQ(out[128], 0.0f);

    // A range past the end of the file is refused; so is a missing file.
    info.length = (unsigned)wav.size() + 10;
    EXPECT_EQ(kit.system->createSound("data.resource", MODE_DEFAULT, &info, &sound), ERR_FILE_BAD);
    EXPECT_EQ(kit.system->createSound("missing", MODE_DEFAULT, &info, &sound), ERR_FILE_NOTFOUND);
    EXPECT_EQ(files.table.opens, files.table.closes);
}

TEST(AudioPlaybackModes, AStreamThatIsNotReadyPlaysSilenceAndRetriesAtTheNextBlock)
{
    ScopedFileTable files;
    files.table.files["0x1234abcd"] = RampWav(4096);
    ManualSystem kit;
    ASSERT_EQ(kit.system->setFileSystem(&TableOpen, &TableClose, &TableRead, &TableSeek, nullptr, nullptr, 0), OK);
    Sound* sound = nullptr;
    ASSERT_EQ(kit.system->createSound("0x1234abcd", MODE_CREATESTREAM, nullptr, &sound), OK);
    files.table.stalled = true;
    kit.Play(sound);
    const std::vector<float> silent = kit.Render(1);
    for (float v : silent)
        ASSERT_EQ(v, 0.0f);
    bool starving = false;
    sound->getOpenState(nullptr, nullptr, &starving);
    EXPECT_TRUE(starving);
    files.table.stalled = false;
    const std::vector<float> out = kit.Render(1);
    for (int i = 0; i < 1024; ++i)
        ASSERT_FLOAT_EQ(out[2 * (size_t)i], i / 32768.0f) << i; // from the first frame
    sound->getOpenState(nullptr, nullptr, &starving);
    EXPECT_FALSE(starving);
    sound->release();
    EXPECT_EQ(files.table.closes, 1);
}

TEST(AudioPlaybackModes, AFileStillArrivingStreamsFromItsFirstBytesAndStarvesWhereItEnds)
{
    // Reads give what has come (nothing, but no end, at its edge) and cannot seek back: the
    // headers are read twice at open, so they come from the bytes the kit kept.
    ScopedFileTable files;
    files.table.files["arriving"] = RampWav(2048);
    files.table.seekable = false;
    files.table.arrived = 44 + 100 * 4 + 2; // a hundred frames and half of the next
    ManualSystem kit;
    ASSERT_EQ(kit.system->setFileSystem(&TableOpen, &TableClose, &TableRead, &TableSeek, nullptr, nullptr, 0), OK);
    Sound* sound = nullptr;
    ASSERT_EQ(kit.system->createSound("arriving", MODE_CREATESTREAM, nullptr, &sound), OK);
    kit.Play(sound);
    // Every whole frame that has come sounds; the half frame waits for its other half.
    const std::vector<float> first = kit.Render(1);
    for (int i = 0; i < 1024; ++i)
        ASSERT_FLOAT_EQ(first[2 * (size_t)i], i < 100 ? i / 32768.0f : 0.0f) << i;
    bool starving = false;
    sound->getOpenState(nullptr, nullptr, &starving);
    EXPECT_TRUE(starving);
    files.table.arrived = UINT32_MAX;
    const std::vector<float> next = kit.Render(1);
    for (int i = 0; i < 1024; ++i)
        ASSERT_FLOAT_EQ(next[2 * (size_t)i], (100 + i) / 32768.0f) << i; // on from where it starved
    sound->release();
}

TEST(AudioPlaybackModes, TruncatedVorbisStreamsAnswerAnError)
{
    ManualSystem kit;
    const Bytes& clip = VorbisClip();
    for (size_t length : {4ul, 27ul, 58ul, 200ul, 1500ul, 3000ul})
    {
        const Bytes cut(clip.begin(), clip.begin() + (long)length);
        Sound* sound = nullptr;
        const RESULT r = OpenMemory(kit.system, cut, MODE_CREATESAMPLE, &sound);
        EXPECT_TRUE(r == ERR_FORMAT || r == ERR_FILE_BAD) << length << " answered " << r;
    }
}

TEST(AudioPlaybackModes, ABankEntryMustDescribeItsVorbisStream)
{
    const Bytes& clip = VorbisClip();
    auto bank = [&clip](uint8_t channels, uint32_t frames) {
        Bytes b = {'V', 'X', 'S', 'B', 1, 0, 0, 0, 1, 0, 0, 0};
        PutU32(b, (uint32_t)clip.size());
        b.insert(b.end(), {6, channels, 0, 0});
        PutU32(b, kRate);
        PutU32(b, frames);
        PutU32(b, 0);
        PutU32(b, frames - 1);
        PutU32(b, 0);
        PutU32(b, (uint32_t)clip.size());
        PutU32(b, 0);
        b.insert(b.end(), clip.begin(), clip.end());
        return b;
    };
    ManualSystem kit;
    for (MODE mode : {MODE_CREATESAMPLE, MODE_CREATECOMPRESSEDSAMPLE, MODE_CREATESTREAM})
    {
        Sound* sound = nullptr;
        EXPECT_EQ(OpenMemory(kit.system, bank(2, kClipFrames), mode, &sound), OK);
        EXPECT_EQ(OpenMemory(kit.system, bank(1, kClipFrames), mode, &sound), ERR_FILE_BAD) << "channels";
        EXPECT_EQ(OpenMemory(kit.system, bank(2, kClipFrames + 1), mode, &sound), ERR_FILE_BAD) << "length";
    }
}

TEST(AudioPlaybackModes, StreamedSubSoundsOfOneBankShareItsFile)
{
    // Two 16-bit mono ramps of 3000 frames: +i and -2i (in 1/32768 steps).
    Bytes data;
    for (int s = 0; s < 2; ++s)
        for (uint32_t i = 0; i < 3000; ++i)
            PutU16(data, (uint32_t)(s == 0 ? (int)i : -2 * (int)i) & 0xffff);
    Bytes bank = {'V', 'X', 'S', 'B', 1, 0, 0, 0, 2, 0, 0, 0};
    PutU32(bank, (uint32_t)data.size());
    for (uint32_t s = 0; s < 2; ++s)
    {
        bank.insert(bank.end(), {2, 1, 0, 0});
        for (uint32_t v : {(uint32_t)kRate, 3000u, 0u, 2999u, s * 6000u, 6000u, 0u})
            PutU32(bank, v);
    }
    bank.insert(bank.end(), data.begin(), data.end());
    ScopedFileTable files;
    files.table.files["sfx.bank"] = bank;
    ManualSystem kit;
    ASSERT_EQ(kit.system->setFileSystem(&TableOpen, &TableClose, &TableRead, &TableSeek, nullptr, nullptr, 0), OK);
    Sound* parent = nullptr;
    ASSERT_EQ(kit.system->createSound("sfx.bank", MODE_CREATESTREAM, nullptr, &parent), OK);
    EXPECT_EQ(files.table.opens, 1);
    Sound *up = nullptr, *down = nullptr;
    ASSERT_EQ(parent->getSubSound(0, &up), OK);
    ASSERT_EQ(parent->getSubSound(1, &down), OK);
    kit.Play(up);
    kit.Play(down);
    const std::vector<float> left = Channel0(kit.Render(3));
    for (int i = 0; i < 3000; ++i)
        ASSERT_NEAR(left[(size_t)i], (i - 2 * i) / 32768.0f * kHalfPower, 1e-6f) << i;
    EXPECT_EQ(left[3000], 0.0f);
    parent->release();
    EXPECT_EQ(files.table.closes, 1);
}

TEST(AudioPlaybackModes, PlainFilesOpenWithoutCallbacks)
{
    TemporaryFolder folder("vx-audio-test");
    const std::string file = (folder.Path() / "ramp.wav").string();
    const char* path = file.c_str();
    const Bytes wav = RampWav(100);
    std::FILE* out = std::fopen(path, "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(wav.data(), 1, wav.size(), out), wav.size());
    std::fclose(out);
    ManualSystem kit;
    for (MODE mode : {MODE_CREATESAMPLE, MODE_CREATESTREAM})
    {
        Sound* sound = nullptr;
        ASSERT_EQ(kit.system->createSound(path, mode, nullptr, &sound), OK);
        const std::vector<float> out = PlayAll(kit, sound, 1);
        for (int i = 0; i < 100; ++i)
            ASSERT_FLOAT_EQ(out[2 * (size_t)i + 1], -i / 32768.0f) << i;
        sound->release();
    }
    unlink(path);
    Sound* sound = nullptr;
    EXPECT_EQ(kit.system->createSound(path, MODE_DEFAULT, nullptr, &sound), ERR_FILE_NOTFOUND);
}
