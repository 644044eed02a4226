#pragma once
// The one recording graphics device the graphics tests run against: every operation is logged
// with its arguments, in call order, and then runs the null device's behaviour (the base
// behaviour where the base has one), so base behaviours can be checked through the calls they
// make. Caps and format support are set per test and restored afterwards; buffers keep their
// bytes; textures and surfaces keep small records. Its stereo writes are logged too, and kept in
// the two stereo constant-buffer images as a back end would hold them.
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Texture/ImagePixelAccess.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace gfx_recording
{
inline std::string Arg(bool v) { return v ? "true" : "false"; }
inline std::string Arg(float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(v));
    return text;
}
inline std::string Arg(const char* v) { return v != nullptr ? "\"" + std::string(v) + "\"" : "null"; }
inline std::string Arg(TextureID v) { return "tex" + std::to_string(v.m_ID); }
inline std::string Arg(const RectInt& r)
{
    return "{" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," + std::to_string(r.height) + "}";
}
inline std::string Arg(const ColorRGBAf& c) { return "(" + Arg(c.r) + "," + Arg(c.g) + "," + Arg(c.b) + "," + Arg(c.a) + ")"; }
// A draw list reads as its first draw: {topology,firstIndexByte,indexCount,baseVertex,firstVertex,vertexCount,instances}.
inline std::string Arg(const GfxDrawArgs* d)
{
    if (d == nullptr)
        return "null";
    const uint32_t w[7] = {d->topology, d->firstIndexByte, d->indexCount, d->baseVertex, d->firstVertex, d->vertexCount, d->instanceCount};
    std::string text = "{";
    for (int i = 0; i < 7; ++i)
        text += (i ? "," : "") + std::to_string(w[i]);
    return text + "}";
}
// Sampling: {dimension filter wrapU/wrapV/wrapW aniso bias mips colour-space shadow-mode}.
inline std::string Arg(const GfxTextureSettings* s)
{
    if (s == nullptr)
        return "null";
    return "{dim " + std::to_string(s->dimension) + " filter " + std::to_string(s->filterMode) + " wrap " + std::to_string(s->wrapU) + "/" +
           std::to_string(s->wrapV) + "/" + std::to_string(s->wrapW) + " aniso " + std::to_string(s->anisoLevel) + " bias " + Arg(s->mipBias) +
           " mips " + std::to_string(int(s->hasMips)) + " cs " + std::to_string(s->colorSpace) + " shadow " + std::to_string(s->shadowSamplingMode) +
           "}";
}
// Upload: {dimension WxH(xD) graphics-format mips size flags usage}.
inline std::string Arg(const GfxTextureUpload& u)
{
    std::string text = "{dim " + std::to_string(u.dimension) + " " + std::to_string(u.width) + "x" + std::to_string(u.height);
    if (u.dimension == 3 || u.dimension >= 5)
        text += "x" + std::to_string(u.depth);
    return text + " fmt " + std::to_string(u.format) + " mips " + std::to_string(u.mipCount) + " size " + std::to_string(u.size) + " flags " +
           std::to_string(u.uploadFlags) + " usage " + std::to_string(u.usage) + "}";
}
template <typename T>
std::string Arg(const T& v)
{
    if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        return std::to_string(int64_t(v));
    else if constexpr (std::is_pointer_v<T> || std::is_function_v<std::remove_pointer_t<T>>)
        return v == nullptr ? "null" : "ptr";
    else
        return "{}";
}
template <typename... T>
std::vector<std::string> Args(const T&... v)
{
    return {Arg(v)...};
}
} // namespace gfx_recording

struct GfxCall
{
    std::string name;
    std::vector<std::string> args;
    std::string Text() const
    {
        std::string text = name + "(";
        for (size_t i = 0; i < args.size(); ++i)
            text += (i ? ", " : "") + args[i];
        return text + ")";
    }
};

class RecordingGfxDevice : public NullGfxDevice
{
public:
    RecordingGfxDevice() : m_SavedCaps(GetGraphicsCaps()), m_StereoImpl(*this)
    {
        GetStereoSupport().Init(&m_StereoImpl, *this);
        m_Log.clear();
    }
    ~RecordingGfxDevice() override { GetGraphicsCaps() = m_SavedCaps; }

    // Each operation is logged, observed and handed to the null device, out of line in
    // RecordingGfxDevice.cpp: the fixture library compiles them once for every test.
#define GFX_OP(id, name, ret, params, args, kind) ret name params override;
#include "Runtime/GfxDevice/GfxDeviceOperations.def"
#undef GFX_OP

    // The process-wide caps, changed for this device's lifetime.
    GraphicsCaps& Caps() { return GetGraphicsCaps(); }
    // The kind of device this one reports itself as.
    void SetRenderer(int32_t renderer) { m_Renderer = renderer; }
    void SetFormatSupported(GraphicsFormat format, FormatUsage usage, bool supported)
    {
        uint32_t& word = GetGraphicsCaps().formatUsage[format];
        word = supported ? (word | (1u << usage)) : (word & ~(1u << usage));
    }

    const std::vector<GfxCall>& Calls() const { return m_Log; }
    std::vector<std::string> Table() const
    {
        std::vector<std::string> rows;
        for (const GfxCall& c : m_Log)
            rows.push_back(c.Text());
        return rows;
    }
    // The rows of calls to the named operations only, in order.
    std::vector<std::string> Table(std::initializer_list<const char*> names) const
    {
        std::vector<std::string> rows;
        for (const GfxCall& c : m_Log)
            for (const char* n : names)
                if (c.name == n)
                    rows.push_back(c.Text());
        return rows;
    }
    int Count(const char* name) const
    {
        int n = 0;
        for (const GfxCall& c : m_Log)
            n += c.name == name ? 1 : 0;
        return n;
    }
    void ClearLog() { m_Log.clear(); }

    // Textures made through this device: how often each id was uploaded, and whether deleted.
    struct TextureRecord
    {
        int uploads = 0;
        bool deleted = false;
    };
    const std::map<int32_t, TextureRecord>& Textures() const { return m_Textures; }
    // With this set, each texture id keeps the bytes of its last whole upload.
    void KeepUploadBytes(bool keep) { m_KeepUploadBytes = keep; }
    const std::vector<uint8_t>& UploadedBytes(TextureID texture) { return m_UploadedBytes[texture.m_ID]; }
    // The description of the last whole-texture upload (its data pointer is stale after it).
    const GfxTextureUpload& LastUpload() const { return m_LastUpload; }

    // The stereo implementation this device passes; its eye-index flag may be set before
    // initialising the stereo record again.
    ISinglePassStereoImpl& StereoImpl() { return m_StereoImpl; }
    // A stereo constant buffer as written through the implementation (0 single view, 1 per eye).
    const uint8_t* StereoBuffer(int32_t index) const { return m_StereoImpl.buffers[index]; }

    // The bytes each constant buffer key was last updated with.
    const std::vector<uint8_t>& ConstantBufferBytes(uint64_t key) { return m_ConstantBufferBytes[key]; }
    // The key pairs of every SetConstantBuffers call, and its array size.
    struct ConstantBufferSwitch
    {
        std::vector<uint64_t> oldKeys, newKeys;
        uint32_t arraySize;
    };
    const std::vector<ConstantBufferSwitch>& ConstantBufferSwitches() const { return m_Switches; }
    // Called with each sheet handed to SetShaderPropertiesCopied.
    void SetCopiedSheetObserver(std::function<void(const ShaderPropertySheet&)> observer) { m_SheetObserver = std::move(observer); }

    // The parameters of each plug-in texture update, as handed over.
    const std::vector<std::vector<uint8_t>>& PluginTextureUpdates() const { return m_PluginTextureUpdates; }

    // With this set, ReadbackImage writes render-target pixel (x, y) as source(x, y).
    void SetReadbackSource(std::function<ColorRGBAf(int, int)> source) { m_ReadbackSource = std::move(source); }

private:
    struct RecordingStereoImpl : ISinglePassStereoImpl
    {
        explicit RecordingStereoImpl(RecordingGfxDevice& owner) : device(owner) {}
        void StereoSetViewport(const RectInt& rect) override;
        void StereoEnableScissor(const RectInt& left, const RectInt& right) override;
        void StereoSetScissorRect(const RectInt& rect) override;
        void StereoSelectEye(int32_t eye, bool afterSwitch) override;
        void StereoUpdateConstantBuffer(int32_t buffer, int32_t nameID, const uint8_t* image) override;
        void StereoWriteGlobals(int32_t buffer, const uint8_t* image) override;
        void StereoWriteMatrix(int32_t buffer, uint32_t offset, const Matrix4x4f& matrix) override;
        void StereoWriteVector(int32_t buffer, uint32_t offset, const Vector4f& vector) override;
        void StereoDrawBuffers(GfxBuffer*, int32_t, GfxBuffer* const*, const uint32_t*, int32_t, const GfxDrawArgs* draws, int32_t drawCount,
                               VertexDeclaration*, bool instanced) override;

        RecordingGfxDevice& device;
        uint8_t buffers[2][kStereoGlobalsSize] = {};
    };

    // What an operation's arguments leave behind on this device beyond its log row.
    template <typename... A>
    void Observe(const A&...)
    {
    }
    void Observe(GfxImage& image, int32_t left, int32_t bottom, int32_t width, int32_t height, int32_t destX, int32_t destY);
    void Observe(TextureID texture, const GfxTextureUpload& upload);
    void Observe(uint64_t key, const void* data, uint32_t size);
    void Observe(const uint64_t* oldKeys, const uint64_t* newKeys, int32_t count, uint32_t arraySize);
    void Observe(const ShaderPropertySheet& sheet);
    void Observe(PluginTextureUpdateFunc callback, void* parameters);
    void Record(const char* name, std::vector<std::string> args);

    GraphicsCaps m_SavedCaps;
    RecordingStereoImpl m_StereoImpl;
    std::vector<GfxCall> m_Log;
    std::map<int32_t, TextureRecord> m_Textures;
    bool m_KeepUploadBytes = false;
    std::map<int32_t, std::vector<uint8_t>> m_UploadedBytes;
    std::function<ColorRGBAf(int, int)> m_ReadbackSource;
    GfxTextureUpload m_LastUpload;
    std::map<uint64_t, std::vector<uint8_t>> m_ConstantBufferBytes;
    std::vector<ConstantBufferSwitch> m_Switches;
    std::function<void(const ShaderPropertySheet&)> m_SheetObserver;
    std::vector<std::vector<uint8_t>> m_PluginTextureUpdates;
};
