// The loaded compute shader: the running device's variant, its kernels and their bindings, the
// constant-buffer block, and the fill from a property sheet before each dispatch.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderPropertyLookup.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/Base/TextureQueries.h"
#include "Runtime/Shaders/ShaderLab/ComputeShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Utilities/Word.h"

namespace
{
bool IsOpenGLFamily(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
}

// Bytes a parameter takes in its buffer (64-bit: the shape comes from the file).
int64_t ParameterSize(const ComputeShaderParam& p)
{
    if (p.rowCount > 1)
        return int64_t(p.colCount) * 16 * std::max<int64_t>(1, p.arraySize);
    if (p.arraySize >= 1)
        return int64_t(p.arraySize) * 16;
    return int64_t(p.colCount) * 4;
}

int32_t PropertyTypeOf(const ComputeShaderParam& p)
{
    if (p.colCount == 1)
        return kShaderPropFloat;
    return p.rowCount == 1 ? kShaderPropVector : kShaderPropMatrix;
}

// Truncation towards zero, saturated (NaN gives 0) so no value is undefined.
int32_t TruncateToInt(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}
uint32_t TruncateToUInt(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967295.0f)
        return UINT32_MAX;
    return uint32_t(value);
}

// The device's shape of a loose uniform.
ComputeUniformInfo UniformInfo(const ValueParameter& p)
{
    ComputeUniformInfo info;
    info.kind = p.type == kGpuValueFloat || p.type == kGpuValueHalf ? 0 : p.type == kGpuValueUInt ? 2
                                                                                                  : 1;
    info.location = p.index;
    info.arraySize = std::max(1, p.arraySize);
    info.components = p.IsMatrix() ? p.rowCount : p.columnCount;
    info.columns = p.IsMatrix() ? p.columnCount : 1;
    return info;
}

template <class Map>
void Forget(Map& map, FastPropertyName name)
{
    map.erase(name.index);
}

const ComputeShaderResource* FindResource(const dynamic_array<ComputeShaderResource>& list, int32_t nameId)
{
    for (const ComputeShaderResource& r : list)
        if (r.name.index == nameId)
            return &r;
    return nullptr;
}

// The device's view of a kernel before it resolves the program.
ComputeProgramInfo ToProgramInfo(const ComputeShaderKernel& kernel)
{
    ComputeProgramInfo info;
    for (const ComputeShaderResource& cb : kernel.cbs)
        info.constantBuffers.push_back({cb.name.index, cb.bindPoint, 0});
    for (const ComputeShaderResource& t : kernel.textures)
    {
        ComputeTextureEntry entry;
        entry.nameId = t.name.index;
        entry.secondId = t.generatedName.index;
        entry.unit = t.bindPoint;
        info.textures.push_back(entry);
        info.textureBindings.push_back({t.samplerBindPoint, t.bindPoint});
    }
    for (const ComputeShaderResource& b : kernel.inBuffers)
        info.buffers.push_back({b.name.index, 0, b.bindPoint, 0, b.deviceWords[0], b.deviceWords[1]});
    for (const ComputeShaderResource& u : kernel.outBuffers)
        info.images.push_back({u.name.index, 0, u.bindPoint, 0, u.deviceWords[0], u.deviceWords[1]});
    std::copy(kernel.threadGroupSize.values, kernel.threadGroupSize.values + 3, info.workGroupSize);
    return info;
}

// Back into the kernel's lists, keeping what the device does not report (expected dimensions).
void FromProgramInfo(const ComputeProgramInfo& info, ComputeShaderKernel& kernel)
{
    const dynamic_array<ComputeShaderResource> old = kernel.textures;
    kernel.cbs.clear();
    for (const ComputeConstantBufferEntry& cb : info.constantBuffers)
    {
        ComputeShaderResource& r = kernel.cbs.emplace_back();
        r.name = FastPropertyName(cb.nameId);
        r.bindPoint = cb.binding;
    }
    kernel.textures.clear();
    for (size_t i = 0; i < info.textures.size(); ++i)
    {
        const ComputeTextureEntry& t = info.textures[i];
        ComputeShaderResource& r = kernel.textures.emplace_back();
        r.name = FastPropertyName(t.nameId);
        r.generatedName = FastPropertyName(t.secondId);
        r.bindPoint = t.unit;
        r.samplerBindPoint = i < info.textureBindings.size() ? info.textureBindings[i].sampler : -1;
        const ComputeShaderResource* before = FindResource(old, t.nameId);
        r.texDimension = before != nullptr ? before->texDimension : -1;
    }
    auto copyBuffers = [](const std::vector<ComputeResourceEntry>& from, dynamic_array<ComputeShaderResource>& to) {
        const dynamic_array<ComputeShaderResource> previous = to;
        to.clear();
        for (const ComputeResourceEntry& e : from)
        {
            ComputeShaderResource& r = to.emplace_back();
            r.name = FastPropertyName(e.nameId);
            r.bindPoint = e.binding;
            r.deviceWords[0] = e.counterBinding;
            r.deviceWords[1] = e.counterOffset;
            const ComputeShaderResource* before = FindResource(previous, e.nameId);
            r.texDimension = before != nullptr ? before->texDimension : -1;
        }
    };
    copyBuffers(info.buffers, kernel.inBuffers);
    copyBuffers(info.images, kernel.outBuffers);
    if (kernel.threadGroupSize.count == 0 && (info.workGroupSize[0] | info.workGroupSize[1] | info.workGroupSize[2]) != 0)
    {
        kernel.threadGroupSize.count = 3;
        std::copy(info.workGroupSize, info.workGroupSize + 3, kernel.threadGroupSize.values);
    }
}

ConstantBuffer ToDescription(const ComputeShaderCB& cb)
{
    ConstantBuffer d;
    d.nameId = cb.name.index;
    d.size = cb.byteSize;
    for (const ComputeShaderParam& p : cb.params)
    {
        ValueParameter& v = d.values.emplace_back();
        v.nameId = p.name.index;
        v.index = p.offset;
        v.arraySize = p.arraySize;
        v.type = p.type;
        v.rowCount = uint8_t(std::clamp(p.rowCount, 0, 255));
        v.columnCount = uint8_t(std::clamp(p.colCount, 0, 255));
        v.flags = p.rowCount > 1 ? kValueParamMatrix : 0;
    }
    return d;
}

ComputeShaderCB FromDescription(const ConstantBuffer& d)
{
    ComputeShaderCB cb;
    cb.name = FastPropertyName(d.nameId);
    cb.byteSize = d.size;
    for (const ValueParameter& v : d.values)
    {
        ComputeShaderParam& p = cb.params.emplace_back();
        p.name = FastPropertyName(v.nameId);
        p.type = v.type;
        p.offset = v.index;
        p.arraySize = v.arraySize;
        p.rowCount = v.rowCount;
        p.colCount = v.columnCount;
    }
    return cb;
}

int32_t Capped(size_t count, int32_t maximum, const char* what, const char* shader, const char* kernel)
{
    if (count <= size_t(maximum))
        return int32_t(count);
    ErrorString(Format("There are more %s (%d) than the maximum supported (%d) in ComputeShader '%s' kernel '%s'.", what, int(count), maximum, shader,
                       kernel)
                    .c_str());
    return maximum;
}

void AddResource(std::map<int32_t, ComputeDefaultValue>& map, FastPropertyName name, int32_t type)
{
    map.emplace(name.index, ComputeDefaultValue{type, 1});
}
} // namespace

ComputeShader::~ComputeShader() { ReleaseKernels(); }

void ComputeShader::CleanupBeforeDestroy()
{
    ReleaseKernels();
    Super::CleanupBeforeDestroy();
}

void ComputeShader::ReleaseKernels()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    for (ComputeShaderKernelState& state : m_KernelStates)
        if (state.program != nullptr && device != nullptr)
            device->DestroyComputeProgram(&state.program);
    if (device != nullptr && m_ConstantBufferCount > 0)
        device->DestroyComputeConstantBuffers(m_ConstantBufferCount, m_ConstantBufferHandles);
    m_KernelStates.clear();
    m_KernelResources.clear();
    m_DefaultValues.clear();
    m_ConstantBlock.clear();
    m_ConstantBufferCount = 0;
    m_DirtyMask = 0;
    std::fill(std::begin(m_ConstantBufferHandles), std::end(m_ConstantBufferHandles), 0u);
}

ComputeShaderVariant& ComputeShader::GetCompatibleVariant(int32_t renderer, int32_t level)
{
    bool mayFallBack = false;
    if (renderer == kComputeRendererRunning)
    {
        GfxDevice* device = GetUncheckedGfxDevice();
        renderer = device != nullptr ? device->GetRenderer() : kGfxRendererNull;
        if (IsOpenGLFamily(renderer))
        {
            level = GetGraphicsCaps().gles.featureLevel;
            mayFallBack = true;
        }
    }
    if (IsOpenGLFamily(renderer))
    {
        for (ComputeShaderVariant& v : m_Variants)
            if (v.targetRenderer == renderer && v.targetLevel == level)
                return v;
        if (mayFallBack)
        {
            const bool es = level >= 1 && level <= 4;
            const int32_t low = es ? 1 : 5, high = es ? 4 : 12;
            ComputeShaderVariant* best = nullptr;
            for (ComputeShaderVariant& v : m_Variants)
                if (v.targetRenderer == renderer && v.targetLevel >= low && v.targetLevel <= high && v.targetLevel < level &&
                    (best == nullptr || v.targetLevel > best->targetLevel))
                    best = &v;
            if (best != nullptr)
                return *best;
        }
    }
    else
        for (ComputeShaderVariant& v : m_Variants)
            if (v.targetRenderer == renderer)
                return v;
    ComputeShaderVariant& empty = m_Variants.emplace_back();
    empty.targetRenderer = renderer;
    empty.targetLevel = level;
    return empty;
}

ComputeShaderVariant* ComputeShader::CurrentVariant()
{
    if (m_CurrentVariant < 0 || size_t(m_CurrentVariant) >= m_Variants.size())
    {
        const ComputeShaderVariant* found = &GetCompatibleVariant(kComputeRendererRunning, 0);
        m_CurrentVariant = int32_t(found - m_Variants.begin());
    }
    return &m_Variants[size_t(m_CurrentVariant)];
}

void ComputeShader::CapConstantBuffers(ComputeShaderVariant& variant)
{
    if (variant.constantBuffers.size() > size_t(kMaxComputeConstantBuffers))
    {
        ErrorString(Format("There are more constant buffers (%d) than the maximum supported (%d) in ComputeShader '%s'.", int(variant.constantBuffers.size()),
                           int(kMaxComputeConstantBuffers), GetName())
                        .c_str());
        variant.constantBuffers.erase(variant.constantBuffers.begin() + kMaxComputeConstantBuffers, variant.constantBuffers.end());
    }
    // A value past its buffer's size would be written past the block.
    for (ComputeShaderCB& cb : variant.constantBuffers)
    {
        cb.byteSize = std::max(cb.byteSize, 0);
        for (size_t i = cb.params.size(); i-- > 0;)
        {
            const ComputeShaderParam& p = cb.params[i];
            const int64_t size = ParameterSize(p);
            if (p.offset >= 0 && size >= 0 && int64_t(p.offset) + size <= int64_t(cb.byteSize))
                continue;
            ErrorString(Format("Parameter '%s' (offset %d, %lld bytes) lies outside constant buffer '%s' (%d bytes) in ComputeShader '%s'.", p.name.GetName(),
                               p.offset, (long long)size, cb.name.GetName(), cb.byteSize, GetName())
                            .c_str());
            cb.params.erase(cb.params.begin() + ptrdiff_t(i));
        }
    }
}

void ComputeShader::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    ReleaseKernels();
    m_CurrentVariant = -1;
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    ComputeShaderVariant& variant = *CurrentVariant();
    if (IsOpenGLFamily(device.GetRenderer()))
        variant.constantBuffers.clear(); // that back end passes parameters as uniforms

    m_KernelStates.resize(variant.kernels.size());
    m_KernelResources.resize(variant.kernels.size());
    std::vector<ConstantBuffer> descriptions;
    for (const ComputeShaderCB& cb : variant.constantBuffers)
        descriptions.push_back(ToDescription(cb));
    const size_t storedBuffers = descriptions.size();
    for (size_t k = 0; k < variant.kernels.size(); ++k)
    {
        ComputeShaderKernel& kernel = variant.kernels[k];
        ComputeShaderKernelState& state = m_KernelStates[k];
        state.program = device.CreateComputeProgram(kernel.code.data(), uint32_t(kernel.code.size()));
        if (state.program == nullptr)
            continue;
        ComputeProgramInfo info = ToProgramInfo(kernel);
        GfxComputeResolveRequest request{&info, &descriptions, &state.uniforms, variant.resourcesResolved};
        device.ResolveComputeProgramResources(state.program, &request);
        FromProgramInfo(info, kernel);
    }
    // Buffers the device found while resolving join the stored ones.
    for (size_t i = storedBuffers; i < descriptions.size(); ++i)
        variant.constantBuffers.push_back(FromDescription(descriptions[i]));
    CapConstantBuffers(variant);

    for (size_t k = 0; k < variant.kernels.size(); ++k)
        FillKernelState(variant, variant.kernels[k], m_KernelStates[k], m_KernelResources[k]);

    m_ConstantBufferCount = int32_t(variant.constantBuffers.size());
    uint32_t total = 0;
    for (int32_t i = 0; i < m_ConstantBufferCount; ++i)
    {
        m_ConstantBufferOffsets[i] = total;
        m_ConstantBufferSizes[i] = uint32_t(variant.constantBuffers[size_t(i)].byteSize);
        total += m_ConstantBufferSizes[i];
    }
    m_DirtyMask = m_ConstantBufferCount > 0 ? uint32_t((uint64_t(1) << m_ConstantBufferCount) - 1) : 0;
    m_ConstantBlock.resize_initialized(total, 0);
    if (m_ConstantBufferCount > 0)
        device.CreateComputeConstantBuffers(m_ConstantBufferCount, m_ConstantBufferSizes, m_ConstantBufferHandles);

    for (const ComputeShaderCB& cb : variant.constantBuffers)
        for (const ComputeShaderParam& p : cb.params)
            m_DefaultValues.emplace(p.name.index, ComputeDefaultValue{PropertyTypeOf(p), std::max(1, p.arraySize)});
}

void ComputeShader::FillKernelState(const ComputeShaderVariant& variant, const ComputeShaderKernel& kernel, ComputeShaderKernelState& state,
                                    std::map<int32_t, ComputeDefaultValue>& resources)
{
    const char* shaderName = GetName();
    const char* kernelName = kernel.name.GetName();
    std::fill(std::begin(state.cbBindPoints), std::end(state.cbBindPoints), -1);
    const int32_t cbCount = Capped(kernel.cbs.size(), kMaxComputeConstantBuffers, "constant buffers", shaderName, kernelName);
    for (int32_t i = 0; i < cbCount; ++i)
        for (size_t b = 0; b < variant.constantBuffers.size(); ++b)
            if (variant.constantBuffers[b].name == kernel.cbs[size_t(i)].name)
            {
                state.cbBindPoints[b] = kernel.cbs[size_t(i)].bindPoint;
                break;
            }

    state.textureCount = Capped(kernel.textures.size(), kMaxComputeTextures, "textures", shaderName, kernelName);
    for (int32_t i = 0; i < state.textureCount; ++i)
    {
        const ComputeShaderResource& t = kernel.textures[size_t(i)];
        state.textureBindPoints[i] = t.bindPoint;
        state.textureSamplerBindPoints[i] = t.samplerBindPoint;
        state.textureIds[i] = 0;
        state.textureDimensions[i] = kTexDim2D;
        AddResource(resources, t.name, kShaderPropTexture);
    }
    state.builtinSamplerCount = Capped(kernel.builtinSamplers.size(), kMaxComputeBuiltinSamplers, "texture samplers", shaderName, kernelName);
    for (int32_t i = 0; i < state.builtinSamplerCount; ++i)
    {
        state.builtinSamplers[i] = kernel.builtinSamplers[size_t(i)].sampler;
        state.builtinSamplerBindPoints[i] = kernel.builtinSamplers[size_t(i)].bindPoint;
    }
    state.inBufferCount = Capped(kernel.inBuffers.size(), kMaxComputeInBuffers, "buffers", shaderName, kernelName);
    for (int32_t i = 0; i < state.inBufferCount; ++i)
    {
        const ComputeShaderResource& b = kernel.inBuffers[size_t(i)];
        state.inBufferBindPoints[i] = b.bindPoint;
        state.inBufferWords[i][0] = b.deviceWords[0];
        state.inBufferWords[i][1] = b.deviceWords[1];
        state.inBufferHandles[i] = 0;
        AddResource(resources, b.name, kShaderPropBuffer);
    }
    state.uavCount = Capped(kernel.outBuffers.size(), kMaxComputeUAVs, "uavs", shaderName, kernelName);
    for (int32_t i = 0; i < state.uavCount; ++i)
    {
        const ComputeShaderResource& u = kernel.outBuffers[size_t(i)];
        state.uavBindPoints[i] = uint32_t(u.bindPoint) & ~kComputeUAVTextureBit;
        state.uavWords[i][0] = u.deviceWords[0];
        state.uavWords[i][1] = u.deviceWords[1];
        state.uavBufferHandles[i] = 0;
        state.uavTextureIds[i] = 0;
        state.uavDimensions[i] = kTexDim2D;
        state.uavMips[i] = 0;
        AddResource(resources, u.name, kShaderPropBuffer);
    }
}

int32_t ComputeShader::FindKernel(FastPropertyName name)
{
    const ComputeShaderVariant& variant = *CurrentVariant();
    for (size_t k = 0; k < variant.kernels.size(); ++k)
        if (variant.kernels[k].name == name)
            return int32_t(k);
    ErrorStringObject(Format("Kernel '%s' not found", name.GetName()).c_str(), GetInstanceID());
    return -1;
}

bool ComputeShader::SetValueParam(FastPropertyName name, uint32_t byteCount, const void* data, uint32_t flags)
{
    if ((flags & 1) == 0)
        Forget(m_DefaultValues, name);
    ComputeShaderVariant& variant = *CurrentVariant();
    const int32_t buffers = std::min<int32_t>(m_ConstantBufferCount, int32_t(variant.constantBuffers.size()));
    for (int32_t b = 0; b < buffers; ++b)
        for (const ComputeShaderParam& p : variant.constantBuffers[size_t(b)].params)
        {
            if (p.name != name)
                continue;
            alignas(16) uint8_t converted[4];
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            if (flags != 0 && byteCount >= 4 && (p.type == 1 || p.type == 4 || p.type == 5))
            {
                float value;
                std::memcpy(&value, data, 4);
                if (p.type == 5)
                {
                    const uint32_t u = TruncateToUInt(value);
                    std::memcpy(converted, &u, 4);
                }
                else
                {
                    const int32_t i = TruncateToInt(value);
                    std::memcpy(converted, &i, 4);
                }
                bytes = converted;
                byteCount = 4;
            }
            const uint32_t length = uint32_t(std::min<int64_t>(ParameterSize(p), byteCount));
            uint8_t* target = m_ConstantBlock.data() + m_ConstantBufferOffsets[b] + p.offset;
            const uint32_t bit = 1u << b;
            if ((m_DirtyMask & bit) != 0 || std::memcmp(target, bytes, length) != 0)
            {
                std::memcpy(target, bytes, length);
                m_DirtyMask |= bit;
            }
            return true;
        }
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device != nullptr)
        for (ComputeShaderKernelState& state : m_KernelStates)
            for (const ValueParameter& uniform : state.uniforms)
                if (uniform.nameId == name.index && state.program != nullptr)
                    device->SetComputeUniform(state.program, UniformInfo(uniform), byteCount, data);
    return true;
}

bool ComputeShader::SetTextureParam(int32_t kernel, FastPropertyName name, TextureID texture, int32_t dimension, int32_t mipLevel, uint32_t flags,
                                    bool lacksRandomWrite)
{
    if (kernel < 0 || kernel >= GetKernelCount())
        return false;
    if ((flags & 1) == 0)
        Forget(m_KernelResources[size_t(kernel)], name);
    if (texture.m_ID != 0)
    {
        Texture* found = FindTextureByID(texture);
        ITextureQueries* queries = gTextureQueries.Get();
        if (found != nullptr && queries != nullptr && queries->HasNothingToSample(*found))
            return true;
    }
    ComputeShaderKernelState& state = m_KernelStates[size_t(kernel)];
    const ComputeShaderKernel& source = CurrentVariant()->kernels[size_t(kernel)];
    for (int32_t i = 0; i < state.textureCount; ++i)
        if (source.textures[size_t(i)].name == name)
        {
            state.textureIds[i] = texture.m_ID;
            state.textureDimensions[i] = dimension;
        }
    for (int32_t i = 0; i < state.uavCount; ++i)
    {
        if (source.outBuffers[size_t(i)].name != name)
            continue;
        if (lacksRandomWrite)
        {
            ErrorString(Format("Attempting to bind Texture ID %d as UAV, the texture wasn't created with the UAV usage flag set!", int(texture.m_ID)).c_str());
            return false;
        }
        state.uavTextureIds[i] = texture.m_ID;
        state.uavDimensions[i] = dimension;
        state.uavMips[i] = uint8_t(std::clamp(mipLevel, 0, 255));
        state.uavBindPoints[i] |= kComputeUAVTextureBit;
        break;
    }
    return true;
}

bool ComputeShader::SetBufferParam(int32_t kernel, FastPropertyName name, uint32_t buffer, uint32_t flags)
{
    if (kernel < 0 || kernel >= GetKernelCount())
    {
        ErrorStringObject(Format("Kernel index (%i) out of range", int(kernel)).c_str(), GetInstanceID());
        return false;
    }
    if ((flags & 1) == 0)
        Forget(m_KernelResources[size_t(kernel)], name);
    ComputeShaderKernelState& state = m_KernelStates[size_t(kernel)];
    const ComputeShaderKernel& source = CurrentVariant()->kernels[size_t(kernel)];
    for (int32_t i = 0; i < state.inBufferCount; ++i)
        if (source.inBuffers[size_t(i)].name == name)
        {
            state.inBufferHandles[i] = buffer;
            break;
        }
    for (int32_t i = 0; i < state.uavCount; ++i)
        if (source.outBuffers[size_t(i)].name == name)
        {
            state.uavBufferHandles[i] = buffer;
            state.uavBindPoints[i] &= ~kComputeUAVTextureBit;
            break;
        }
    return true;
}

void ComputeShader::FillFromSheet(int32_t kernel, const ShaderPropertySheet* sheet)
{
    GfxDevice& device = GetGfxDevice();
    const BuiltinValueView builtins = MakeBuiltinValueView(device.GetBuiltinParamValues());
    alignas(16) float spread[4 * 64];
    // Copied: the fill below must not remove names while they are walked.
    const std::vector<std::pair<int32_t, ComputeDefaultValue>> entries(m_DefaultValues.begin(), m_DefaultValues.end());
    for (const auto& [id, entry] : entries)
    {
        const FastPropertyName name(id);
        int32_t type = entry.type;
        PropertyValueLookup found{};
        if (type == kShaderPropMatrix)
            found = LookupMatrixValue(sheet, nullptr, &builtins, id);
        else
        {
            found = type == kShaderPropFloat ? LookupFloatValue(sheet, nullptr, &builtins, id) : LookupVectorValue(sheet, nullptr, &builtins, id);
            if (found.source == kPropertySourceNotFound && type == kShaderPropVector)
            {
                found = LookupMatrixValue(sheet, nullptr, &builtins, id);
                type = kShaderPropMatrix;
            }
        }
        if (found.source != kPropertySourceLocal && found.source != kPropertySourceBuiltin)
            continue;
        const int32_t count = std::min(entry.count, std::max(1, found.count));
        if (type == kShaderPropVector)
            SetValueParam(name, uint32_t(count) * 16, found.data, 1);
        else if (type == kShaderPropMatrix)
            SetValueParam(name, uint32_t(count) * 64, found.data, 1);
        else if (count == 1)
            SetValueParam(name, 4, found.data, 1);
        else
        {
            const int32_t n = std::min(count, 64);
            std::fill(std::begin(spread), std::end(spread), 0.0f);
            for (int32_t i = 0; i < n; ++i)
                spread[i * 4] = static_cast<const float*>(found.data)[i];
            SetValueParam(name, uint32_t(n) * 16, spread, 1);
        }
    }
    const std::vector<std::pair<int32_t, ComputeDefaultValue>> resources(m_KernelResources[size_t(kernel)].begin(), m_KernelResources[size_t(kernel)].end());
    for (const auto& [id, entry] : resources)
    {
        if (entry.type == kShaderPropBuffer)
        {
            const BufferValueLookup buffer = LookupBufferValue(sheet, nullptr, id);
            if (buffer.source == kPropertySourceLocal)
                SetBufferParam(kernel, FastPropertyName(id), buffer.handle, 1);
        }
        else
        {
            const TextureValueLookup texture = LookupTextureValue(sheet, nullptr, &builtins, id, kTexDimAny, false);
            if (texture.source == kPropertySourceLocal || texture.source == kPropertySourceBuiltin)
                SetTextureParam(kernel, FastPropertyName(id), TextureID{int32_t(texture.textureID)}, texture.dimension, 0, 1, false);
        }
    }
}

bool ComputeShader::PrepareKernel(int32_t kernel, const ShaderStateContext* context)
{
    if (!GetGraphicsCaps().SupportsComputeShaders())
    {
        ErrorString("Platform does not support compute shaders");
        return false;
    }
    if (kernel < 0 || kernel >= GetKernelCount())
    {
        ErrorString(Format("Kernel index (%i) out of range", int(kernel)).c_str());
        return false;
    }
    ComputeShaderKernelState& state = m_KernelStates[size_t(kernel)];
    if (state.program == nullptr)
    {
        ErrorString(Format("Kernel at index (%i) is invalid", int(kernel)).c_str());
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    device.SetComputeProgram(state.program);
    if (context == nullptr)
        context = ShaderStateContext::GetGlobal();
    FillFromSheet(kernel, context != nullptr ? &context->properties : nullptr);
    if (!ValidateKernel(kernel))
        return false;
    device.UpdateComputeConstantBuffers(m_ConstantBufferCount, m_ConstantBufferHandles, m_DirtyMask, m_ConstantBlock.data(), m_ConstantBufferSizes,
                                        m_ConstantBufferOffsets, state.cbBindPoints);

    // What the kernel binds, as the device takes it.
    m_Bindings.textures.clear();
    m_Bindings.buffers.clear();
    m_Bindings.targets.clear();
    for (int32_t i = 0; i < state.textureCount; ++i)
    {
        uint32_t samplerKey = 0;
        for (int32_t s = 0; s < state.builtinSamplerCount; ++s)
            if (state.builtinSamplerBindPoints[s] == state.textureSamplerBindPoints[i])
                samplerKey = state.builtinSamplers[s];
        m_Bindings.textures.push_back({TextureID{state.textureIds[i]}, state.textureBindPoints[i] & 0xFFFF, state.textureDimensions[i], samplerKey});
    }
    const auto counter = [](const int32_t words[2]) { return words[0] >= 0 && words[1] >= 0 ? int64_t(uint64_t(uint32_t(words[1])) << 32 | uint32_t(words[0])) : int64_t(-1); };
    for (int32_t i = 0; i < state.inBufferCount; ++i)
        m_Bindings.buffers.push_back({state.inBufferHandles[i], uint32_t(state.inBufferBindPoints[i]), counter(state.inBufferWords[i])});
    for (int32_t i = 0; i < state.uavCount; ++i)
    {
        const bool isTexture = (state.uavBindPoints[i] & kComputeUAVTextureBit) != 0;
        m_Bindings.targets.push_back({isTexture ? uint32_t(state.uavTextureIds[i]) : state.uavBufferHandles[i], state.uavBindPoints[i], state.uavMips[i],
                                      isTexture ? int64_t(-1) : counter(state.uavWords[i])});
    }
    device.UpdateComputeResources(&m_Bindings);
    return true;
}

bool ComputeShader::ValidateKernel(int32_t kernel)
{
    const ComputeShaderKernelState& state = m_KernelStates[size_t(kernel)];
    const ComputeShaderKernel& source = CurrentVariant()->kernels[size_t(kernel)];
    const char* shaderName = GetName();
    const auto notSet = [&](const ComputeShaderResource& r) {
        LogMessageOnce(Format("Compute shader (%s): Property (%s) at kernel index (%i) is not set", shaderName, r.name.GetName(), int(kernel)).c_str(),
                       kLogModeError, GetInstanceID());
        return false;
    };
    const auto mismatch = [&](const char* what, const ComputeShaderResource& r, int32_t got) {
        LogMessageOnce(Format("Compute shader (%s): Property (%s) at kernel index (%i) has mismatching %s dimension (expected %d, got %d)", shaderName,
                              r.name.GetName(), int(kernel), what, int(r.texDimension), int(got))
                           .c_str(),
                       kLogModeError, 0);
        return false;
    };
    for (int32_t i = 0; i < state.textureCount; ++i)
    {
        const ComputeShaderResource& r = source.textures[size_t(i)];
        if (state.textureIds[i] == 0)
            return notSet(r);
        if (r.texDimension != -1 && r.texDimension != state.textureDimensions[i])
            return mismatch("texture", r, state.textureDimensions[i]);
    }
    for (int32_t i = 0; i < state.inBufferCount; ++i)
        if (state.inBufferHandles[i] == 0)
            return notSet(source.inBuffers[size_t(i)]);
    for (int32_t i = 0; i < state.uavCount; ++i)
    {
        const ComputeShaderResource& r = source.outBuffers[size_t(i)];
        if ((state.uavBindPoints[i] & kComputeUAVTextureBit) != 0)
        {
            if (state.uavTextureIds[i] == 0)
                return notSet(r);
            if (r.texDimension != -1 && r.texDimension != state.uavDimensions[i])
                return mismatch("output texture", r, state.uavDimensions[i]);
        }
        else if (state.uavBufferHandles[i] == 0 && std::strstr(r.name.GetName(), "_counterBuf") == nullptr)
            return notSet(r);
    }
    return true;
}

void ComputeShader::ClearDispatchedDirtyBits(int32_t kernel)
{
    const ComputeShaderKernelState& state = m_KernelStates[size_t(kernel)];
    for (int32_t b = 0; b < m_ConstantBufferCount; ++b)
        if (state.cbBindPoints[b] >= 0)
            m_DirtyMask &= ~(1u << b);
}

bool ComputeShader::DispatchKernel(int32_t kernel, int32_t x, int32_t y, int32_t z, const ShaderStateContext* context)
{
    if (!PrepareKernel(kernel, context))
        return false;
    if (x <= 0 || y <= 0 || z <= 0)
    {
        ErrorString("Thread group size must be above zero");
        return false;
    }
    GetGfxDevice().DispatchComputeProgram(m_KernelStates[size_t(kernel)].program, x, y, z);
    ClearDispatchedDirtyBits(kernel);
    return true;
}

bool ComputeShader::DispatchKernelIndirect(int32_t kernel, uint32_t arguments, uint32_t byteOffset, const ShaderStateContext* context)
{
    if (!PrepareKernel(kernel, context))
        return false;
    GetGfxDevice().DispatchComputeProgramIndirect(m_KernelStates[size_t(kernel)].program, arguments, byteOffset);
    ClearDispatchedDirtyBits(kernel);
    return true;
}
