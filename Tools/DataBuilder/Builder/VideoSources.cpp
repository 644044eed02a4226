#include "Tools/DataBuilder/Builder/VideoSources.h"
#include <vorbis/vorbisenc.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include "Host/Media/WebM/WebmSegment.h"
#include "Modules/Video/Public/VideoClip.h"
#include "Tools/DataBuilder/Builder/SourceFiles.h"
#include "Tools/DataBuilder/Writers/WebmWriter.h"

namespace
{
struct MemoryMkvReader : host::webm::IMkvReader
{
    const std::vector<uint8_t>& bytes;
    explicit MemoryMkvReader(const std::vector<uint8_t>& b) : bytes(b) {}
    int Read(int64_t position, long length, unsigned char* buffer) override
    {
        if (position < 0 || length < 0 || uint64_t(position) + uint64_t(length) > bytes.size())
            return -1;
        std::memcpy(buffer, bytes.data() + position, size_t(length));
        return 0;
    }
    int Length(int64_t* total, int64_t* available) override
    {
        *total = *available = int64_t(bytes.size());
        return 0;
    }
};

int Member(const rapidjson::Value& object, const char* name, int fallback)
{
    auto it = object.FindMember(name);
    return it != object.MemberEnd() && it->value.IsInt() ? it->value.GetInt() : fallback;
}

// A sine tone as a Vorbis track: each packet a block at the time its samples start, after the
// video block of the same time.
struct ToneSpec
{
    int hertz, rate, channels;
    float Sample(int64_t at) const { return float(0.5 * std::sin(2 * 3.14159265358979323846 * hertz * double(at) / rate)); }
};

bool ReadTone(const rapidjson::Value& desc, ToneSpec& tone, std::string& problem)
{
    tone = {Member(desc, "hertz", 440), Member(desc, "rate", 44100), Member(desc, "channels", 1)};
    if (tone.hertz < 1 || tone.hertz > 20000 || tone.rate < 8000 || tone.rate > 96000 || tone.channels < 1 || tone.channels > 2)
        return problem = "colours.tone: 1 to 20000 Hz, 8000 to 96000 samples a second, 1 or 2 channels", false;
    return true;
}

bool AddTone(const rapidjson::Value& desc, double seconds, WebmDescription& description, std::string& problem)
{
    ToneSpec tone;
    if (!ReadTone(desc, tone, problem))
        return false;
    const int rate = tone.rate, channels = tone.channels;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.3f) != 0)
    {
        vorbis_info_clear(&info);
        return problem = "colours.tone: the Vorbis encoder cannot be set up", false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_packet headers[3];
    vorbis_analysis_headerout(&dsp, &comment, &headers[0], &headers[1], &headers[2]);
    std::vector<uint8_t> packets[3];
    for (int i = 0; i < 3; ++i)
        packets[i].assign(headers[i].packet, headers[i].packet + headers[i].bytes);
    WebmTrackDescription audio;
    audio.number = 2;
    audio.type = 2;
    audio.codecId = "A_VORBIS";
    audio.codecPrivate = LaceVorbisHeaders(packets[0], packets[1], packets[2]);
    audio.samplingRate = rate;
    audio.channels = uint64_t(channels);
    description.tracks.push_back(audio);
    int64_t start = 0;
    auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
            {
                WebmBlockDescription b;
                b.track = 2;
                b.timeMs = start * 1000 / rate;
                b.frame.assign(packet.packet, packet.packet + packet.bytes);
                const auto at = std::upper_bound(description.blocks.begin(), description.blocks.end(), b.timeMs,
                                                 [](int64_t t, const WebmBlockDescription& x) { return t < x.timeMs; });
                description.blocks.insert(at, b);
                start = std::max<int64_t>(start, packet.granulepos);
            }
        }
    };
    const int total = int(seconds * rate);
    for (int at = 0; at < total; at += 1024)
    {
        const int n = std::min(1024, total - at);
        float** buffer = vorbis_analysis_buffer(&dsp, n);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer[c][i] = tone.Sample(at + i);
        vorbis_analysis_wrote(&dsp, n);
        drain();
    }
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

// Solid-colour VP8 frames, one key frame every ten, encoded on one thread so the bytes repeat.
// The colour clip's size, rate and the colour of each frame, 0..255.
struct ColourFrames
{
    int width, height, rate;
    std::vector<std::array<int, 3>> rgb;
};

bool ReadColourFrames(const rapidjson::Value& desc, ColourFrames& frames, std::string& problem)
{
    const int width = Member(desc, "width", 64), height = Member(desc, "height", 48), rate = Member(desc, "frameRate", 10);
    const int perColour = Member(desc, "framesPerColour", 1);
    auto colours = desc.FindMember("rgb");
    if (width < 2 || height < 2 || width > 4096 || height > 4096 || (width & 1) || (height & 1))
        return problem = "colours.width: even sizes of 2 to 4096 only", false;
    if (rate < 1 || rate > 120 || perColour < 1 || perColour > 1000)
        return problem = "colours.frameRate: 1 to 120 frames a second, 1 to 1000 frames a colour", false;
    if (colours == desc.MemberEnd() || !colours->value.IsArray() || colours->value.Empty() || colours->value.Size() > 1000)
        return problem = "colours.rgb: a list of 1 to 1000 [r, g, b] colours", false;
    frames = {width, height, rate, {}};
    for (const rapidjson::Value& c : colours->value.GetArray())
    {
        if (!c.IsArray() || c.Size() != 3 || !c[0].IsInt() || !c[1].IsInt() || !c[2].IsInt())
            return problem = "colours.rgb: each colour is [r, g, b] of 0..255", false;
        const std::array<int, 3> rgb = {std::clamp(c[0].GetInt(), 0, 255), std::clamp(c[1].GetInt(), 0, 255), std::clamp(c[2].GetInt(), 0, 255)};
        for (int i = 0; i < perColour; ++i)
            frames.rgb.push_back(rgb);
    }
    return true;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The media kit's raw movie of the colours: BGRA frames as they are, the tone as float samples.
bool LayRawColours(const rapidjson::Value& desc, std::vector<uint8_t>& raw, ToneSpec& tone, uint32_t& audioChannels, std::string& problem)
{
    ColourFrames frames;
    if (!ReadColourFrames(desc, frames, problem))
        return false;
    const uint32_t count = uint32_t(frames.rgb.size());
    audioChannels = 0;
    uint32_t audioFrames = 0;
    if (auto t = desc.FindMember("tone"); t != desc.MemberEnd())
    {
        if (!ReadTone(t->value, tone, problem))
            return false;
        audioChannels = uint32_t(tone.channels);
        audioFrames = uint32_t(uint64_t(count) * uint64_t(tone.rate) / uint64_t(frames.rate));
    }
    raw = {'V', 'X', 'M', 'V'};
    for (uint32_t v : {1u, uint32_t(frames.width), uint32_t(frames.height), uint32_t(frames.rate), 1u, count, 0u, audioChannels,
                       audioChannels ? uint32_t(tone.rate) : 0u, audioFrames})
        PutU32(raw, v);
    for (const std::array<int, 3>& rgb : frames.rgb)
        for (int i = 0; i < frames.width * frames.height; ++i)
            raw.insert(raw.end(), {uint8_t(rgb[2]), uint8_t(rgb[1]), uint8_t(rgb[0]), 255});
    for (uint32_t i = 0; i < audioFrames; ++i)
        for (uint32_t c = 0; c < audioChannels; ++c)
        {
            const float v = tone.Sample(i);
            uint8_t b[4];
            std::memcpy(b, &v, 4);
            raw.insert(raw.end(), b, b + 4);
        }
    return true;
}

bool EncodeColours(const rapidjson::Value& desc, std::vector<uint8_t>& webm, std::string& problem)
{
    ColourFrames frames;
    if (!ReadColourFrames(desc, frames, problem))
        return false;
    const int width = frames.width, height = frames.height, rate = frames.rate;
    std::vector<std::array<int, 3>> planes;
    for (const std::array<int, 3>& rgb : frames.rgb)
    {
        std::array<int, 3> ycbcr;
        VideoColourToYCbCr(rgb.data(), ycbcr.data());
        planes.push_back(ycbcr);
    }
    vpx_codec_enc_cfg_t config;
    if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &config, 0) != VPX_CODEC_OK)
        return problem = "colours: the VP8 encoder cannot be set up", false;
    config.g_w = unsigned(width);
    config.g_h = unsigned(height);
    config.g_timebase = {1, rate};
    config.rc_target_bitrate = 400;
    config.g_lag_in_frames = 0;
    config.g_threads = 1;
    config.kf_mode = VPX_KF_DISABLED;
    vpx_codec_ctx_t codec;
    if (vpx_codec_enc_init(&codec, vpx_codec_vp8_cx(), &config, 0) != VPX_CODEC_OK)
        return problem = "colours: the VP8 encoder cannot be set up", false;
    vpx_image_t image;
    vpx_img_alloc(&image, VPX_IMG_FMT_I420, unsigned(width), unsigned(height), 1);
    WebmDescription description;
    WebmTrackDescription video;
    video.width = uint64_t(width);
    video.height = uint64_t(height);
    video.frameRate = rate;
    description.tracks.push_back(video);
    const int count = int(planes.size());
    for (int f = 0; f <= count; ++f)
    {
        vpx_image_t* in = nullptr;
        if (f < count)
        {
            for (int plane = 0; plane < 3; ++plane)
            {
                const int w = plane ? width / 2 : width, h = plane ? height / 2 : height;
                for (int y = 0; y < h; ++y)
                    std::memset(image.planes[plane] + y * image.stride[plane], planes[size_t(f)][size_t(plane)], size_t(w));
            }
            in = &image;
        }
        vpx_codec_encode(&codec, in, f, 1, f < count && f % 10 == 0 ? VPX_EFLAG_FORCE_KF : 0, VPX_DL_GOOD_QUALITY);
        vpx_codec_iter_t iterator = nullptr;
        while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&codec, &iterator))
            if (packet->kind == VPX_CODEC_CX_FRAME_PKT)
            {
                WebmBlockDescription block;
                block.timeMs = int64_t(std::lround(double(packet->data.frame.pts) * 1000.0 / rate));
                block.key = (packet->data.frame.flags & VPX_FRAME_IS_KEY) != 0;
                const uint8_t* data = static_cast<const uint8_t*>(packet->data.frame.buf);
                block.frame.assign(data, data + packet->data.frame.sz);
                description.blocks.push_back(block);
            }
    }
    vpx_img_free(&image);
    vpx_codec_destroy(&codec);
    description.durationMs = count * 1000.0 / rate;
    if (auto tone = desc.FindMember("tone"); tone != desc.MemberEnd() && !AddTone(tone->value, count / double(rate), description, problem))
        return false;
    webm = WriteWebm(description);
    return true;
}

void AppendToSideFile(VideoClip& clip, const std::vector<uint8_t>& bytes, const std::string& sideName, std::vector<uint8_t>& sideFile)
{
    sideFile.resize((sideFile.size() + 15) & ~size_t(15), 0);
    clip.m_ExternalResources.m_Source = sideName.c_str();
    clip.m_ExternalResources.m_Offset = sideFile.size();
    clip.m_ExternalResources.m_Size = bytes.size();
    sideFile.insert(sideFile.end(), bytes.begin(), bytes.end());
}
} // namespace

bool IsVideoSourceForm(const rapidjson::Value& fields)
{
    return fields.IsObject() && (fields.HasMember("videoFile") || fields.HasMember("colours"));
}

void VideoColourToYCbCr(const int rgb[3], int ycbcr[3])
{
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    ycbcr[0] = std::clamp(int(std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255)), 16, 235);
    ycbcr[1] = std::clamp(int(std::lround(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255)), 16, 240);
    ycbcr[2] = std::clamp(int(std::lround(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255)), 16, 240);
}

bool FillVideoClipFromSource(VideoClip& clip, const rapidjson::Value& fields, const std::filesystem::path& sourceFolder, const std::string& sideName,
                             std::vector<uint8_t>& sideFile, std::string& problem)
{
    std::vector<uint8_t> webm;
    std::string original = "colours";
    if (auto file = fields.FindMember("videoFile"); file != fields.MemberEnd())
    {
        if (!file->value.IsString())
            return problem = "videoFile: a path of the sources", false;
        const std::filesystem::path relative = std::filesystem::path(file->value.GetString()).lexically_normal();
        if (relative.is_absolute() || (!relative.empty() && *relative.begin() == ".."))
            return problem = "videoFile: paths stay inside the sources folder", false;
        std::string bytes;
        if (const BoundedReadResult read = ReadSourceFileBytes(sourceFolder / relative, bytes); read != BoundedReadResult::kRead)
            return problem = "videoFile: " + (read == BoundedReadResult::kMissing ? "'" + relative.generic_string() + "' cannot be read"
                                                                                  : DescribeSourceRead(read, "'" + relative.generic_string() + "'")),
                   false;
        webm.assign(bytes.begin(), bytes.end());
        original = relative.generic_string();
    }
    else if (const rapidjson::Value& colours = fields["colours"]; colours.HasMember("form"))
    {
        // "form": "mp4" keeps the colours exact in the media kit's raw movie, which the player
        // plays through the platform path rather than decoding it itself.
        if (!colours["form"].IsString() || std::string(colours["form"].GetString()) != "mp4")
            return problem = "colours.form: \"mp4\" (the media kit's raw movie) or nothing (WebM)", false;
        std::vector<uint8_t> raw;
        ToneSpec tone{};
        uint32_t channels = 0;
        if (!LayRawColours(colours, raw, tone, channels, problem))
            return false;
        ColourFrames frames;
        ReadColourFrames(colours, frames, problem);
        clip.m_OriginalPath = "colours.mp4";
        clip.Width = uint32_t(frames.width);
        clip.Height = uint32_t(frames.height);
        clip.m_FrameRate = frames.rate;
        clip.m_FrameCount = frames.rgb.size();
        clip.m_Format = 0;
        clip.m_AudioChannelCount.clear();
        clip.m_AudioSampleRate.clear();
        clip.m_AudioLanguage.clear();
        if (channels)
        {
            clip.m_AudioChannelCount.push_back(uint16_t(channels));
            clip.m_AudioSampleRate.push_back(uint32_t(tone.rate));
            clip.m_AudioLanguage.push_back(core::string());
        }
        AppendToSideFile(clip, raw, sideName, sideFile);
        return true;
    }
    else if (!EncodeColours(colours, webm, problem))
        return false;
    MemoryMkvReader reader(webm);
    host::webm::Segment segment;
    host::webm::SegmentError error;
    if (!segment.Load(reader, error))
        return problem = "videoFile: not a WebM file the player reads", false;
    const host::webm::Track* video = nullptr;
    for (const host::webm::Track& track : segment.GetTracks())
        if (track.type == host::webm::kTrackVideo && track.codecId == "V_VP8" && !video)
            video = &track;
    if (!video)
        return problem = "videoFile: no VP8 video track", false;
    uint64_t frames = 0;
    int64_t first = -1, second = -1;
    for (const host::webm::Cluster& cluster : segment.GetClusters())
        for (const host::webm::BlockEntry& entry : cluster.entries)
            if (entry.track == video->number)
            {
                if (frames == 0)
                    first = entry.timeNs;
                else if (frames == 1)
                    second = entry.timeNs;
                ++frames;
            }
    double rate = video->frameRate;
    if (rate <= 0 && video->defaultDuration)
        rate = 1e9 / double(video->defaultDuration);
    if (rate <= 0 && second > first)
        rate = 1e9 / double(second - first);
    clip.m_OriginalPath = original.c_str();
    clip.Width = uint32_t(video->width);
    clip.Height = uint32_t(video->height);
    clip.m_FrameRate = rate > 0 ? rate : 30;
    clip.m_FrameCount = frames;
    clip.m_Format = 4;
    clip.m_AudioChannelCount.clear();
    clip.m_AudioSampleRate.clear();
    clip.m_AudioLanguage.clear();
    for (const host::webm::Track& track : segment.GetTracks())
        if (track.type == host::webm::kTrackAudio)
        {
            clip.m_AudioChannelCount.push_back(uint16_t(track.channels));
            clip.m_AudioSampleRate.push_back(uint32_t(track.samplingRate));
            clip.m_AudioLanguage.push_back(core::string(track.language.c_str()));
        }
    AppendToSideFile(clip, webm, sideName, sideFile);
    return true;
}
