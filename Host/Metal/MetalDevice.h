#pragma once
// The host's GPU: a device made from a profile that tests set (name, feature sets, sample
// counts, heaps, limits, OS version), buffers and heaps in CPU memory, and textures with
// storage for every level, slice and sample. Command queues are in MetalCommands.h.
#include <array>
#include <cstdint>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include "Host/Metal/MetalObjects.h"

namespace host::metal
{
class CommandQueue;
class Heap;
class CommandWorker;

// Resource options: the CPU cache mode in the low bits, the storage mode from bit 4.
enum : uint64_t
{
    kResourceCPUCacheModeWriteCombined = 1,
    kResourceStorageModeShared = 0 << 4,
    kResourceStorageModeManaged = 1 << 4,
    kResourceStorageModePrivate = 2 << 4,
    kResourceStorageModeMemoryless = 3 << 4,
};
enum StorageMode : uint32_t
{
    kStorageModeShared = 0,
    kStorageModeManaged = 1,
    kStorageModePrivate = 2,
    kStorageModeMemoryless = 3,
};

struct DeviceProfile
{
    std::string name = "Apple A9 GPU";
    // supportsFeatureSet: answers. iOS family 1 v3 is 5, family 2 v1 is 1, family 3 v1 is 4,
    // family 3 v2 is 7.
    std::set<int32_t> featureSets{1, 4, 5, 7};
    std::set<int32_t> sampleCounts{1, 2, 4};
    bool heaps = true;
    uint32_t maxThreadsPerThreadgroup = 512;
    // Buffer, texture and sampler argument indices below these are valid.
    uint32_t maxBufferArguments = 31, maxTextureArguments = 31, maxSamplerArguments = 16;
    uint64_t maxBufferLength = uint64_t(256) << 20;
    int32_t osMajor = 12, osMinor = 0, osPatch = 0;
    uint64_t physicalMemoryMB = 2048;
    // "Protocol.selector" entries the system lacks (protocol queries answer no for them).
    std::set<std::string> missingProtocolMethods;
    // "Class.property" entries the system lacks.
    std::set<std::string> missingProperties;
};

class Buffer : public Object
{
public:
    Buffer(uint64_t length, uint64_t options, Heap* heap);
    ~Buffer() override;
    uint64_t length() const { return m_Bytes.size(); }
    StorageMode storageMode() const { return StorageMode((m_Options >> 4) & 0xF); }
    uint32_t cpuCacheMode() const { return uint32_t(m_Options & 0xF); }
    // Null for private storage: the CPU cannot see it.
    void* contents() { return storageMode() == kStorageModePrivate ? nullptr : m_Bytes.data(); }
    Heap* heap() const { return m_Heap; }
    void makeAliasable() { m_Aliasable = true; }
    bool isAliasable() const { return m_Aliasable; }
    // What the GPU side reads and writes, whatever the storage.
    uint8_t* GpuBytes() { return m_Bytes.data(); }

private:
    std::vector<uint8_t> m_Bytes;
    uint64_t m_Options;
    Heap* m_Heap; // strong when set
    bool m_Aliasable = false;
};

struct HeapDescriptor : Object
{
    uint32_t storageMode = kStorageModePrivate;
    uint64_t size = 0;
};

class Heap : public Object
{
public:
    Heap(uint64_t size, uint32_t storageMode) : m_Size(size), m_StorageMode(storageMode) {}
    uint64_t size() const { return m_Size; }
    uint32_t storageMode() const { return m_StorageMode; }
    uint64_t usedSize() const;
    // Null when the heap has no room left. The caller owns the reference.
    Buffer* newBufferWithLength(uint64_t length, uint64_t options);
    // Returns the previous state (1 keep, 2 non-volatile, 3 volatile, 4 empty).
    uint32_t setPurgeableState(uint32_t state);
    void BufferGone(uint64_t length);

private:
    uint64_t m_Size;
    uint32_t m_StorageMode;
    uint64_t m_Used = 0;
    uint32_t m_Purgeable = 2;
    mutable std::mutex m_Mutex;
};

class Fence : public Object
{
};

enum TextureType : uint32_t
{
    kTextureType1D = 0,
    kTextureType2D = 2,
    kTextureType2DArray = 3,
    kTextureType2DMultisample = 4,
    kTextureTypeCube = 5,
    kTextureTypeCubeArray = 6,
    kTextureType3D = 7,
};

struct TextureDescriptor : Object
{
    uint32_t textureType = kTextureType2D;
    uint32_t pixelFormat = 80;
    uint32_t width = 1, height = 1, depth = 1;
    uint32_t mipmapLevelCount = 1;
    uint32_t sampleCount = 1;
    uint32_t arrayLength = 1;
    uint32_t storageMode = kStorageModePrivate;
    uint32_t usage = 1;
};

// Bytes of one block and the block's width and height (1 x 1 for uncompressed formats); a
// format the host does not know has 0 bytes.
struct PixelFormatBlock
{
    uint32_t bytes, width, height;
};
PixelFormatBlock GetPixelFormatBlock(uint32_t pixelFormat);

// One level's images are slices (array elements x faces x depth), each with its samples.
struct TextureStorage
{
    std::vector<uint8_t> bytes;
    std::vector<size_t> levelOffsets;
    uint32_t pixelFormat = 0, width = 0, height = 0, depth = 0, levels = 0, slices = 0, samples = 1;
    size_t RowBytes(uint32_t level) const;
    size_t ImageBytes(uint32_t level) const; // one slice, one sample
    uint32_t LevelWidth(uint32_t level) const { return std::max(1u, width >> level); }
    uint32_t LevelHeight(uint32_t level) const { return std::max(1u, height >> level); }
    uint32_t LevelDepth(uint32_t level) const { return std::max(1u, depth >> level); }
    // Null outside the storage.
    uint8_t* Image(uint32_t level, uint32_t slice, uint32_t sample);
};

class Texture : public Object
{
public:
    Texture(const TextureDescriptor& descriptor, uint32_t slices);
    // A view over another texture's storage.
    Texture(Texture& parent, uint32_t pixelFormat, uint32_t textureType, uint32_t firstLevel, uint32_t levelCount, uint32_t firstSlice,
            uint32_t sliceCount);
    uint32_t textureType() const { return m_Type; }
    uint32_t pixelFormat() const { return m_PixelFormat; }
    uint32_t width() const { return m_Storage->LevelWidth(m_FirstLevel); }
    uint32_t height() const { return m_Storage->LevelHeight(m_FirstLevel); }
    uint32_t depth() const { return m_Storage->LevelDepth(m_FirstLevel); }
    uint32_t mipmapLevelCount() const { return m_LevelCount; }
    uint32_t arrayLength() const { return m_ArrayLength; }
    uint32_t sampleCount() const { return m_Storage->samples; }
    uint32_t storageMode() const { return m_StorageMode; }
    uint32_t usage() const { return m_Usage; }
    // Only rendered into, as a framebuffer-only layer's drawables are.
    bool isFramebufferOnly() const { return m_Usage == 4; }
    Texture* parentTexture() const { return m_Parent.Get(); }
    // Null when the texture type or format cannot be viewed so.
    Texture* newTextureViewWithPixelFormat(uint32_t pixelFormat, uint32_t textureType, uint32_t firstLevel, uint32_t levelCount, uint32_t firstSlice,
                                           uint32_t sliceCount);
    uint32_t SliceCount() const { return m_SliceCount; }
    // The view's level and slice mapped into the shared storage; null outside it.
    uint8_t* Image(uint32_t level, uint32_t slice, uint32_t sample = 0);
    size_t ImageBytes(uint32_t level) const { return m_Storage->ImageBytes(m_FirstLevel + level); }
    size_t RowBytes(uint32_t level) const { return m_Storage->RowBytes(m_FirstLevel + level); }
    uint32_t LevelWidth(uint32_t level) const { return m_Storage->LevelWidth(m_FirstLevel + level); }
    uint32_t LevelHeight(uint32_t level) const { return m_Storage->LevelHeight(m_FirstLevel + level); }
    uint32_t LevelDepth(uint32_t level) const { return m_Storage->LevelDepth(m_FirstLevel + level); }
    // CPU access for shared textures, as replaceRegion and getBytes do.
    bool replaceRegion(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow);
    bool getBytes(void* bytes, size_t bytesPerRow, uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t level, uint32_t slice);

private:
    // The image of a region the CPU may touch, or null.
    uint8_t* CpuRegion(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t level, uint32_t slice, size_t bytesPerRow);
    std::shared_ptr<TextureStorage> m_Storage;
    Ref<Texture> m_Parent;
    uint32_t m_Type, m_PixelFormat, m_StorageMode, m_Usage = 1;
    uint32_t m_FirstLevel = 0, m_LevelCount, m_FirstSlice = 0, m_SliceCount, m_ArrayLength;
};

// The framework's compare functions and stencil operations, in its own numbering.
enum CompareFunction : uint32_t
{
    kCompareFunctionNever = 0,
    kCompareFunctionLess = 1,
    kCompareFunctionEqual = 2,
    kCompareFunctionLessEqual = 3,
    kCompareFunctionGreater = 4,
    kCompareFunctionNotEqual = 5,
    kCompareFunctionGreaterEqual = 6,
    kCompareFunctionAlways = 7,
};
enum StencilOperation : uint32_t
{
    kStencilOperationKeep = 0,
    kStencilOperationZero = 1,
    kStencilOperationReplace = 2,
    kStencilOperationIncrementClamp = 3,
    kStencilOperationDecrementClamp = 4,
    kStencilOperationInvert = 5,
    kStencilOperationIncrementWrap = 6,
    kStencilOperationDecrementWrap = 7,
};

struct StencilDescriptor : Object
{
    uint32_t stencilCompareFunction = kCompareFunctionAlways;
    uint32_t stencilFailureOperation = kStencilOperationKeep;
    uint32_t depthFailureOperation = kStencilOperationKeep;
    uint32_t depthStencilPassOperation = kStencilOperationKeep;
    uint32_t readMask = 0xFFFFFFFFu, writeMask = 0xFFFFFFFFu;
};

struct DepthStencilDescriptor : Object
{
    uint32_t depthCompareFunction = kCompareFunctionAlways;
    bool depthWriteEnabled = false;
    Ref<StencilDescriptor> frontFaceStencil, backFaceStencil; // null: no stencil test on that face
};

// Immutable: what the descriptor held when the state was made.
class DepthStencilState : public Object
{
public:
    struct Face
    {
        bool enabled = false;
        uint32_t compare = kCompareFunctionAlways, fail = kStencilOperationKeep, depthFail = kStencilOperationKeep, pass = kStencilOperationKeep;
        uint32_t readMask = 0xFFFFFFFFu, writeMask = 0xFFFFFFFFu;
    };
    explicit DepthStencilState(const DepthStencilDescriptor& descriptor);
    uint32_t depthCompareFunction() const { return m_DepthCompare; }
    bool isDepthWriteEnabled() const { return m_DepthWrite; }
    const Face& frontFace() const { return m_Front; }
    const Face& backFace() const { return m_Back; }

private:
    uint32_t m_DepthCompare;
    bool m_DepthWrite;
    Face m_Front, m_Back;
};

struct SamplerDescriptor : Object
{
    uint32_t minFilter = 0, magFilter = 0, mipFilter = 0; // 0 nearest / not mipmapped, 1 linear or nearest, 2 linear
    uint32_t maxAnisotropy = 1;
    uint32_t sAddressMode = 0, tAddressMode = 0, rAddressMode = 0; // 0 clamp to edge, 2 repeat, 3 mirror repeat
};

class SamplerState : public Object
{
public:
    explicit SamplerState(const SamplerDescriptor& d) : m_Descriptor(d.minFilter, d.magFilter, d.mipFilter, d.maxAnisotropy, d.sAddressMode, d.tAddressMode, d.rAddressMode)
    {
        setLabel(d.label());
    }
    struct Settings
    {
        Settings(uint32_t mn, uint32_t mg, uint32_t mp, uint32_t an, uint32_t s, uint32_t t, uint32_t r)
            : minFilter(mn), magFilter(mg), mipFilter(mp), maxAnisotropy(an), sAddressMode(s), tAddressMode(t), rAddressMode(r)
        {
        }
        uint32_t minFilter, magFilter, mipFilter, maxAnisotropy, sAddressMode, tAddressMode, rAddressMode;
    };
    const Settings& settings() const { return m_Descriptor; }

private:
    Settings m_Descriptor;
};

// A vertex function's input as reflection reports it: the index in [[attribute(n)]] and the
// MTLDataType of its declared type.
struct VertexAttribute
{
    std::string name;
    uint32_t attributeIndex = 0, attributeType = 0;
    bool isPatchData = false, isPatchControlPointData = false;
};

// One member of a buffer argument's struct, at its offset under the language's layout rules.
struct StructMember
{
    std::string name;
    uint32_t offset = 0, dataType = 0; // MTLDataType
    uint32_t arrayLength = 0;          // 0: not an array
};

// A [[buffer(n)]], [[texture(n)]] or [[sampler(n)]] parameter of a function.
struct FunctionArgument
{
    enum : uint32_t
    {
        kBuffer = 0,
        kTexture = 2,
        kSampler = 3
    };
    std::string name;
    uint32_t type = kBuffer, index = 0;
    // Buffers: the struct the parameter points to, its size rounded to its alignment, its members.
    std::string structName;
    uint32_t bufferDataSize = 0;
    std::vector<StructMember> members;
    // Textures: MTLTextureType and the MTLDataType of the element (float 3, half 16, int 29, uint 33).
    uint32_t textureType = 0, textureDataType = 0;
};

// What the source says of one function besides its name and kind.
struct FunctionInfo
{
    uint32_t stage = 0;     // 1 vertex, 2 fragment, 3 kernel
    uint32_t patchType = 0; // 1 triangle, 2 quad; 0 none
    int32_t patchControlPointCount = 0;
    std::vector<VertexAttribute> attributes;
    std::vector<FunctionArgument> arguments;
};

// A function of a library, by the name its source declares it with.
class Function : public Object
{
public:
    Function(std::string name, uint32_t stage) : m_Name(std::move(name)) { m_Info.stage = stage; }
    Function(std::string name, FunctionInfo info) : m_Name(std::move(name)), m_Info(std::move(info)) {}
    const std::string& name() const { return m_Name; }
    // 1 vertex, 2 fragment, 3 kernel.
    uint32_t functionType() const { return m_Info.stage; }
    uint32_t patchType() const { return m_Info.patchType; }
    int32_t patchControlPointCount() const { return m_Info.patchType != 0 ? m_Info.patchControlPointCount : -1; }
    // A plain vertex function's inputs; empty for a patch function.
    std::vector<VertexAttribute> vertexAttributes() const;
    // A patch function's control-point and per-patch inputs.
    std::vector<VertexAttribute> stageInputAttributes() const;
    // Its buffer, texture and sampler parameters in the order declared.
    const std::vector<FunctionArgument>& arguments() const { return m_Info.arguments; }

private:
    std::string m_Name;
    FunctionInfo m_Info;
};

struct CompileOptions : Object
{
    bool fastMathEnabled = true;
    void setFastMathEnabled(bool enabled) { fastMathEnabled = enabled; }
};

// Shader source is not compiled: a library knows the vertex, fragment and kernel functions its
// text declares, a vertex function's [[attribute(n)]] inputs with their types and its patch
// declaration, and each function's buffer, texture and sampler parameters, which is what
// pipeline creation and reflection read.
class Library : public Object
{
public:
    Library(std::map<std::string, FunctionInfo> functions, std::string source, bool fastMath)
        : m_Functions(std::move(functions)), m_Source(std::move(source)), m_FastMath(fastMath)
    {
    }
    // Null for a name the source does not declare.
    Function* newFunctionWithName(const std::string& name) const;
    const std::string& Source() const { return m_Source; }
    bool FastMathEnabled() const { return m_FastMath; }

private:
    std::map<std::string, FunctionInfo> m_Functions;
    std::string m_Source;
    bool m_FastMath;
};

struct VertexLayoutTables
{
    struct Attribute
    {
        uint32_t format = 0, offset = 0, bufferIndex = 0;
    };
    struct Layout
    {
        uint32_t stride = 0, stepFunction = 1, stepRate = 1;
    };
    std::array<Attribute, 31> attributes{};
    std::array<Layout, 31> layouts{};
};
struct VertexDescriptor : Object, VertexLayoutTables
{
    static VertexDescriptor* vertexDescriptor() { return new VertexDescriptor(); }
};

struct RenderPipelineColorAttachmentDescriptor
{
    uint32_t pixelFormat = 0;
    bool blendingEnabled = false;
    uint32_t rgbBlendOperation = 0, alphaBlendOperation = 0;
    uint32_t sourceRGBBlendFactor = 1, sourceAlphaBlendFactor = 1, destinationRGBBlendFactor = 0, destinationAlphaBlendFactor = 0;
    uint32_t writeMask = 15;
};

// The values of a pipeline descriptor, which the state keeps.
struct RenderPipelineSettings
{
    std::array<RenderPipelineColorAttachmentDescriptor, 8> colorAttachments{};
    uint32_t depthAttachmentPixelFormat = 0, stencilAttachmentPixelFormat = 0;
    uint32_t sampleCount = 1;
    bool alphaToCoverageEnabled = false;
    uint32_t tessellationPartitionMode = 0, maxTessellationFactor = 16, tessellationFactorFormat = 0, tessellationControlPointIndexType = 0;
    uint32_t tessellationFactorStepFunction = 0, tessellationOutputWindingOrder = 0;
    bool tessellationFactorScaleEnabled = false;
    std::string pipelineLabel;
};
struct RenderPipelineDescriptor : Object, RenderPipelineSettings
{
    Ref<Function> vertexFunction, fragmentFunction;
    Ref<VertexDescriptor> vertexDescriptor;
};

class RenderPipelineState : public Object
{
public:
    explicit RenderPipelineState(const RenderPipelineDescriptor& d);
    uint32_t colorPixelFormat(uint32_t index) const { return index < 8 ? m_Descriptor.colorAttachments[index].pixelFormat : 0; }
    uint32_t sampleCount() const { return m_Descriptor.sampleCount; }
    const std::string& vertexFunctionName() const { return m_Vertex; }
    const std::string& fragmentFunctionName() const { return m_Fragment; }
    // The descriptor it was made from, functions and vertex layout included.
    const RenderPipelineSettings& Descriptor() const { return m_Descriptor; }
    const VertexLayoutTables& VertexLayout() const { return m_VertexLayout; }
    bool HasVertexLayout() const { return m_HasVertexLayout; }

private:
    RenderPipelineSettings m_Descriptor;
    VertexLayoutTables m_VertexLayout;
    bool m_HasVertexLayout;
    std::string m_Vertex, m_Fragment;
};

// MTLStepFunction values a stage input steps by, and MTLIndexType.
enum : uint32_t
{
    kStepFunctionConstant = 0,
    kStepFunctionPerVertex = 1,
    kStepFunctionThreadPositionInGridX = 5,
    kStepFunctionThreadPositionInGridXIndexed = 7,
    kIndexTypeUInt16 = 0,
    kIndexTypeUInt32 = 1,
};

// How a kernel reads its stage input: attributes and buffer layouts as for vertices, and the
// index buffer that a thread position indexes through (indexType 0 UInt16, 1 UInt32).
struct StageInputSettings : VertexLayoutTables
{
    uint32_t indexType = 0, indexBufferIndex = 0;
};
struct StageInputOutputDescriptor : Object, StageInputSettings
{
    static StageInputOutputDescriptor* stageInputOutputDescriptor() { return new StageInputOutputDescriptor(); }
};

struct ComputePipelineDescriptor : Object
{
    Ref<Function> computeFunction;
    Ref<StageInputOutputDescriptor> stageInputDescriptor; // null: no stage input
};

// A kernel function made ready to dispatch; the device's thread limit is its limit.
class ComputePipelineState : public Object
{
public:
    ComputePipelineState(Function& function, uint32_t maxThreads) : m_Function(&function), m_MaxThreads(maxThreads) {}
    ComputePipelineState(const ComputePipelineDescriptor& descriptor, uint32_t maxThreads);
    Function* function() const { return m_Function.Get(); }
    uint32_t maxTotalThreadsPerThreadgroup() const { return m_MaxThreads; }
    // The stage input it was made with, when its descriptor had one.
    bool HasStageInput() const { return m_HasStageInput; }
    const StageInputSettings& StageInput() const { return m_StageInput; }

private:
    Ref<Function> m_Function;
    uint32_t m_MaxThreads;
    bool m_HasStageInput = false;
    StageInputSettings m_StageInput;
};

class Device : public Object
{
public:
    explicit Device(DeviceProfile profile);
    ~Device() override;
    // A device for the profile; the profile also decides what the protocol queries and the
    // descriptor classes answer.
    static Ref<Device> Create(const DeviceProfile& profile);

    const std::string& name() const { return m_Profile.name; }
    const DeviceProfile& Profile() const { return m_Profile; }
    bool supportsFeatureSet(int32_t featureSet) const { return m_Profile.featureSets.count(featureSet) != 0; }
    bool supportsTextureSampleCount(int32_t count) const { return m_Profile.sampleCounts.count(count) != 0; }
    uint32_t maxThreadsPerThreadgroup() const { return m_Profile.maxThreadsPerThreadgroup; }

    // The `new...` calls return a reference the caller owns (adopt it), or null.
    Buffer* newBufferWithLength(uint64_t length, uint64_t options);
    Heap* newHeapWithDescriptor(const HeapDescriptor& descriptor);
    // Size and alignment a heap needs for one buffer of that length.
    std::pair<uint64_t, uint64_t> heapBufferSizeAndAlignWithLength(uint64_t length, uint64_t options) const;
    Texture* newTextureWithDescriptor(const TextureDescriptor& descriptor);
    DepthStencilState* newDepthStencilStateWithDescriptor(const DepthStencilDescriptor& descriptor);
    SamplerState* newSamplerStateWithDescriptor(const SamplerDescriptor& descriptor);
    // Null with the error's description and failure reason (when asked for).
    Library* newLibraryWithSource(const std::string& source, std::string* error);
    Library* newLibraryWithSource(const std::string& source, const CompileOptions& options, std::string* error);
    RenderPipelineState* newRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor& descriptor, std::string* description, std::string* reason);
    // Null, with the error's two texts, when the function is not a kernel.
    ComputePipelineState* newComputePipelineStateWithFunction(Function* function, std::string* description, std::string* reason);
    // The same from a descriptor, which also gives the label and the stage input; no reflection.
    ComputePipelineState* newComputePipelineStateWithDescriptor(const ComputePipelineDescriptor& descriptor, uint64_t options, std::string* description,
                                                                std::string* reason);
    CommandQueue* newCommandQueue();
    Fence* newFence() { return new Fence(); }

    // GPU times come from this clock (seconds); tests inject their own.
    void SetClock(std::function<double()> clock);
    double Now() const;
    CommandWorker& Worker() { return *m_Worker; }

private:
    DeviceProfile m_Profile;
    std::function<double()> m_Clock;
    mutable std::mutex m_ClockMutex;
    std::unique_ptr<CommandWorker> m_Worker;
};
} // namespace host::metal
