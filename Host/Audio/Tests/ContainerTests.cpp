// WAV files and sound banks laid out by hand with known samples: what they decode to, their
// sub-sounds and loop points, and damaged headers answering an error instead of reading on.
#include "Host/Audio/Sound.h"
#include "Host/Audio/Tests/SoundFixtures.h"

using namespace host::audio;
using namespace host::audio::testing;

namespace
{
// 16-bit stereo at 48 kHz, three frames: (0.5, -0.5), (-1, 32767/32768), (0, 0.25).
const Bytes kWavPcm16Stereo = {
    'R', 'I', 'F', 'F', 48, 0, 0, 0, 'W', 'A', 'V', 'E',
    'f', 'm', 't', ' ', 16, 0, 0, 0,
    1, 0,                   // PCM
    2, 0,                   // channels
    0x80, 0xBB, 0, 0,       // 48000 Hz
    0x00, 0xEE, 0x02, 0x00, // 192000 bytes a second
    4, 0, 16, 0,            // block align, bits
    'd', 'a', 't', 'a', 12, 0, 0, 0,
    0x00, 0x40, 0x00, 0xC0,
    0x00, 0x80, 0xFF, 0x7F,
    0x00, 0x00, 0x00, 0x20};

// Two sub-sounds: 16-bit mono at 48 kHz looping over frames 1-2, and float stereo at 500 Hz.
Bytes Bank()
{
    Bytes b = {'V', 'X', 'S', 'B', 1, 0, 0, 0, 2, 0, 0, 0, 24, 0, 0, 0};
    const unsigned char entries[64] = {
        2, 1, 0, 0, 0x80, 0xBB, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0,
        5, 2, 0, 0, 0xF4, 0x01, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
    b.insert(b.end(), entries, entries + 64);
    // 0x2000 = 0.25, 0xE000 = -0.25, 0x4000 = 0.5, 0x6000 = 0.75
    const unsigned char pcm[8] = {0x00, 0x20, 0x00, 0xE0, 0x00, 0x40, 0x00, 0x60};
    b.insert(b.end(), pcm, pcm + 8);
    // floats 1.0, -1.0, 0.5, -0.5
    const unsigned char floats[16] = {0, 0, 0x80, 0x3F, 0, 0, 0x80, 0xBF, 0, 0, 0, 0x3F, 0, 0, 0, 0xBF};
    b.insert(b.end(), floats, floats + 16);
    return b;
}
} // namespace

TEST(AudioContainers, WavSamplesOfEveryWidthDecodeToTheirValues)
{
    struct Case
    {
        const char* name;
        uint16_t tag;
        int bits;
        bool extensible;
        Bytes data; // one stereo frame
        float left, right;
    };
    const Case cases[] = {
        {"unsigned 8-bit", 1, 8, false, {0xC0, 0x00}, 0.5f, -1.0f},
        {"16-bit", 1, 16, false, {0x00, 0x40, 0x00, 0xC0}, 0.5f, -0.5f},
        {"24-bit", 1, 24, false, {0x00, 0x00, 0x40, 0x00, 0x00, 0xA0}, 0.5f, -0.75f},
        {"32-bit", 1, 32, false, {0, 0, 0, 0x40, 0, 0, 0, 0x80}, 0.5f, -1.0f},
        {"float", 3, 32, false, {0, 0, 0x80, 0x3E, 0, 0, 0x40, 0xBF}, 0.25f, -0.75f},
        {"extensible 24-bit", 1, 24, true, {0x00, 0x00, 0xC0, 0x00, 0x00, 0x20}, -0.5f, 0.25f},
        {"extensible float", 3, 32, true, {0, 0, 0x00, 0x3F, 0, 0, 0x80, 0x3F}, 0.5f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ManualSystem kit;
        const Bytes file = Wav(c.tag, 2, 48000, c.bits, c.data, c.extensible);
        Sound* sound = nullptr;
        ASSERT_EQ(OpenMemory(kit.system, file, MODE_DEFAULT, &sound), OK);
        SOUND_FORMAT format{};
        int channels = 0, bits = 0;
        sound->getFormat(&format, &channels, &bits);
        EXPECT_EQ(channels, 2);
        EXPECT_EQ(bits, c.bits);
        kit.Play(sound);
        const std::vector<float> out = kit.Render(1);
        EXPECT_FLOAT_EQ(out[0], c.left);
        EXPECT_FLOAT_EQ(out[1], c.right);
        EXPECT_EQ(out[2], 0.0f); // one frame, then the end
    }
}

TEST(AudioContainers, WavThreeFramesPlayInOrderAtTheirRate)
{
    ManualSystem kit;
    Sound* sound = nullptr;
    ASSERT_EQ(OpenMemory(kit.system, kWavPcm16Stereo, MODE_DEFAULT, &sound, SOUND_TYPE_WAV), OK);
    unsigned frames = 0;
    ASSERT_EQ(sound->getLength(&frames, TIMEUNIT_PCM), OK);
    EXPECT_EQ(frames, 3u);
    float rate = 0;
    sound->getDefaults(&rate, nullptr, nullptr, nullptr);
    EXPECT_EQ(rate, 48000.0f);
    kit.Play(sound);
    const std::vector<float> out = kit.Render(1);
    const float expected[6] = {0.5f, -0.5f, -1.0f, 32767 / 32768.0f, 0.0f, 0.25f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(out[(size_t)i], expected[i]) << i;
}

TEST(AudioContainers, WavChunksBeforeTheDataAreSkippedWithTheirPadding)
{
    Bytes file(kWavPcm16Stereo.begin(), kWavPcm16Stereo.begin() + 36);
    const unsigned char list[12] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0 /* pad */};
    file.insert(file.end(), list, list + 12);
    file.insert(file.end(), kWavPcm16Stereo.begin() + 36, kWavPcm16Stereo.end());
    ManualSystem kit;
    Sound* sound = nullptr;
    ASSERT_EQ(OpenMemory(kit.system, file, MODE_DEFAULT, &sound), OK);
    kit.Play(sound);
    EXPECT_FLOAT_EQ(kit.Render(1)[0], 0.5f);
}

TEST(AudioContainers, BankSubSoundsCarryTheirFormatLengthAndLoop)
{
    ManualSystem kit;
    const Bytes bank = Bank();
    Sound* parent = nullptr;
    ASSERT_EQ(OpenMemory(kit.system, bank, MODE_DEFAULT, &parent, SOUND_TYPE_BANK), OK);
    int count = 0;
    ASSERT_EQ(parent->getNumSubSounds(&count), OK);
    ASSERT_EQ(count, 2);
    Sound *mono = nullptr, *stereo = nullptr, *none = nullptr;
    ASSERT_EQ(parent->getSubSound(0, &mono), OK);
    ASSERT_EQ(parent->getSubSound(1, &stereo), OK);
    EXPECT_EQ(parent->getSubSound(2, &none), ERR_INVALID_PARAM);
    EXPECT_EQ(none, nullptr);

    unsigned length = 0, ms = 0, loopStart = 0, loopEnd = 0;
    float rate = 0;
    int channels = 0;
    stereo->getLength(&length, TIMEUNIT_PCM);
    stereo->getLength(&ms, TIMEUNIT_MS);
    stereo->getDefaults(&rate, nullptr, nullptr, nullptr);
    stereo->getFormat(nullptr, &channels, nullptr);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(ms, 4u); // 2 frames at 500 Hz
    EXPECT_EQ(rate, 500.0f);
    EXPECT_EQ(channels, 2);
    mono->getLoopPoints(&loopStart, TIMEUNIT_PCM, &loopEnd, TIMEUNIT_PCM);
    EXPECT_EQ(loopStart, 1u);
    EXPECT_EQ(loopEnd, 2u);

    // The parent holds no samples of its own; its loop points are its sub-sounds'.
    Channel* channel = nullptr;
    EXPECT_EQ(kit.system->playSound(CHANNEL_FREE, parent, false, &channel), ERR_INVALID_PARAM);
    ASSERT_EQ(parent->setLoopPoints(0, TIMEUNIT_PCM, 1, TIMEUNIT_PCM), OK);
    stereo->getLoopPoints(&loopStart, TIMEUNIT_PCM, &loopEnd, TIMEUNIT_PCM);
    EXPECT_EQ(loopStart, 0u);
    EXPECT_EQ(loopEnd, 1u);
    EXPECT_EQ(parent->setLoopPoints(1, TIMEUNIT_PCM, 2, TIMEUNIT_PCM), ERR_INVALID_PARAM); // too short for the stereo one
    mono->getLoopPoints(&loopStart, TIMEUNIT_PCM, &loopEnd, TIMEUNIT_PCM);
    EXPECT_EQ(loopStart, 1u);
    EXPECT_EQ(loopEnd, 2u);

    // Looping mono: frames 0, 1, 2, then back to 1 on the exact frame after the loop end.
    ASSERT_EQ(mono->setMode(MODE_LOOP_NORMAL), OK);
    kit.Play(mono);
    const std::vector<float> left = Channel0(kit.Render(1));
    const float frames[4] = {0.25f, -0.25f, 0.5f, 0.75f};
    const int order[8] = {0, 1, 2, 1, 2, 1, 2, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(left[(size_t)i], frames[order[i]] * kHalfPower) << i;
}

TEST(AudioContainers, SubSoundsGoWithTheirParent)
{
    ManualSystem kit;
    const Bytes bank = Bank();
    Sound* parent = nullptr;
    ASSERT_EQ(OpenMemory(kit.system, bank, MODE_LOOP_NORMAL, &parent), OK);
    Sound* mono = nullptr;
    ASSERT_EQ(parent->getSubSound(0, &mono), OK);
    ASSERT_EQ(mono->release(), OK); // does nothing: the parent owns it
    Channel* channel = kit.Play(mono);
    kit.Render(1);
    bool playing = false;
    ASSERT_EQ(channel->isPlaying(&playing), OK);
    EXPECT_TRUE(playing);
    ASSERT_EQ(parent->release(), OK);
    EXPECT_EQ(channel->isPlaying(&playing), ERR_INVALID_HANDLE);
}

TEST(AudioContainers, HintsThatDoNotMatchTheContentAnswerFormatError)
{
    ManualSystem kit;
    const Bytes bank = Bank();
    struct Case
    {
        const Bytes* file;
        int hint;
        RESULT expected;
    };
    const Bytes garbage = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 0x60};
    const Case cases[] = {
        {&kWavPcm16Stereo, SOUND_TYPE_BANK, ERR_FORMAT},
        {&kWavPcm16Stereo, SOUND_TYPE_OGGVORBIS, ERR_FORMAT},
        {&kWavPcm16Stereo, SOUND_TYPE_MPEG, ERR_FORMAT},
        {&kWavPcm16Stereo, 10 /* tracker */, ERR_FORMAT},
        {&kWavPcm16Stereo, SOUND_TYPE_UNKNOWN, OK},
        {&bank, SOUND_TYPE_WAV, ERR_FORMAT},
        {&bank, SOUND_TYPE_UNKNOWN, OK},
        {&garbage, SOUND_TYPE_UNKNOWN, ERR_FORMAT},
    };
    for (const Case& c : cases)
    {
        Sound* sound = nullptr;
        EXPECT_EQ(OpenMemory(kit.system, *c.file, MODE_DEFAULT, &sound, c.hint), c.expected) << "hint " << c.hint;
        EXPECT_EQ(sound != nullptr, c.expected == OK);
    }
}

TEST(AudioContainers, TruncatedHeadersAnswerAnErrorAtEveryLength)
{
    ManualSystem kit;
    const Bytes bank = Bank();
    for (const Bytes* file : {&kWavPcm16Stereo, &bank})
        for (size_t length = 1; length < file->size(); ++length)
        {
            const Bytes cut(file->begin(), file->begin() + (long)length);
            Sound* sound = nullptr;
            const RESULT r = OpenMemory(kit.system, cut, MODE_DEFAULT, &sound);
            EXPECT_TRUE(r == ERR_FILE_BAD || r == ERR_FORMAT) << "length " << length << " answered " << r;
            EXPECT_EQ(sound, nullptr);
        }
}

TEST(AudioContainers, DamagedBankFieldsAreRefused)
{
    struct Case
    {
        const char* name;
        size_t offset;
        uint32_t value;
        RESULT expected;
    };
    const Case cases[] = {
        {"version", 4, 2, ERR_FORMAT},
        {"huge count", 8, 0x10000000, ERR_FILE_BAD},
        {"count past the entries", 8, 3, ERR_FILE_BAD},
        {"data size past the file", 12, 25, ERR_FILE_BAD},
        {"channels 0 and codec 0", 16, 0, ERR_FORMAT},
        {"unknown codec", 16, 0x0107, ERR_FORMAT},
        {"zero rate", 20, 0, ERR_FORMAT},
        {"rate past 384000 Hz", 20, 384001, ERR_FORMAT},
        {"loop start past the loop end", 28, 3, ERR_FILE_BAD},
        {"length not matching the data", 24, 5, ERR_FILE_BAD},
        {"loop end past the length", 32, 4, ERR_FILE_BAD},
        {"data offset past the data", 36, 20, ERR_FILE_BAD},
        {"data size past the data", 40, 0xFFFFFFF8, ERR_FILE_BAD},
    };
    ManualSystem kit;
    for (const Case& c : cases)
    {
        Bytes bank = Bank();
        for (int i = 0; i < 4; ++i)
            bank[c.offset + (size_t)i] = (unsigned char)(c.value >> (8 * i));
        Sound* sound = nullptr;
        EXPECT_EQ(OpenMemory(kit.system, bank, MODE_DEFAULT, &sound), c.expected) << c.name;
    }
}

TEST(AudioContainers, DamagedWavFieldsAreRefused)
{
    struct Case
    {
        const char* name;
        size_t offset;
        uint16_t value;
        RESULT expected;
    };
    const Case cases[] = {
        {"fmt size below 16", 16, 12, ERR_FILE_BAD},
        {"compressed tag", 20, 2, ERR_FORMAT},
        {"no channels", 22, 0, ERR_FORMAT},
        {"nine channels", 22, 9, ERR_FORMAT},
        {"block align off", 32, 3, ERR_FORMAT},
        {"odd bits", 34, 12, ERR_FORMAT},
        {"data past the file", 40, 13, ERR_FILE_BAD},
    };
    ManualSystem kit;
    for (const Case& c : cases)
    {
        Bytes file = kWavPcm16Stereo;
        file[c.offset] = (unsigned char)c.value;
        file[c.offset + 1] = (unsigned char)(c.value >> 8);
        Sound* sound = nullptr;
        EXPECT_EQ(OpenMemory(kit.system, file, MODE_DEFAULT, &sound), c.expected) << c.name;
    }
}
