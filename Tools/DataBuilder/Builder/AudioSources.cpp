#include "Tools/DataBuilder/Builder/AudioSources.h"
#include <cstring>
#include <vorbis/vorbisfile.h>
#include "Host/Audio/Outputs.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Tools/DataBuilder/Builder/SourceFiles.h"
#include "Tools/DataBuilder/Writers/SoundBankWriter.h"
#include "Tools/MusicGen/Synth/Score.h"
#include "Tools/MusicGen/Synth/Synthesizer.h"

namespace
{
// Ogg Vorbis from memory, decoded through libvorbisfile into a float WAV.
struct MemoryReader
{
    const std::vector<uint8_t>* bytes;
    size_t position;
};
size_t ReadMemory(void* out, size_t size, size_t count, void* source)
{
    auto* reader = static_cast<MemoryReader*>(source);
    size_t bytes = std::min(size * count, reader->bytes->size() - reader->position);
    std::memcpy(out, reader->bytes->data() + reader->position, bytes);
    reader->position += bytes;
    return size ? bytes / size : 0;
}

std::vector<uint8_t> FloatWav(const std::vector<float>& samples, int rate, int channels)
{
    const size_t dataBytes = samples.size() * sizeof(float);
    std::vector<uint8_t> wav(44 + dataBytes);
    host::audio::MakeWavHeader(wav.data(), rate, channels, uint32_t(dataBytes));
    if (dataBytes)
        std::memcpy(wav.data() + 44, samples.data(), dataBytes);
    return wav;
}

bool DecodeVorbisToWav(const std::vector<uint8_t>& ogg, std::vector<uint8_t>& wav)
{
    MemoryReader reader{&ogg, 0};
    OggVorbis_File file;
    ov_callbacks callbacks{&ReadMemory, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0)
        return false;
    const vorbis_info* info = ov_info(&file, -1);
    const int channels = info->channels;
    const int rate = int(info->rate);
    std::vector<float> samples;
    for (;;)
    {
        float** pcm = nullptr;
        int section = 0;
        long frames = ov_read_float(&file, &pcm, 4096, &section);
        if (frames < 0)
        {
            ov_clear(&file);
            return false;
        }
        if (frames == 0)
            break;
        for (long f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                samples.push_back(pcm[c][f]);
    }
    ov_clear(&file);
    wav = FloatWav(samples, rate, channels);
    return true;
}

bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

uint32_t U32(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

bool Bool(const rapidjson::Value& fields, const char* name, bool fallback)
{
    auto it = fields.FindMember(name);
    return it != fields.MemberEnd() && it->value.IsBool() ? it->value.GetBool() : fallback;
}
int Int(const rapidjson::Value& fields, const char* name, int fallback)
{
    auto it = fields.FindMember(name);
    return it != fields.MemberEnd() && it->value.IsInt() ? it->value.GetInt() : fallback;
}
} // namespace

bool IsAudioSourceForm(const rapidjson::Value& fields) { return fields.IsObject() && fields.HasMember("audioFile"); }

bool FillAudioClipFromSource(AudioClip& clip, const rapidjson::Value& fields, const std::filesystem::path& sourceFolder, const std::string& sideName,
                             std::vector<uint8_t>& sideFile, std::string& problem, bool synthesize)
{
    const rapidjson::Value& file = fields["audioFile"];
    if (!file.IsString())
    {
        problem = "audioFile: must be a source path";
        return false;
    }
    const std::string name = file.GetString();
    std::string text;
    if (const BoundedReadResult read = ReadSourceFileBytes(sourceFolder / name, text); read != BoundedReadResult::kRead)
    {
        problem = read == BoundedReadResult::kMissing ? "audioFile: cannot read '" + name + "'" : "audioFile: " + DescribeSourceRead(read, "'" + name + "'");
        return false;
    }
    std::vector<uint8_t> bytes(text.begin(), text.end());
    const bool isOgg = bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0;
    std::vector<uint8_t> wav;
    int64_t scoreFrames = -1;
    if (EndsWith(name, ".score"))
    {
        // Synthesized here, in memory: the sources keep only the text.
        musicgen::Score score;
        std::string scoreProblem;
        if (!musicgen::ParseScore(std::string(bytes.begin(), bytes.end()), name, score, scoreProblem))
        {
            problem = "audioFile: " + scoreProblem;
            return false;
        }
        scoreFrames = musicgen::PieceFrames(score);
        wav = FloatWav(synthesize ? musicgen::Synthesize(score) : std::vector<float>(size_t(score.channels), 0.0f), score.sampleRate, score.channels);
    }
    else if (isOgg && !DecodeVorbisToWav(bytes, wav))
    {
        problem = "audioFile: '" + name + "' is not an Ogg Vorbis stream that decodes";
        return false;
    }
    else if (!isOgg)
        wav = std::move(bytes);

    // A PCM bank first: its entry tells the source's shape.
    BankSoundSource sound;
    sound.wav = wav;
    std::string bankProblem;
    std::vector<uint8_t> bank = BuildSoundBank({sound}, bankProblem);
    if (bank.empty())
    {
        problem = "audioFile: '" + name + "': " + bankProblem;
        return false;
    }
    const int codec = bank[16];
    clip.m_Channels = bank[17];
    clip.m_Frequency = int32_t(U32(bank, 20));
    const uint32_t frames = scoreFrames >= 0 ? uint32_t(scoreFrames) : U32(bank, 24);
    clip.m_Length = clip.m_Frequency > 0 ? float(double(frames) / clip.m_Frequency) : 0.0f;
    static const int kBits[] = {0, 8, 16, 24, 32, 32};
    clip.m_BitsPerSample = isOgg ? 16 : (codec >= 1 && codec <= 5 ? kBits[codec] : 16);

    clip.m_CompressionFormat = Int(fields, "m_CompressionFormat", kAudioCompressionPCM);
    if (clip.m_CompressionFormat != kAudioCompressionPCM && clip.m_CompressionFormat != kAudioCompressionVorbis)
    {
        problem = "m_CompressionFormat: must be 0 (PCM) or 1 (Vorbis)";
        return false;
    }
    if (clip.m_CompressionFormat == kAudioCompressionVorbis)
    {
        sound.wav = std::move(wav);
        sound.encoding = BankEncoding::kVorbis;
        bank = BuildSoundBank({sound}, bankProblem);
        if (bank.empty())
        {
            problem = "audioFile: '" + name + "': " + bankProblem;
            return false;
        }
    }
    clip.m_LoadType = Int(fields, "m_LoadType", kDecompressOnLoad);
    clip.m_PreloadAudioData = Bool(fields, "m_PreloadAudioData", true);
    clip.m_LoadInBackground = Bool(fields, "m_LoadInBackground", false);
    clip.m_SubsoundIndex = 0;
    // Banks start on 16-byte boundaries of the side file.
    sideFile.resize((sideFile.size() + 15) & ~size_t(15), 0);
    clip.m_Resource.m_Source = sideName.c_str();
    clip.m_Resource.m_Offset = sideFile.size();
    clip.m_Resource.m_Size = bank.size();
    sideFile.insert(sideFile.end(), bank.begin(), bank.end());
    return true;
}
