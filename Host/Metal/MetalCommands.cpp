#include "Host/Metal/MetalCommands.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <pthread.h>

namespace host::metal
{
namespace
{
std::string Describe(const char* format, int64_t a = 0, int64_t b = 0, int64_t c = 0)
{
    char text[256];
    std::snprintf(text, sizeof(text), format, (long long)a, (long long)b, (long long)c);
    return text;
}

// ---- Pixel values ----

enum class Component : uint8_t
{
    kUnorm8,
    kHalf,
    kFloat,
    kOther,
};

Component ComponentOf(uint32_t f)
{
    switch (f)
    {
        case 1:
        case 10:
        case 11:
        case 30:
        case 31:
        case 70:
        case 71:
        case 80:
        case 81:
        case 253:
            return Component::kUnorm8;
        case 25:
        case 65:
        case 115:
            return Component::kHalf;
        case 55:
        case 105:
        case 125:
        case 252:
            return Component::kFloat;
        default:
            return Component::kOther;
    }
}

uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000;
    const int32_t exponent = int32_t((bits >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = bits & 0x7FFFFF;
    if (((bits >> 23) & 0xFF) == 0xFF)
        return uint16_t(sign | 0x7C00 | (mantissa ? 0x200 : 0));
    if (exponent >= 31)
        return uint16_t(sign | 0x7C00);
    if (exponent <= 0)
    {
        if (exponent < -10)
            return uint16_t(sign);
        mantissa |= 0x800000;
        const uint32_t shift = uint32_t(14 - exponent);
        uint32_t half = mantissa >> shift;
        if ((mantissa >> (shift - 1)) & 1)
            ++half;
        return uint16_t(sign | half);
    }
    uint32_t half = sign | (uint32_t(exponent) << 10) | (mantissa >> 13);
    if (mantissa & 0x1000)
        ++half; // round half up; carries into the exponent as it should
    return uint16_t(half);
}

float HalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 0x1F;
    const uint32_t mantissa = half & 0x3FF;
    float value;
    if (exponent == 0)
        value = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(float(mantissa | 0x400), int(exponent) - 25);
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    bits |= sign;
    std::memcpy(&value, &bits, 4);
    return value;
}

uint8_t Unorm8(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

double LinearToSRGB(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// One pixel of the clear colour in the format; false for a format the host cannot write.
bool EncodeClearColor(uint32_t f, const std::array<double, 4>& c, std::vector<uint8_t>& pixel)
{
    const bool srgb = f == 11 || f == 31 || f == 71 || f == 81;
    auto channel = [&](int i) { return Unorm8(srgb && i < 3 ? LinearToSRGB(c[i]) : c[i]); };
    auto floats = [&](int n) {
        pixel.resize(size_t(n) * 4);
        for (int i = 0; i < n; ++i)
        {
            const float v = float(c[i]);
            std::memcpy(pixel.data() + i * 4, &v, 4);
        }
    };
    auto halves = [&](int n) {
        pixel.resize(size_t(n) * 2);
        for (int i = 0; i < n; ++i)
        {
            const uint16_t v = FloatToHalf(float(c[i]));
            std::memcpy(pixel.data() + i * 2, &v, 2);
        }
    };
    switch (f)
    {
        case 1: pixel = {Unorm8(c[3])}; return true;
        case 10:
        case 11: pixel = {channel(0)}; return true;
        case 30:
        case 31: pixel = {channel(0), channel(1)}; return true;
        case 70:
        case 71: pixel = {channel(0), channel(1), channel(2), channel(3)}; return true;
        case 80:
        case 81: pixel = {channel(2), channel(1), channel(0), channel(3)}; return true;
        case 25: halves(1); return true;
        case 65: halves(2); return true;
        case 115: halves(4); return true;
        case 55: floats(1); return true;
        case 105: floats(2); return true;
        case 125: floats(4); return true;
        default: return false;
    }
}

void FillPattern(uint8_t* image, size_t bytes, const uint8_t* pixel, size_t pixelBytes)
{
    for (size_t at = 0; at + pixelBytes <= bytes; at += pixelBytes)
        std::memcpy(image + at, pixel, pixelBytes);
}

void FillMarker(uint8_t* image, size_t bytes)
{
    uint8_t marker[4];
    std::memcpy(marker, &kDontCareMarker, 4);
    for (size_t at = 0; at < bytes; ++at)
        image[at] = marker[at % 4];
}

// The mean of `count` values of one component at `sources`, written to `out`.
void MeanComponent(Component kind, const uint8_t* const* sources, size_t count, size_t offset, uint8_t* out)
{
    switch (kind)
    {
        case Component::kUnorm8:
        {
            uint32_t sum = 0;
            for (size_t i = 0; i < count; ++i)
                sum += sources[i][offset];
            out[offset] = uint8_t((sum + count / 2) / count);
            break;
        }
        case Component::kHalf:
        {
            float sum = 0;
            for (size_t i = 0; i < count; ++i)
            {
                uint16_t h;
                std::memcpy(&h, sources[i] + offset, 2);
                sum += HalfToFloat(h);
            }
            const uint16_t h = FloatToHalf(sum / float(count));
            std::memcpy(out + offset, &h, 2);
            break;
        }
        case Component::kFloat:
        {
            float sum = 0;
            for (size_t i = 0; i < count; ++i)
            {
                float v;
                std::memcpy(&v, sources[i] + offset, 4);
                sum += v;
            }
            const float mean = sum / float(count);
            std::memcpy(out + offset, &mean, 4);
            break;
        }
        case Component::kOther:
            break;
    }
}

size_t ComponentBytes(Component kind) { return kind == Component::kHalf ? 2 : kind == Component::kFloat ? 4
                                                                                                        : 1; }

// Averages pixels component by component; a format of unknown layout takes the first.
void MeanPixels(uint32_t format, const uint8_t* const* sources, size_t count, uint8_t* out, size_t pixelBytes)
{
    const Component kind = ComponentOf(format);
    if (kind == Component::kOther)
    {
        std::memcpy(out, sources[0], pixelBytes);
        return;
    }
    for (size_t offset = 0; offset < pixelBytes; offset += ComponentBytes(kind))
        MeanComponent(kind, sources, count, offset, out);
}

bool RegionInside(uint64_t x, uint64_t y, uint64_t w, uint64_t h, uint64_t width, uint64_t height) { return x + w <= width && y + h <= height; }
} // namespace

// ---- Encoders ----

void CommandEncoder::endEncoding()
{
    if (!CheckOpen("endEncoding"))
        return;
    m_Open = false;
    if (m_Kind == EncoderKind::kRender)
        Record({m_Kind, "endRenderPass", {}, {}, {}});
    m_Buffer->EncoderEnded();
}

bool CommandEncoder::CheckOpen(const char* call)
{
    if (m_Open)
        return true;
    Fail(std::string(call) + " on an encoder that has ended");
    return false;
}

void CommandEncoder::Record(RecordedCommand command) { m_Buffer->Record(std::move(command)); }
void CommandEncoder::Fail(const std::string& description) { m_Buffer->Fail(description); }

RenderCommandEncoder::RenderCommandEncoder(CommandBuffer& buffer, const RenderPassDescriptor& descriptor) : CommandEncoder(buffer, EncoderKind::kRender)
{
    std::lock_guard<std::mutex> lock(buffer.m_Mutex);
    buffer.m_Passes.push_back(static_cast<const RenderPassAttachments&>(descriptor));
    buffer.m_Commands.push_back({m_Kind, "beginRenderPass", {int64_t(buffer.m_Passes.size() - 1)}, {}, {}});
}

void CommandEncoder::BindRun(int stage, int kind, Object* const* objects, uint32_t first, uint32_t count, const char* call)
{
    if (!CheckOpen(call))
        return;
    const DeviceProfile& profile = m_Buffer->m_Device->Profile();
    const uint64_t limit = kind == 1 ? profile.maxTextureArguments : profile.maxSamplerArguments;
    if (count == 0 || uint64_t(first) + count > limit)
    {
        Fail(std::string(call) + Describe(": range %lld+%lld is past the limit of %lld", first, count, limit));
        return;
    }
    auto& table = kind == 1 ? m_State.textures[stage] : m_State.samplers[stage];
    RecordedCommand command{m_Kind, call, {int64_t(first), int64_t(count)}, {}, {}};
    for (uint32_t i = 0; i < count; ++i)
    {
        table[first + i] = {Ref<Object>(objects[i]), 0};
        command.objects.push_back(Ref<Object>(objects[i]));
    }
    Record(std::move(command));
}

void RenderCommandEncoder::Bind(int stage, bool texture, Object* object, uint64_t offset, uint32_t index, uint32_t limit, const char* call)
{
    if (!CheckOpen(call))
        return;
    if (index >= limit)
    {
        Fail(std::string(call) + Describe(": index %lld is past the limit of %lld", index, limit));
        return;
    }
    auto& table = texture ? m_State.textures[stage] : m_State.buffers[stage];
    table[index] = {Ref<Object>(object), offset};
    Record({m_Kind, call, {int64_t(index), int64_t(offset)}, {Ref<Object>(object)}, {}});
}

void RenderCommandEncoder::setVertexBuffer(Buffer* buffer, uint64_t offset, uint32_t index)
{
    Bind(0, false, buffer, offset, index, m_Buffer->m_Device->Profile().maxBufferArguments, "setVertexBuffer");
}

void RenderCommandEncoder::setFragmentBuffer(Buffer* buffer, uint64_t offset, uint32_t index)
{
    Bind(1, false, buffer, offset, index, m_Buffer->m_Device->Profile().maxBufferArguments, "setFragmentBuffer");
}

void RenderCommandEncoder::BindOffset(int stage, uint64_t offset, uint32_t index, const char* call)
{
    auto found = m_State.buffers[stage].find(index);
    Bind(stage, false, found != m_State.buffers[stage].end() ? found->second.object.Get() : nullptr, offset, index,
         m_Buffer->m_Device->Profile().maxBufferArguments, call);
}

void RenderCommandEncoder::setVertexBufferOffset(uint64_t offset, uint32_t index) { BindOffset(0, offset, index, "setVertexBufferOffset"); }
void RenderCommandEncoder::setFragmentBufferOffset(uint64_t offset, uint32_t index) { BindOffset(1, offset, index, "setFragmentBufferOffset"); }

void RenderCommandEncoder::BindBufferRun(int stage, Buffer* const* buffers, const uint64_t* offsets, uint32_t first, uint32_t count, const char* call)
{
    if (!CheckOpen(call))
        return;
    const uint64_t limit = m_Buffer->m_Device->Profile().maxBufferArguments;
    if (count == 0 || uint64_t(first) + count > limit)
    {
        Fail(std::string(call) + Describe(": range %lld+%lld is past the limit of %lld", first, count, limit));
        return;
    }
    RecordedCommand command{m_Kind, call, {int64_t(first), int64_t(count)}, {}, {}};
    for (uint32_t i = 0; i < count; ++i)
    {
        m_State.buffers[stage][first + i] = {Ref<Object>(buffers[i]), offsets[i]};
        command.objects.push_back(Ref<Object>(buffers[i]));
        command.args.push_back(int64_t(offsets[i]));
    }
    Record(std::move(command));
}

void RenderCommandEncoder::setVertexBuffers(Buffer* const* buffers, const uint64_t* offsets, uint32_t first, uint32_t count)
{
    BindBufferRun(0, buffers, offsets, first, count, "setVertexBuffers");
}

void RenderCommandEncoder::setFragmentBuffers(Buffer* const* buffers, const uint64_t* offsets, uint32_t first, uint32_t count)
{
    BindBufferRun(1, buffers, offsets, first, count, "setFragmentBuffers");
}

void RenderCommandEncoder::setDepthBias(float bias, float slopeScale, float clamp)
{
    setValue("depthBias", int64_t(std::lround(bias * 1000.0f)));
    setValue("depthSlopeScale", int64_t(std::lround(slopeScale * 1000.0f)));
    setValue("depthBiasClamp", int64_t(std::lround(clamp * 1000.0f)));
}

void RenderCommandEncoder::setVertexTexture(Texture* texture, uint32_t index)
{
    Bind(0, true, texture, 0, index, m_Buffer->m_Device->Profile().maxTextureArguments, "setVertexTexture");
}

void RenderCommandEncoder::setFragmentTexture(Texture* texture, uint32_t index)
{
    Bind(1, true, texture, 0, index, m_Buffer->m_Device->Profile().maxTextureArguments, "setFragmentTexture");
}

void RenderCommandEncoder::setValue(const char* name, int64_t value)
{
    if (!CheckOpen(name))
        return;
    m_State.values[name] = value;
    Record({m_Kind, name, {value}, {}, {}});
}

void RenderCommandEncoder::setRenderPipelineState(RenderPipelineState* state)
{
    if (!CheckOpen("setRenderPipelineState"))
        return;
    m_State.pipelineState = Ref<Object>(state);
    Record({m_Kind, "setRenderPipelineState", {}, {Ref<Object>(state)}, {}});
}

void RenderCommandEncoder::setDepthStencilState(DepthStencilState* state)
{
    if (!CheckOpen("setDepthStencilState"))
        return;
    m_State.depthStencilState = Ref<Object>(state);
    Record({m_Kind, "setDepthStencilState", {}, {Ref<Object>(state)}, {}});
}

void RenderCommandEncoder::setViewport(double x, double y, double width, double height, double znear, double zfar)
{
    if (!CheckOpen("setViewport"))
        return;
    if (width < 0 || height < 0 || znear < 0 || znear > 1 || zfar < 0 || zfar > 1)
    {
        Fail("setViewport: the viewport is invalid");
        return;
    }
    const int64_t v[4] = {int64_t(x), int64_t(y), int64_t(width), int64_t(height)};
    m_State.values["viewport.x"] = v[0];
    m_State.values["viewport.y"] = v[1];
    m_State.values["viewport.width"] = v[2];
    m_State.values["viewport.height"] = v[3];
    Record({m_Kind, "setViewport", {v[0], v[1], v[2], v[3]}, {}, {}});
}

void RenderCommandEncoder::setScissorRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    if (!CheckOpen("setScissorRect"))
        return;
    m_State.values["scissor.x"] = x;
    m_State.values["scissor.y"] = y;
    m_State.values["scissor.width"] = width;
    m_State.values["scissor.height"] = height;
    Record({m_Kind, "setScissorRect", {x, y, width, height}, {}, {}});
}

void RenderCommandEncoder::setTessellationFactorScale(float scale) { setValue("tessellationFactorScale", int64_t(std::lround(scale * 1000.0f))); }

void RenderCommandEncoder::setTessellationFactorBuffer(Buffer* buffer, uint64_t offset, uint64_t instanceStride)
{
    if (!CheckOpen("setTessellationFactorBuffer"))
        return;
    if (buffer != nullptr && offset > buffer->length())
    {
        Fail("setTessellationFactorBuffer: the offset lies outside the buffer");
        return;
    }
    Record({m_Kind, "setTessellationFactorBuffer", {int64_t(offset), int64_t(instanceStride)}, {Ref<Object>(buffer)}, {}});
}

void RenderCommandEncoder::drawPatches(uint32_t controlPoints, uint32_t patchStart, uint32_t patchCount, Buffer* patchIndexBuffer, uint64_t patchIndexOffset,
                                       uint32_t instanceCount, uint32_t baseInstance)
{
    if (!CheckOpen("drawPatches"))
        return;
    if (controlPoints == 0 || controlPoints > 32 || patchIndexBuffer != nullptr)
    {
        Fail("drawPatches: 1 to 32 control points and no patch index buffer");
        return;
    }
    Record({m_Kind, "drawPatches", {controlPoints, patchStart, patchCount, int64_t(patchIndexOffset), instanceCount, baseInstance}, {}, m_State});
}

void RenderCommandEncoder::drawPrimitives(uint32_t primitive, uint32_t vertexStart, uint32_t vertexCount, uint32_t instanceCount)
{
    if (CheckOpen("drawPrimitives"))
        Record({m_Kind, "drawPrimitives", {primitive, vertexStart, vertexCount, instanceCount}, {}, m_State});
}

void RenderCommandEncoder::drawIndexedPrimitives(uint32_t primitive, uint32_t indexCount, uint32_t indexType, Buffer* indexBuffer, uint64_t indexOffset,
                                                 uint32_t instanceCount)
{
    if (!CheckOpen("drawIndexedPrimitives"))
        return;
    const uint64_t indexBytes = indexType == 1 ? 4 : 2;
    if (indexBuffer == nullptr || indexOffset + uint64_t(indexCount) * indexBytes > indexBuffer->length())
    {
        Fail("drawIndexedPrimitives: the indices lie outside the index buffer");
        return;
    }
    Record({m_Kind, "drawIndexedPrimitives", {primitive, indexCount, indexType, int64_t(indexOffset), instanceCount}, {Ref<Object>(indexBuffer)}, m_State});
}

void RenderCommandEncoder::drawPrimitivesIndirect(uint32_t primitive, Buffer* indirectBuffer, uint64_t indirectOffset)
{
    if (!CheckOpen("drawPrimitivesIndirect"))
        return;
    if (indirectBuffer == nullptr || indirectOffset + 16 > indirectBuffer->length())
    {
        Fail("drawPrimitivesIndirect: the arguments lie outside their buffer");
        return;
    }
    Record({m_Kind, "drawPrimitivesIndirect", {primitive, int64_t(indirectOffset)}, {Ref<Object>(indirectBuffer)}, m_State});
}

void RenderCommandEncoder::drawIndexedPrimitivesIndirect(uint32_t primitive, uint32_t indexType, Buffer* indexBuffer, uint64_t indexOffset,
                                                         Buffer* indirectBuffer, uint64_t indirectOffset)
{
    if (!CheckOpen("drawIndexedPrimitivesIndirect"))
        return;
    if (indexBuffer == nullptr || indirectBuffer == nullptr || indirectOffset + 20 > indirectBuffer->length())
    {
        Fail("drawIndexedPrimitivesIndirect: the arguments lie outside their buffer");
        return;
    }
    Record({m_Kind, "drawIndexedPrimitivesIndirect", {primitive, indexType, int64_t(indexOffset), int64_t(indirectOffset)}, {Ref<Object>(indexBuffer), Ref<Object>(indirectBuffer)}, m_State});
}

void RenderCommandEncoder::setColorStoreAction(uint32_t action, uint32_t index)
{
    if (!CheckOpen("setColorStoreAction"))
        return;
    if (index >= uint32_t(RenderPassDescriptor::kColorAttachments) || action > kStoreActionStoreAndMultisampleResolve)
    {
        Fail(Describe("setColorStoreAction: action %lld at index %lld is out of range", action, index));
        return;
    }
    Record({m_Kind, "setColorStoreAction", {action, index}, {}, {}});
}

void RenderCommandEncoder::setDepthStoreAction(uint32_t action)
{
    if (CheckOpen("setDepthStoreAction"))
        Record({m_Kind, "setDepthStoreAction", {action}, {}, {}});
}

void RenderCommandEncoder::setStencilStoreAction(uint32_t action)
{
    if (CheckOpen("setStencilStoreAction"))
        Record({m_Kind, "setStencilStoreAction", {action}, {}, {}});
}

void ComputeCommandEncoder::setBuffer(Buffer* buffer, uint64_t offset, uint32_t index)
{
    if (!CheckOpen("setBuffer"))
        return;
    if (index >= m_Buffer->m_Device->Profile().maxBufferArguments)
    {
        Fail(Describe("setBuffer: index %lld is past the limit of %lld", index, m_Buffer->m_Device->Profile().maxBufferArguments));
        return;
    }
    m_State.buffers[0][index] = {Ref<Object>(buffer), offset};
    Record({m_Kind, "setBuffer", {int64_t(index), int64_t(offset)}, {Ref<Object>(buffer)}, {}});
}

void ComputeCommandEncoder::setTexture(Texture* texture, uint32_t index)
{
    if (!CheckOpen("setTexture"))
        return;
    if (index >= m_Buffer->m_Device->Profile().maxTextureArguments)
    {
        Fail(Describe("setTexture: index %lld is past the limit of %lld", index, m_Buffer->m_Device->Profile().maxTextureArguments));
        return;
    }
    m_State.textures[0][index] = {Ref<Object>(texture), 0};
    Record({m_Kind, "setTexture", {int64_t(index)}, {Ref<Object>(texture)}, {}});
}

void ComputeCommandEncoder::setValue(const char* name, int64_t value)
{
    if (!CheckOpen(name))
        return;
    m_State.values[name] = value;
    Record({m_Kind, name, {value}, {}, {}});
}

void ComputeCommandEncoder::setComputePipelineState(ComputePipelineState* state)
{
    if (!CheckOpen("setComputePipelineState"))
        return;
    m_State.pipelineState = Ref<Object>(state);
    Record({m_Kind, "setComputePipelineState", {}, {Ref<Object>(state)}, {}});
}

void ComputeCommandEncoder::setStageInRegion(std::array<uint32_t, 3> origin, std::array<uint32_t, 3> size)
{
    if (CheckOpen("setStageInRegion"))
        Record({m_Kind, "setStageInRegion", {origin[0], origin[1], origin[2], size[0], size[1], size[2]}, {}, {}});
}

void ComputeCommandEncoder::dispatchThreadgroupsWithIndirectBuffer(Buffer* indirectBuffer, uint64_t indirectOffset, std::array<uint32_t, 3> threads)
{
    if (!CheckOpen("dispatchThreadgroupsWithIndirectBuffer"))
        return;
    const uint64_t perGroup = uint64_t(threads[0]) * threads[1] * threads[2];
    if (indirectBuffer == nullptr || indirectOffset + 12 > indirectBuffer->length() || perGroup == 0 || perGroup > m_Buffer->m_Device->maxThreadsPerThreadgroup())
    {
        Fail("dispatchThreadgroupsWithIndirectBuffer: the arguments lie outside their buffer or the threadgroup is too large");
        return;
    }
    Record({m_Kind, "dispatchThreadgroupsWithIndirectBuffer", {int64_t(indirectOffset), threads[0], threads[1], threads[2]}, {Ref<Object>(indirectBuffer)}, m_State});
}

void ComputeCommandEncoder::dispatchThreadgroups(std::array<uint32_t, 3> groups, std::array<uint32_t, 3> threads)
{
    if (!CheckOpen("dispatchThreadgroups"))
        return;
    const uint64_t perGroup = uint64_t(threads[0]) * threads[1] * threads[2];
    if (perGroup == 0 || perGroup > m_Buffer->m_Device->maxThreadsPerThreadgroup())
    {
        Fail(Describe("dispatchThreadgroups: %lld threads per threadgroup, the limit is %lld", int64_t(perGroup), m_Buffer->m_Device->maxThreadsPerThreadgroup()));
        return;
    }
    Record({m_Kind, "dispatchThreadgroups", {groups[0], groups[1], groups[2], threads[0], threads[1], threads[2]}, {}, m_State});
}

void BlitCommandEncoder::copyFromBuffer(Buffer* source, uint64_t sourceOffset, Buffer* destination, uint64_t destinationOffset, uint64_t size)
{
    if (!CheckOpen("copyFromBuffer"))
        return;
    if (source == nullptr || destination == nullptr || sourceOffset > source->length() || size > source->length() - sourceOffset ||
        destinationOffset > destination->length() || size > destination->length() - destinationOffset)
    {
        Fail("copyFromBuffer: the range lies outside a buffer");
        return;
    }
    Record({m_Kind, "copyFromBuffer", {int64_t(sourceOffset), int64_t(destinationOffset), int64_t(size)}, {Ref<Object>(source), Ref<Object>(destination)}, {}});
}

void BlitCommandEncoder::copyFromBufferToTexture(Buffer* source, uint64_t sourceOffset, uint64_t bytesPerRow, uint32_t width, uint32_t height,
                                                 Texture* destination, uint32_t slice, uint32_t level, uint32_t x, uint32_t y)
{
    if (!CheckOpen("copyFromBufferToTexture"))
        return;
    const uint64_t pixel = destination ? GetPixelFormatBlock(destination->pixelFormat()).bytes : 0;
    if (source == nullptr || destination == nullptr || destination->Image(level, slice) == nullptr || pixel == 0 ||
        GetPixelFormatBlock(destination->pixelFormat()).width != 1 || !RegionInside(x, y, width, height, destination->LevelWidth(level), destination->LevelHeight(level)) ||
        bytesPerRow < width * pixel || height == 0 || sourceOffset + bytesPerRow * (height - 1) + width * pixel > source->length())
    {
        Fail("copyFromBufferToTexture: the region lies outside a resource");
        return;
    }
    Record({m_Kind, "copyFromBufferToTexture", {int64_t(sourceOffset), int64_t(bytesPerRow), width, height, slice, level, x, y}, {Ref<Object>(source), Ref<Object>(destination)}, {}});
}

void BlitCommandEncoder::copyFromTextureToBuffer(Texture* source, uint32_t slice, uint32_t level, uint32_t x, uint32_t y, uint32_t width,
                                                 uint32_t height, Buffer* destination, uint64_t destinationOffset, uint64_t bytesPerRow)
{
    copyFromTextureToBuffer(source, slice, level, x, y, 0, width, height, 1, destination, destinationOffset, bytesPerRow, bytesPerRow * height);
}

void BlitCommandEncoder::copyFromTextureToBuffer(Texture* source, uint32_t slice, uint32_t level, uint32_t x, uint32_t y, uint32_t z, uint32_t width,
                                                 uint32_t height, uint32_t depth, Buffer* destination, uint64_t destinationOffset, uint64_t bytesPerRow,
                                                 uint64_t bytesPerImage)
{
    if (!CheckOpen("copyFromTextureToBuffer"))
        return;
    const uint64_t pixel = source ? GetPixelFormatBlock(source->pixelFormat()).bytes : 0;
    const bool volume = source != nullptr && source->textureType() == kTextureType3D;
    // A volume's planes stand in its one slice; other textures copy one plane of a slice.
    const bool planesInside = volume ? slice == 0 && uint64_t(z) + depth <= source->LevelDepth(level) : z == 0 && depth == 1;
    if (source == nullptr || destination == nullptr || source->Image(level, volume ? 0 : slice) == nullptr || pixel == 0 || !planesInside ||
        GetPixelFormatBlock(source->pixelFormat()).width != 1 || !RegionInside(x, y, width, height, source->LevelWidth(level), source->LevelHeight(level)) ||
        bytesPerRow < width * pixel || height == 0 || depth == 0 || (depth > 1 && bytesPerImage < bytesPerRow * height) ||
        destinationOffset + bytesPerImage * (depth - 1) + bytesPerRow * (height - 1) + width * pixel > destination->length())
    {
        Fail("copyFromTextureToBuffer: the region lies outside a resource");
        return;
    }
    Record({m_Kind,
            "copyFromTextureToBuffer",
            {slice, level, x, y, width, height, int64_t(destinationOffset), int64_t(bytesPerRow), z, depth, int64_t(bytesPerImage)},
            {Ref<Object>(source), Ref<Object>(destination)},
            {}});
}

void BlitCommandEncoder::copyFromTexture(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel, uint32_t sourceX, uint32_t sourceY, uint32_t width,
                                         uint32_t height, Texture* destination, uint32_t destinationSlice, uint32_t destinationLevel, uint32_t destinationX,
                                         uint32_t destinationY)
{
    if (!CheckOpen("copyFromTexture"))
        return;
    if (source == nullptr || destination == nullptr || source->Image(sourceLevel, sourceSlice) == nullptr ||
        destination->Image(destinationLevel, destinationSlice) == nullptr ||
        GetPixelFormatBlock(source->pixelFormat()).bytes != GetPixelFormatBlock(destination->pixelFormat()).bytes ||
        GetPixelFormatBlock(source->pixelFormat()).width != 1 || source->sampleCount() != destination->sampleCount() ||
        !RegionInside(sourceX, sourceY, width, height, source->LevelWidth(sourceLevel), source->LevelHeight(sourceLevel)) ||
        !RegionInside(destinationX, destinationY, width, height, destination->LevelWidth(destinationLevel), destination->LevelHeight(destinationLevel)))
    {
        Fail("copyFromTexture: the region lies outside a texture or the formats differ");
        return;
    }
    Record({m_Kind,
            "copyFromTexture",
            {sourceSlice, sourceLevel, sourceX, sourceY, width, height, destinationSlice, destinationLevel, destinationX, destinationY},
            {Ref<Object>(source), Ref<Object>(destination)},
            {}});
}

void BlitCommandEncoder::fillBuffer(Buffer* buffer, uint64_t offset, uint64_t length, uint8_t value)
{
    if (!CheckOpen("fillBuffer"))
        return;
    if (buffer == nullptr || offset > buffer->length() || length > buffer->length() - offset)
    {
        Fail("fillBuffer: the range lies outside the buffer");
        return;
    }
    Record({m_Kind, "fillBuffer", {int64_t(offset), int64_t(length), value}, {Ref<Object>(buffer)}, {}});
}

void BlitCommandEncoder::generateMipmapsForTexture(Texture* texture)
{
    if (!CheckOpen("generateMipmapsForTexture"))
        return;
    if (texture == nullptr || texture->sampleCount() != 1 || GetPixelFormatBlock(texture->pixelFormat()).width != 1)
    {
        Fail("generateMipmapsForTexture: the texture cannot have mipmaps made");
        return;
    }
    Record({m_Kind, "generateMipmapsForTexture", {}, {Ref<Object>(texture)}, {}});
}

// ---- Queues and buffers ----

CommandQueue::CommandQueue(Device& device) : m_Device(&device) {}
CommandQueue::~CommandQueue() = default;

CommandBuffer* CommandQueue::commandBuffer() { return new CommandBuffer(*this); }

CommandBuffer::CommandBuffer(CommandQueue& queue) : m_Queue(&queue), m_Device(&queue.GetDevice()) {}
CommandBuffer::~CommandBuffer() = default;

uint32_t CommandBuffer::status() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Status;
}

std::string CommandBuffer::error() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Error;
}

double CommandBuffer::GPUStartTime() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Start;
}

double CommandBuffer::GPUEndTime() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_End;
}

void CommandBuffer::enqueue()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Status != kStatusNotEnqueued)
            return;
        m_Status = kStatusEnqueued;
    }
    m_Device->Worker().Enqueue(this);
}

void CommandBuffer::commit()
{
    enqueue();
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Status != kStatusEnqueued)
        {
            if (m_ValidationError.empty())
                m_ValidationError = "commit on a command buffer that was committed already";
            return;
        }
        if (m_OpenEncoder && m_ValidationError.empty())
            m_ValidationError = "commit while an encoder is open";
        m_Status = kStatusCommitted;
    }
    m_Device->Worker().Committed();
}

void CommandBuffer::addScheduledHandler(CommandBufferHandler handler)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Scheduled.push_back(std::move(handler));
}

void CommandBuffer::addCompletedHandler(CommandBufferHandler handler)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_HandlersDone)
        {
            m_Completed.push_back(std::move(handler));
            return;
        }
    }
    handler(*this); // finished already: the handler runs at once
}

void CommandBuffer::waitUntilScheduled()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait(lock, [this] { return m_Status >= kStatusScheduled; });
}

void CommandBuffer::waitUntilCompleted()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait(lock, [this] { return m_HandlersDone; });
}

bool CommandBuffer::BeginEncoder(const char* call)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_ValidationError.empty())
    {
        if (m_Status >= kStatusCommitted)
            m_ValidationError = std::string(call) + " after commit";
        else if (m_OpenEncoder)
            m_ValidationError = std::string(call) + " while another encoder is open";
    }
    m_OpenEncoder = true;
    return m_ValidationError.empty();
}

RenderCommandEncoder* CommandBuffer::renderCommandEncoderWithDescriptor(const RenderPassDescriptor& descriptor)
{
    BeginEncoder("renderCommandEncoderWithDescriptor");
    for (int i = 0; i < RenderPassDescriptor::kColorAttachments; ++i)
    {
        const auto& color = descriptor.colorAttachments[i];
        if (color.texture && color.texture->Image(color.level, color.slice) == nullptr && color.texture->storageMode() != kStorageModeMemoryless)
            Fail(Describe("renderCommandEncoderWithDescriptor: colour attachment %lld names a level or slice the texture does not have", i));
    }
    return new RenderCommandEncoder(*this, descriptor);
}

ComputeCommandEncoder* CommandBuffer::computeCommandEncoder()
{
    BeginEncoder("computeCommandEncoder");
    return new ComputeCommandEncoder(*this);
}

BlitCommandEncoder* CommandBuffer::blitCommandEncoder()
{
    BeginEncoder("blitCommandEncoder");
    return new BlitCommandEncoder(*this);
}

std::vector<RecordedCommand> CommandBuffer::RecordedCommands() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Commands;
}

void CommandBuffer::Record(RecordedCommand command)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Once committed the worker reads the list: an encoder left open records nothing more.
    if (m_Status >= kStatusCommitted)
        return;
    m_Commands.push_back(std::move(command));
}

void CommandBuffer::Fail(const std::string& description)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_ValidationError.empty())
        m_ValidationError = description;
}

namespace
{
void ApplyLoad(const RenderPassAttachmentDescriptor& a, const std::vector<uint8_t>& clearPixel, bool canClear)
{
    Texture* t = a.texture.Get();
    if (t == nullptr)
        return;
    for (uint32_t sample = 0; sample < t->sampleCount(); ++sample)
    {
        uint8_t* image = t->Image(a.level, a.slice, sample);
        if (image == nullptr)
            continue;
        if (a.loadAction == kLoadActionClear)
        {
            if (canClear)
                FillPattern(image, t->ImageBytes(a.level), clearPixel.data(), clearPixel.size());
            else
                std::memset(image, 0, t->ImageBytes(a.level));
        }
        else if (a.loadAction == kLoadActionDontCare)
            FillMarker(image, t->ImageBytes(a.level));
    }
}

void Resolve(const RenderPassAttachmentDescriptor& a)
{
    Texture* source = a.texture.Get();
    Texture* target = a.resolveTexture.Get();
    if (source == nullptr || target == nullptr)
        return;
    uint8_t* out = target->Image(a.resolveLevel, a.resolveSlice);
    const size_t pixel = GetPixelFormatBlock(source->pixelFormat()).bytes;
    if (out == nullptr || pixel == 0 || target->ImageBytes(a.resolveLevel) != source->ImageBytes(a.level))
        return;
    std::vector<const uint8_t*> samples(source->sampleCount());
    for (uint32_t s = 0; s < source->sampleCount(); ++s)
        if ((samples[s] = source->Image(a.level, a.slice, s)) == nullptr)
            return;
    const size_t bytes = source->ImageBytes(a.level);
    std::vector<const uint8_t*> at(samples.size());
    for (size_t offset = 0; offset + pixel <= bytes; offset += pixel)
    {
        for (size_t s = 0; s < samples.size(); ++s)
            at[s] = samples[s] + offset;
        MeanPixels(source->pixelFormat(), at.data(), at.size(), out + offset, pixel);
    }
}

void ApplyStore(const RenderPassAttachmentDescriptor& a, uint32_t action)
{
    Texture* t = a.texture.Get();
    if (t == nullptr)
        return;
    if (action == kStoreActionMultisampleResolve || action == kStoreActionStoreAndMultisampleResolve)
        Resolve(a);
    if (action == kStoreActionDontCare || action == kStoreActionMultisampleResolve)
        for (uint32_t sample = 0; sample < t->sampleCount(); ++sample)
            if (uint8_t* image = t->Image(a.level, a.slice, sample))
                FillMarker(image, t->ImageBytes(a.level));
}

void GenerateMips(Texture& t)
{
    const uint32_t format = t.pixelFormat();
    const size_t pixel = GetPixelFormatBlock(format).bytes;
    for (uint32_t level = 1; level < t.mipmapLevelCount(); ++level)
    {
        const uint32_t sw = t.LevelWidth(level - 1), sh = t.LevelHeight(level - 1);
        const uint32_t dw = t.LevelWidth(level), dh = t.LevelHeight(level);
        const uint32_t slices = t.textureType() == kTextureType3D ? t.LevelDepth(level) : t.SliceCount();
        for (uint32_t slice = 0; slice < slices; ++slice)
        {
            const uint8_t* src = t.Image(level - 1, t.textureType() == kTextureType3D ? std::min(slice * 2, t.LevelDepth(level - 1) - 1) : slice);
            uint8_t* dst = t.Image(level, slice);
            if (src == nullptr || dst == nullptr)
                continue;
            for (uint32_t y = 0; y < dh; ++y)
                for (uint32_t x = 0; x < dw; ++x)
                {
                    const uint32_t x0 = std::min(2 * x, sw - 1), x1 = std::min(2 * x + 1, sw - 1);
                    const uint32_t y0 = std::min(2 * y, sh - 1), y1 = std::min(2 * y + 1, sh - 1);
                    const uint8_t* four[4] = {src + (size_t(y0) * sw + x0) * pixel, src + (size_t(y0) * sw + x1) * pixel,
                                              src + (size_t(y1) * sw + x0) * pixel, src + (size_t(y1) * sw + x1) * pixel};
                    MeanPixels(format, four, 4, dst + (size_t(y) * dw + x) * pixel, pixel);
                }
        }
    }
}

void CopyRows(const uint8_t* source, size_t sourcePitch, uint8_t* destination, size_t destinationPitch, size_t rowBytes, uint32_t rows)
{
    for (uint32_t row = 0; row < rows; ++row)
        std::memmove(destination + row * destinationPitch, source + row * sourcePitch, rowBytes);
}
} // namespace

void CommandBuffer::RunCommands()
{
    // Recording has ended (the buffer is committed): the lists no longer change.
    std::vector<uint32_t> colorStore(RenderPassDescriptor::kColorAttachments);
    uint32_t depthStore = 0, stencilStore = 0;
    const RenderPassAttachments* pass = nullptr;
    for (const RecordedCommand& c : m_Commands)
    {
        const auto& a = c.args;
        if (c.name == "beginRenderPass")
        {
            pass = &m_Passes[size_t(a[0])];
            for (int i = 0; i < RenderPassDescriptor::kColorAttachments; ++i)
            {
                const auto& color = pass->colorAttachments[i];
                colorStore[i] = color.storeAction;
                std::vector<uint8_t> pixel;
                const bool canClear = color.texture && EncodeClearColor(color.texture->pixelFormat(), color.clearColor, pixel);
                ApplyLoad(color, pixel, canClear);
            }
            depthStore = pass->depthAttachment.storeAction;
            stencilStore = pass->stencilAttachment.storeAction;
            const float depth = float(pass->depthAttachment.clearDepth);
            std::vector<uint8_t> depthPixel(4);
            std::memcpy(depthPixel.data(), &depth, 4);
            const bool combined = pass->depthAttachment.texture && pass->depthAttachment.texture->pixelFormat() == 260;
            if (combined)
                depthPixel = {depthPixel[0], depthPixel[1], depthPixel[2], depthPixel[3], uint8_t(pass->stencilAttachment.clearStencil), 0, 0, 0};
            ApplyLoad(pass->depthAttachment, depthPixel, pass->depthAttachment.texture && (pass->depthAttachment.texture->pixelFormat() == 252 || combined));
            if (!combined || pass->stencilAttachment.texture.Get() != pass->depthAttachment.texture.Get())
                ApplyLoad(pass->stencilAttachment, {uint8_t(pass->stencilAttachment.clearStencil)},
                          pass->stencilAttachment.texture && pass->stencilAttachment.texture->pixelFormat() == 253);
        }
        else if (c.name == "setColorStoreAction")
            colorStore[size_t(a[1])] = uint32_t(a[0]);
        else if (c.name == "setDepthStoreAction")
            depthStore = uint32_t(a[0]);
        else if (c.name == "setStencilStoreAction")
            stencilStore = uint32_t(a[0]);
        else if (c.name == "endRenderPass" && pass != nullptr)
        {
            for (int i = 0; i < RenderPassDescriptor::kColorAttachments; ++i)
                ApplyStore(pass->colorAttachments[i], colorStore[i]);
            ApplyStore(pass->depthAttachment, depthStore);
            if (pass->stencilAttachment.texture.Get() != pass->depthAttachment.texture.Get())
                ApplyStore(pass->stencilAttachment, stencilStore);
            pass = nullptr;
        }
        else if (c.name == "copyFromBuffer")
        {
            auto* source = static_cast<Buffer*>(c.objects[0].Get());
            auto* destination = static_cast<Buffer*>(c.objects[1].Get());
            std::memmove(destination->GpuBytes() + a[1], source->GpuBytes() + a[0], size_t(a[2]));
        }
        else if (c.name == "fillBuffer")
            std::memset(static_cast<Buffer*>(c.objects[0].Get())->GpuBytes() + a[0], int(a[2]), size_t(a[1]));
        else if (c.name == "copyFromBufferToTexture")
        {
            auto* source = static_cast<Buffer*>(c.objects[0].Get());
            auto* t = static_cast<Texture*>(c.objects[1].Get());
            const uint32_t level = uint32_t(a[5]);
            const size_t pixel = GetPixelFormatBlock(t->pixelFormat()).bytes;
            CopyRows(source->GpuBytes() + a[0], size_t(a[1]), t->Image(level, uint32_t(a[4])) + a[7] * t->RowBytes(level) + a[6] * pixel, t->RowBytes(level),
                     size_t(a[2]) * pixel, uint32_t(a[3]));
        }
        else if (c.name == "copyFromTextureToBuffer")
        {
            auto* t = static_cast<Texture*>(c.objects[0].Get());
            auto* destination = static_cast<Buffer*>(c.objects[1].Get());
            const uint32_t level = uint32_t(a[1]);
            const size_t pixel = GetPixelFormatBlock(t->pixelFormat()).bytes;
            const bool volume = t->textureType() == kTextureType3D;
            for (int64_t plane = 0; plane < a[9]; ++plane)
                CopyRows(t->Image(level, uint32_t(volume ? a[8] + plane : a[0])) + a[3] * t->RowBytes(level) + a[2] * pixel, t->RowBytes(level),
                         destination->GpuBytes() + a[6] + plane * a[10], size_t(a[7]), size_t(a[4]) * pixel, uint32_t(a[5]));
        }
        else if (c.name == "copyFromTexture")
        {
            auto* s = static_cast<Texture*>(c.objects[0].Get());
            auto* d = static_cast<Texture*>(c.objects[1].Get());
            const size_t pixel = GetPixelFormatBlock(s->pixelFormat()).bytes;
            const uint32_t sl = uint32_t(a[1]), dl = uint32_t(a[7]);
            for (uint32_t sample = 0; sample < s->sampleCount(); ++sample)
                CopyRows(s->Image(sl, uint32_t(a[0]), sample) + a[3] * s->RowBytes(sl) + a[2] * pixel, s->RowBytes(sl),
                         d->Image(dl, uint32_t(a[6]), sample) + a[9] * d->RowBytes(dl) + a[8] * pixel, d->RowBytes(dl), size_t(a[4]) * pixel, uint32_t(a[5]));
        }
        else if (c.name == "generateMipmapsForTexture")
            GenerateMips(*static_cast<Texture*>(c.objects[0].Get()));
    }
}

void CommandBuffer::Execute(const std::string& injectedFailure)
{
    std::vector<CommandBufferHandler> scheduled;
    std::string failure;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Status = kStatusScheduled;
        m_Start = m_Device->Now();
        scheduled.swap(m_Scheduled);
        failure = !m_ValidationError.empty() ? m_ValidationError : injectedFailure;
    }
    m_Changed.notify_all();
    for (auto& handler : scheduled)
        handler(*this);
    if (failure.empty())
        RunCommands();
    std::vector<Ref<Drawable>> presents;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        presents.swap(m_Presents);
    }
    // A failed buffer shows nothing; its drawables go back to their layers.
    if (failure.empty())
        for (const Ref<Drawable>& drawable : presents)
            drawable->layer().Presented(*drawable);
    std::vector<MetalLayer*> layers;
    for (const Ref<Drawable>& drawable : presents)
        layers.push_back(&drawable->layer());
    presents.clear();
    for (MetalLayer* layer : layers)
        layer->DrawablesReleased();
    Finish(failure);
}

void CommandBuffer::presentDrawable(Drawable* drawable)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (drawable == nullptr || m_Status >= kStatusCommitted)
        return;
    m_Presents.emplace_back(drawable);
}

// ---- Layer ----

void MetalLayer::setDevice(Device* device)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Device = Ref<Device>(device);
    for (Ref<Drawable>& d : m_Drawables)
        d.Reset();
}

void MetalLayer::setPixelFormat(uint32_t format)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (format != m_PixelFormat)
        for (Ref<Drawable>& d : m_Drawables)
            d.Reset();
    m_PixelFormat = format;
}

void MetalLayer::setDrawableSize(uint32_t width, uint32_t height)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (width != m_Width || height != m_Height)
        for (Ref<Drawable>& d : m_Drawables)
            d.Reset();
    m_Width = width;
    m_Height = height;
}

Ref<Drawable>* MetalLayer::FreeSlot()
{
    // Free: only the layer holds it (a replaced one lives on with its holders).
    for (Ref<Drawable>& slot : m_Drawables)
        if (!slot || slot->RetainCount() == 1)
            return &slot;
    return nullptr;
}

Drawable* MetalLayer::nextDrawable()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (!m_Device || m_Width == 0 || m_Height == 0)
        return nullptr;
    Ref<Drawable>* slot = FreeSlot();
    if (slot == nullptr)
    {
        // The drawables come back as the GPU's thread finishes presenting them.
        const auto found = [&] { return (slot = FreeSlot()) != nullptr; };
        if (!m_AllowsTimeout)
            m_Released.wait(lock, found);
        else if (!m_Released.wait_for(lock, m_Timeout, found))
            return nullptr;
    }
    if (!*slot)
    {
        TextureDescriptor d;
        d.pixelFormat = m_PixelFormat;
        d.width = m_Width;
        d.height = m_Height;
        d.usage = m_FramebufferOnly ? 4u : 5u;
        d.storageMode = kStorageModePrivate;
        Ref<Texture> texture = Ref<Texture>::Adopt(m_Device->newTextureWithDescriptor(d));
        if (!texture)
            return nullptr;
        *slot = Ref<Drawable>::Adopt(new Drawable(*this, texture, 0));
    }
    Drawable* drawable = new Drawable(*this, Ref<Texture>((*slot)->texture()), m_NextID++);
    // The slot is in use while the handed-out drawable lives: it holds the slot.
    *slot = Ref<Drawable>::Adopt(drawable);
    drawable->Retain();
    return drawable;
}

void MetalLayer::setAllowsNextDrawableTimeout(bool allows)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_AllowsTimeout = allows;
}

void MetalLayer::SetNextDrawableTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Timeout = timeout;
}

void MetalLayer::DrawablesReleased()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
    }
    m_Released.notify_all();
}

void MetalLayer::SetPresentedHandler(std::function<void(Drawable&)> handler)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_OnPresented = std::move(handler);
}

uint64_t MetalLayer::PresentedCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Presented;
}

void MetalLayer::Presented(Drawable& drawable)
{
    std::function<void(Drawable&)> handler;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_Presented;
        handler = m_OnPresented;
    }
    if (handler)
        handler(drawable);
}

void CommandBuffer::Finish(const std::string& error)
{
    std::vector<CommandBufferHandler> completed;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_End = m_Device->Now();
        m_Status = error.empty() ? kStatusCompleted : kStatusError;
        m_Error = error;
        completed.swap(m_Completed);
    }
    for (auto& handler : completed)
        handler(*this);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_HandlersDone = true;
        // Handlers added while these ran are run now, by the adder.
    }
    m_Changed.notify_all();
}

// ---- Worker ----

CommandWorker::CommandWorker()
{
    m_Thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "MetalWorker");
        Run();
    });
}

CommandWorker::~CommandWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
        m_Held = false;
    }
    m_Wake.notify_all();
    m_Thread.join();
    // Buffers enqueued but never committed never run.
    for (auto& [queue, buffers] : m_Queues)
        for (CommandBuffer* buffer : buffers)
            buffer->Release();
}

void CommandWorker::Hold()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Held = true;
}

void CommandWorker::Release()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Held = false;
    }
    m_Wake.notify_all();
}

void CommandWorker::FailNextBuffer(const std::string& description)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_FailNext = description;
}

size_t CommandWorker::BuffersRun() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Run;
}

void CommandWorker::KeepRunBuffers(bool keep)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Keep = keep;
    if (!keep)
        m_Kept.clear();
}

std::vector<Ref<CommandBuffer>> CommandWorker::RunBuffers() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Kept;
}

void CommandWorker::Enqueue(CommandBuffer* buffer)
{
    buffer->Retain();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Queues[&buffer->commandQueue()].push_back(buffer);
}

void CommandWorker::Committed()
{
    // Taken so the wake cannot fall between the worker's look at the queues and its wait.
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
    }
    m_Wake.notify_all();
}

void CommandWorker::Drain()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Idle.wait(lock, [this] {
        if (m_Busy)
            return false;
        for (auto& [queue, buffers] : m_Queues)
            if (!buffers.empty() && buffers.front()->status() == kStatusCommitted)
                return false;
        return true;
    });
}

void CommandWorker::Run()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        CommandBuffer* next = nullptr;
        if (!m_Held)
            for (auto& [queue, buffers] : m_Queues)
                if (!buffers.empty() && buffers.front()->status() == kStatusCommitted)
                {
                    next = buffers.front();
                    buffers.pop_front();
                    break;
                }
        if (next == nullptr)
        {
            m_Idle.notify_all();
            if (m_Stop)
                return;
            m_Wake.wait(lock);
            continue;
        }
        std::string failure = std::exchange(m_FailNext, std::string());
        m_Busy = true;
        lock.unlock();
        next->Execute(failure);
        lock.lock();
        if (m_Keep)
            m_Kept.push_back(Ref<CommandBuffer>(next));
        lock.unlock();
        next->Release();
        lock.lock();
        m_Busy = false;
        ++m_Run;
    }
}
} // namespace host::metal
