#pragma once
// Clips for the media tests: frames encoded here with libvpx's VP8 encoder and tones with
// libvorbisenc, laid into WebM files by the data writer, and libvpx's and libvorbis's own
// decodes of the same bytes to compare against.
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vpx/vp8cx.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <vpx/vpx_encoder.h>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include "Tools/DataBuilder/Writers/WebmWriter.h"

namespace webmclip
{
using Bytes = std::vector<uint8_t>;

struct EncodedFrame
{
    Bytes data;
    bool key;
};

// A sample of plane 0 (Y), 1 (U) or 2 (V) at (x, y) of frame f.
using PlanePattern = std::function<uint8_t(int f, int plane, int x, int y)>;

inline uint8_t MovingPattern(int f, int plane, int x, int y)
{
    if (plane == 0)
        return uint8_t(16 + (x * 7 + y * 3 + f * 11) % 220);
    return uint8_t(plane == 1 ? 64 + (x * 5 + f * 3) % 128 : 200 - (y * 6 + f * 5) % 140);
}

inline std::vector<EncodedFrame> EncodeVp8(int width, int height, int count, int keyInterval, const PlanePattern& pattern = MovingPattern,
                                           unsigned long deadline = VPX_DL_GOOD_QUALITY)
{
    vpx_codec_enc_cfg_t config;
    vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &config, 0);
    config.g_w = unsigned(width);
    config.g_h = unsigned(height);
    config.g_timebase = {1, 30};
    config.rc_target_bitrate = 800;
    config.g_lag_in_frames = 0;
    config.g_threads = 1;
    config.kf_mode = VPX_KF_DISABLED;
    vpx_codec_ctx_t codec;
    vpx_codec_enc_init(&codec, vpx_codec_vp8_cx(), &config, 0);
    vpx_image_t image;
    vpx_img_alloc(&image, VPX_IMG_FMT_I420, unsigned(width), unsigned(height), 1);
    std::vector<EncodedFrame> frames;
    for (int f = 0; f <= count; ++f)
    {
        vpx_image_t* in = nullptr;
        if (f < count)
        {
            for (int plane = 0; plane < 3; ++plane)
            {
                const int w = plane ? (width + 1) / 2 : width, h = plane ? (height + 1) / 2 : height;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        image.planes[plane][y * image.stride[plane] + x] = pattern(f, plane, x, y);
            }
            in = &image;
        }
        const vpx_enc_frame_flags_t flags = (f < count && f % keyInterval == 0) ? VPX_EFLAG_FORCE_KF : 0;
        vpx_codec_encode(&codec, in, f, 1, flags, deadline);
        vpx_codec_iter_t iterator = nullptr;
        while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&codec, &iterator))
            if (packet->kind == VPX_CODEC_CX_FRAME_PKT)
            {
                const uint8_t* data = static_cast<const uint8_t*>(packet->data.frame.buf);
                frames.push_back({Bytes(data, data + packet->data.frame.sz), (packet->data.frame.flags & VPX_FRAME_IS_KEY) != 0});
            }
    }
    vpx_img_free(&image);
    vpx_codec_destroy(&codec);
    return frames;
}

// libvpx's decode of the frames, each flipped as the media flips it and converted with the
// integer formulas of the colour pass (written out here, not taken from the engine).
struct ReferenceFrames
{
    std::vector<Bytes> rgba;
    std::vector<Bytes> y, u, v;
};

inline int Clamp(int value) { return value < 0 ? 0 : value > 255 ? 255
                                                                 : value; }

inline ReferenceFrames DecodeReference(const std::vector<EncodedFrame>& frames, const std::vector<EncodedFrame>* alpha = nullptr, int outputWidth = 0, bool splitAlpha = false)
{
    ReferenceFrames out;
    vpx_codec_ctx_t codec, alphaCodec;
    vpx_codec_dec_init(&codec, vpx_codec_vp8_dx(), nullptr, 0);
    if (alpha)
        vpx_codec_dec_init(&alphaCodec, vpx_codec_vp8_dx(), nullptr, 0);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        vpx_codec_decode(&codec, frames[i].data.data(), unsigned(frames[i].data.size()), nullptr, 0);
        vpx_codec_iter_t iterator = nullptr;
        vpx_image_t image = *vpx_codec_get_frame(&codec, &iterator);
        vpx_img_flip(&image);
        vpx_image_t alphaImage = {};
        if (alpha)
        {
            vpx_codec_decode(&alphaCodec, (*alpha)[i].data.data(), unsigned((*alpha)[i].data.size()), nullptr, 0);
            vpx_codec_iter_t alphaIterator = nullptr;
            alphaImage = *vpx_codec_get_frame(&alphaCodec, &alphaIterator);
            vpx_img_flip(&alphaImage);
        }
        const int w = outputWidth ? outputWidth : int(image.d_w), h = int(image.d_h);
        Bytes rgba(size_t(w * h * 4));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const int Y = image.planes[0][y * image.stride[0] + x];
                const int U = image.planes[1][(y / 2) * image.stride[1] + x / 2];
                const int V = image.planes[2][(y / 2) * image.stride[2] + x / 2];
                uint8_t* p = &rgba[size_t((y * w + x) * 4)];
                p[0] = uint8_t(Clamp((74 * Y + 102 * V - 14240) >> 6));
                p[1] = uint8_t(Clamp((74 * Y - 25 * U - 52 * V + 8672) >> 6));
                p[2] = uint8_t(Clamp((74 * Y + 127 * U - 17440) >> 6));
                p[3] = alpha ? alphaImage.planes[0][y * alphaImage.stride[0] + x] : splitAlpha ? image.planes[0][y * image.stride[0] + x + w]
                                                                                               : 255;
            }
        out.rgba.push_back(std::move(rgba));
        Bytes yPlane, uPlane, vPlane;
        for (int y = 0; y < int(image.d_h); ++y)
            for (int x = 0; x < int(image.d_w); ++x)
                yPlane.push_back(image.planes[0][y * image.stride[0] + x]);
        for (int y = 0; y < int(image.d_h + 1) / 2; ++y)
            for (int x = 0; x < int(image.d_w + 1) / 2; ++x)
            {
                uPlane.push_back(image.planes[1][y * image.stride[1] + x]);
                vPlane.push_back(image.planes[2][y * image.stride[2] + x]);
            }
        out.y.push_back(std::move(yPlane));
        out.u.push_back(std::move(uPlane));
        out.v.push_back(std::move(vPlane));
    }
    vpx_codec_destroy(&codec);
    if (alpha)
        vpx_codec_destroy(&alphaCodec);
    return out;
}

struct VorbisStream
{
    Bytes identification, comment, setup;
    struct Packet
    {
        Bytes data;
        // End of the packet's samples, in frames.
        int64_t granule;
    };
    std::vector<Packet> packets;
    int channels, rate;
};

// A tone of the given length, encoded with libvorbisenc.
inline VorbisStream EncodeTone(int channels, int rate, double seconds, double hertz = 440)
{
    VorbisStream out;
    out.channels = channels;
    out.rate = rate;
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, channels, rate, 0.3f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_packet headers[3];
    vorbis_analysis_headerout(&dsp, &comment, &headers[0], &headers[1], &headers[2]);
    out.identification.assign(headers[0].packet, headers[0].packet + headers[0].bytes);
    out.comment.assign(headers[1].packet, headers[1].packet + headers[1].bytes);
    out.setup.assign(headers[2].packet, headers[2].packet + headers[2].bytes);
    const int total = int(seconds * rate);
    auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
                out.packets.push_back({Bytes(packet.packet, packet.packet + packet.bytes), packet.granulepos});
        }
    };
    for (int at = 0; at < total; at += 1024)
    {
        const int n = std::min(1024, total - at);
        float** buffer = vorbis_analysis_buffer(&dsp, n);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer[c][i] = float(0.4 * std::sin(2 * M_PI * hertz * (at + i) / rate + c));
        vorbis_analysis_wrote(&dsp, n);
        drain();
    }
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// libvorbis's decode of packets [first, last) of the stream, interleaved.
inline std::vector<float> DecodeVorbisReference(const VorbisStream& stream, size_t first, size_t last)
{
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    const Bytes* headers[3] = {&stream.identification, &stream.comment, &stream.setup};
    for (int i = 0; i < 3; ++i)
    {
        ogg_packet packet = {};
        packet.packet = const_cast<unsigned char*>(headers[i]->data());
        packet.bytes = long(headers[i]->size());
        packet.b_o_s = i == 0;
        packet.packetno = i;
        vorbis_synthesis_headerin(&info, &comment, &packet);
    }
    vorbis_dsp_state dsp;
    vorbis_synthesis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    std::vector<float> samples;
    for (size_t p = first; p < last; ++p)
    {
        ogg_packet packet = {};
        packet.packet = const_cast<unsigned char*>(stream.packets[p].data.data());
        packet.bytes = long(stream.packets[p].data.size());
        packet.granulepos = -1;
        packet.packetno = int64_t(p + 3);
        if (vorbis_synthesis(&block, &packet) == 0)
            vorbis_synthesis_blockin(&dsp, &block);
        float** pcm;
        const int n = vorbis_synthesis_pcmout(&dsp, &pcm);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < info.channels; ++c)
                samples.push_back(pcm[c][i]);
        vorbis_synthesis_read(&dsp, n);
    }
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return samples;
}

struct ClipOptions
{
    int width = 32;
    int height = 24;
    int frames = 12;
    int keyInterval = 10;
    // In the header; 0 leaves it out.
    double frameRate = 30;
    uint64_t defaultDurationNs = 0;
    // Of each frame, in milliseconds.
    double frameMs = 1000.0 / 30;
    bool cues = true;
    // Negative: frames × frameMs.
    double durationMs = -1;
    std::string codecId = "V_VP8";
};

inline WebmDescription VideoDescription(const std::vector<EncodedFrame>& frames, const ClipOptions& options)
{
    WebmDescription description;
    WebmTrackDescription video;
    video.codecId = options.codecId;
    video.width = uint64_t(options.width);
    video.height = uint64_t(options.height);
    video.frameRate = options.frameRate;
    video.defaultDurationNs = options.defaultDurationNs;
    description.tracks.push_back(video);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        WebmBlockDescription block;
        block.timeMs = int64_t(std::lround(double(i) * options.frameMs));
        block.key = frames[i].key;
        block.frame = frames[i].data;
        description.blocks.push_back(block);
    }
    description.cues = options.cues;
    description.durationMs = options.durationMs >= 0 ? options.durationMs : options.frames * options.frameMs;
    description.videoBlocksPerCluster = uint32_t(options.keyInterval);
    return description;
}
// The clip's WebM written to `path`, which is answered.
inline std::string StoreClipFile(const std::filesystem::path& path, const std::vector<EncodedFrame>& frames, const ClipOptions& options)
{
    const Bytes bytes = WriteWebm(VideoDescription(frames, options));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}
} // namespace webmclip
