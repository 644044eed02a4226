#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include <algorithm>
#if defined(__x86_64__)
#include <cpuid.h>
#endif
#include <chrono>
#include <cstdio>
#include <tuple>
#include <utility>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/ClientRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Threads/LockFreeQueue.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/TimeTicks.h"

namespace
{
std::atomic<uint64_t> s_IdleNanoseconds{0};
thread_local uint64_t t_WaitStart = 0;

void MeasureReaderWait(bool aboutToWait)
{
    if (aboutToWait)
        t_WaitStart = MonotonicNanoseconds();
    else
        s_IdleNanoseconds.fetch_add(MonotonicNanoseconds() - t_WaitStart, std::memory_order_relaxed);
}

bool CanDropLines()
{
#if defined(__x86_64__)
    unsigned eax, ebx, ecx, edx;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & (1u << 23)) != 0; // clflushopt
#else
    return false;
#endif
}

// The main thread writes each line of the ring again one pass later. A copy left in the render
// thread's caches makes that store wait for this core to give the line up: a round trip between
// cores for every line, which the writer's prefetching does not hide. A line handed back to
// memory comes without one. Only whole lines below the read position go: the writer is done
// with them, while the line the reader is in may still be being written.
class ReadLineDropper
{
public:
    explicit ReadLineDropper(ThreadedStreamBuffer& stream)
        : m_Stream(stream), m_DroppedTo(AlignDown(stream.GetReadPosition()))
    {
        static const bool s_CanDrop = CanDropLines();
        // A replayed list is read again; only the ring is rewritten behind the reader.
        m_Active = s_CanDrop && stream.GetMode() == ThreadedStreamBuffer::kModeThreaded;
    }

    void DropReadLines()
    {
        if (!m_Active)
            return;
        const uint32_t to = AlignDown(m_Stream.GetReadPosition());
        if (to < m_DroppedTo)
        {
            // The reader wrapped: the rest of the previous pass, then the start of this one.
            Drop(m_DroppedTo, AlignDown(m_Stream.GetBufferSize()));
            m_DroppedTo = 0;
        }
        Drop(m_DroppedTo, to);
        m_DroppedTo = to;
    }

private:
    static constexpr uint32_t kLine = 64;
    static constexpr uint32_t AlignDown(uint32_t position) { return position & ~(kLine - 1); }

    void Drop(uint32_t from, uint32_t to) const
    {
#if defined(__x86_64__)
        // By address, kept in a register: the lines are the hint's only operand.
        const char* buffer = m_Stream.GetReadBuffer();
        for (const char *line = buffer + from, *last = buffer + to; line < last; line += kLine)
            __asm__ __volatile__("clflushopt (%0)"
                                 :
                                 : "r"(line));
#else
        (void)from;
        (void)to;
#endif
    }

    ThreadedStreamBuffer& m_Stream;
    uint32_t m_DroppedTo;
    bool m_Active;
};

// The ids after which the render thread hands stream space back at once.
constexpr bool PublishesAfter(uint32_t id)
{
    switch (id)
    {
        case 10049:
        case 10052:
        case 10065:
        case 10066:
        case 10067:
        case 10068:
        case 10069:
        case 10072:
        case 10098:
        case 10101:
        case 10102:
        case 10132:
        case 10199:
        case 10200:
        case 10201:
        case 10214:
        case 10215:
        case 10137:
            return true;
        default:
            return false;
    }
}

// The ids whose arguments go to the real device's operation of the same name as they lie.
constexpr bool IsPlainForward(uint32_t id)
{
    constexpr uint32_t kRanges[][2] = {
        {10001, 10007},
        {10016, 10034},
        {10038, 10038},
        {10040, 10040},
        {10042, 10046},
        {10051, 10051},
        {10053, 10054},
        {10058, 10062},
        {10080, 10081},
        {10088, 10088},
        {10091, 10096},
        {10101, 10101},
        {10104, 10110},
        {10115, 10115},
        {10118, 10119},
        {10121, 10122},
        {10125, 10125},
        {10129, 10129},
        {10131, 10132},
        {10162, 10163},
        {10166, 10166},
        {10169, 10171},
        {10176, 10178},
        {10185, 10192},
        {10194, 10198},
        {10206, 10209},
        {10211, 10213},
    };
    for (const auto& range : kRanges)
        if (id >= range[0] && id <= range[1])
            return true;
    return false;
}

// ---- arguments as they lie in the stream, converting to the parameter they are passed to ----

template <typename Value>
struct ScalarArg
{
    Value value;
    template <typename T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>, int> = 0>
    operator T() const
    {
        return T(value);
    }
    template <typename V = Value, std::enable_if_t<std::is_integral_v<V>, int> = 0>
    operator TextureID() const
    {
        return TextureID{int32_t(value)};
    }
};

struct PtrArg
{
    const void* pointer;
    template <typename T>
    operator T*() const
    {
        return reinterpret_cast<T*>(const_cast<void*>(pointer));
    }
};

struct RecordArg
{
    const void* bytes;
    template <typename T>
    operator const T&() const
    {
        return *static_cast<const T*>(bytes);
    }
};

template <typename Item>
struct ArgOf
{
    using Type = ScalarArg<decltype(Item::Read(std::declval<ThreadedStreamBuffer&>()))>;
    static Type Read(ThreadedStreamBuffer& stream) { return Type{Item::Read(stream)}; }
};
template <>
struct ArgOf<gfxcmd::Ptr>
{
    using Type = PtrArg;
    static Type Read(ThreadedStreamBuffer& stream) { return Type{gfxcmd::Ptr::Read(stream)}; }
};
template <uint32_t Size, uint32_t Align, gfxcmd::RecordSource Source>
struct ArgOf<gfxcmd::RecordItem<Size, Align, Source>>
{
    using Type = RecordArg;
    static Type Read(ThreadedStreamBuffer& stream) { return Type{gfxcmd::RecordItem<Size, Align, Source>::Read(stream)}; }
};

template <typename List>
struct ArgsOf;
template <typename... Items>
struct ArgsOf<gfxcmd::ItemList<Items...>>
{
    using Tuple = std::tuple<typename ArgOf<Items>::Type...>;
    static Tuple Read(ThreadedStreamBuffer& stream) { return Tuple{ArgOf<Items>::Read(stream)...}; }
};

template <typename Command>
using CommandArgs = ArgsOf<typename Command::Items>;
template <typename Command>
using CommandSequence = std::make_index_sequence<std::tuple_size_v<typename CommandArgs<Command>::Tuple>>;

// Whether the real device has an operation named after the row taking these arguments.
#define GFX_CMD(id, name, publication, tail, ...) \
    template <typename Device, typename Tuple, size_t... I> \
    auto Forward_##name(Device& device, Tuple& args, std::index_sequence<I...>, int)->decltype(device.name(std::get<I>(args)...), std::true_type()) \
    { \
        device.name(std::get<I>(args)...); \
        return {}; \
    } \
    template <typename Device, typename Tuple, size_t... I> \
    std::false_type Forward_##name(Device&, Tuple&, std::index_sequence<I...>, long) \
    { \
        return {}; \
    }
#include "Runtime/GfxDevice/threaded/GfxCommands.def"
#undef GFX_CMD
} // namespace

struct GfxDeviceWorker::Access
{
    GfxDeviceWorker& worker;
    ThreadedStreamBuffer& stream;
    GfxDevice& device;

    template <typename Command>
    typename Command::Items::Values Head() const
    {
        return gfxcmd::ReadHead<Command>(stream);
    }
    void Signal(int32_t index) const { worker.m_Semaphores[index].Signal(); }
    const void* ReadDataBlock(uint32_t size, bool byPointer) const { return worker.ReadDataBlock(stream, size, byPointer); }
    void ReleaseDataBlock() const { worker.ReleaseDataBlock(stream); }
    void PassFence() const
    {
        worker.m_FenceCounter.store(NextCPUFence(worker.m_FenceCounter.load(std::memory_order_relaxed)), std::memory_order_release);
        Signal(GfxDeviceWorker::kFencePassed);
    }
    void SnapshotFrameStats() const
    {
        Mutex::AutoLock lock(worker.m_StatsMutex);
        worker.m_StatsSnapshot = device.GetFrameStats();
    }
    void DrainProgramRequests() const { ProcessGpuProgramRequests(*worker.m_ProgramRequests, device); }
    // One command of another stream, bound like this one.
    static int32_t RunCommand(const Access& inner) { return inner.worker.RunCommandWith(inner); }
};

namespace
{
using Access = GfxDeviceWorker::Access;

// A handler of its own for a row; rows without one are plain forwards or not handled.
template <typename Command>
struct Handler
{
    static constexpr bool kSpecial = false;
};
#define GFX_HANDLER(name) \
    template <> \
    struct Handler<gfxcmd::name> \
    { \
        static constexpr bool kSpecial = true; \
        static int32_t Run(const Access& a); \
    }; \
    int32_t Handler<gfxcmd::name>::Run(const Access& a)

template <typename Record>
auto RealState(const void* record)
{
    return static_cast<const Record*>(record)->real;
}

GFX_HANDLER(Clear)
{
    const auto args = gfxcmd::As<ClientClearArgs>(std::get<0>(a.Head<gfxcmd::Clear>()));
    a.device.Clear(args.flags, args.color, args.depth, args.stencil);
    return 0;
}

template <typename Record, typename Create>
void CreateState(const Access& a, const void* pointer, Create create)
{
    auto* record = const_cast<Record*>(static_cast<const Record*>(pointer));
    record->real = (a.device.*create)(record->description);
}
GFX_HANDLER(CreateBlendState)
{
    CreateState<ClientBlendStateRecord>(a, std::get<0>(a.Head<gfxcmd::CreateBlendState>()), &GfxDevice::CreateBlendState);
    return 0;
}
GFX_HANDLER(CreateDepthState)
{
    CreateState<ClientDepthStateRecord>(a, std::get<0>(a.Head<gfxcmd::CreateDepthState>()), &GfxDevice::CreateDepthState);
    return 0;
}
GFX_HANDLER(CreateStencilState)
{
    CreateState<ClientStencilStateRecord>(a, std::get<0>(a.Head<gfxcmd::CreateStencilState>()), &GfxDevice::CreateStencilState);
    return 0;
}
GFX_HANDLER(CreateRasterState)
{
    CreateState<ClientRasterStateRecord>(a, std::get<0>(a.Head<gfxcmd::CreateRasterState>()), &GfxDevice::CreateRasterState);
    return 0;
}
GFX_HANDLER(SetBlendState)
{
    a.device.SetBlendState(RealState<ClientBlendStateRecord>(std::get<0>(a.Head<gfxcmd::SetBlendState>())));
    return 0;
}
GFX_HANDLER(SetDepthState)
{
    a.device.SetDepthState(RealState<ClientDepthStateRecord>(std::get<0>(a.Head<gfxcmd::SetDepthState>())));
    return 0;
}
GFX_HANDLER(SetStencilState)
{
    const auto [record, stencilRef] = a.Head<gfxcmd::SetStencilState>();
    a.device.SetStencilState(RealState<ClientStencilStateRecord>(record), int32_t(stencilRef));
    return 0;
}
GFX_HANDLER(SetRasterState)
{
    a.device.SetRasterState(RealState<ClientRasterStateRecord>(std::get<0>(a.Head<gfxcmd::SetRasterState>())));
    return 0;
}

GFX_HANDLER(ImmediateBegin)
{
    const uint64_t pair = std::get<0>(a.Head<gfxcmd::ImmediateBegin>());
    a.device.ImmediateBegin(int32_t(gfxcmd::PairLow(pair)), gfxcmd::PairHigh(pair));
    return 0;
}

// Draws with more streams than fit on the stack, kept off the common path.
[[gnu::noinline]] void DrawManyStreams(GfxDevice& device, const ClientDrawBuffersHead& head, const ClientVertexStream* streams, const GfxDrawArgs* draws)
{
    std::vector<GfxBuffer*> buffers(head.streamCount);
    std::vector<uint32_t> strides(head.streamCount);
    for (uint32_t i = 0; i < head.streamCount; ++i)
    {
        buffers[i] = streams[i].buffer;
        strides[i] = streams[i].stride;
    }
    device.DrawBuffers(head.indexBuffer, head.indexFormat, buffers.data(), strides.data(), int32_t(head.streamCount), draws, int32_t(head.drawCount),
                       head.declaration);
}

// Any shape of draw, kept out of the way of the common one.
[[gnu::noinline]] int32_t DrawAnyShape(const Access& a, const ClientDrawBuffersHead& head)
{
    constexpr uint32_t kInlineStreams = 8;
    const uint32_t streamBytes = head.streamCount * uint32_t(sizeof(ClientVertexStream));
    const uint32_t drawBytes = head.drawCount * uint32_t(sizeof(GfxDrawArgs));
    const ClientVertexStream* streams = nullptr;
    const GfxDrawArgs* draws = nullptr;
    // Both arrays with one look at the limit; the streams may start after 4 bytes of padding.
    a.stream.ReadWithin(uint64_t(streamBytes) + drawBytes + 4, [&](auto& source) {
        streams = static_cast<const ClientVertexStream*>(gfxcmd::ReadBytes(source, streamBytes, 8));
        draws = static_cast<const GfxDrawArgs*>(gfxcmd::ReadBytes(source, drawBytes));
    });
    if (head.streamCount > kInlineStreams)
    {
        DrawManyStreams(a.device, head, streams, draws);
        return 0;
    }
    const uint32_t streamCount = head.streamCount;
    if (streamCount == 1)
    {
        // One stream's buffer and stride are each an array of one where they lie.
        a.device.DrawBuffers(head.indexBuffer, head.indexFormat, &streams[0].buffer, &streams[0].stride, 1, draws, int32_t(head.drawCount),
                             head.declaration);
        return 0;
    }
    GfxBuffer* buffers[kInlineStreams];
    uint32_t strides[kInlineStreams];
    for (uint32_t i = 0; i < streamCount; ++i)
    {
        buffers[i] = streams[i].buffer;
        strides[i] = streams[i].stride;
    }
    a.device.DrawBuffers(head.indexBuffer, head.indexFormat, streamCount != 0 ? buffers : nullptr, streamCount != 0 ? strides : nullptr,
                         int32_t(streamCount), draws, int32_t(head.drawCount), head.declaration);
    return 0;
}

// The common shape of draw, read with its sizes known. Its one stream's buffer and stride are
// each an array of one where they lie.
struct OneOfEachDraw
{
    const ClientDrawBuffersHead* head;
    const ClientVertexStream* stream;
    const GfxDrawArgs* draw;

    static constexpr uint64_t kMostSizeAfterHead = 4 + sizeof(ClientVertexStream) + sizeof(GfxDrawArgs);
    static bool IsShapeOf(const ClientDrawBuffersHead& head) { return head.streamCount == 1 && head.drawCount == 1; }

    template <typename Source>
    void ReadAfterHead(Source& source)
    {
        stream = static_cast<const ClientVertexStream*>(source.GetReadDataPointer(sizeof(ClientVertexStream), 8));
        draw = static_cast<const GfxDrawArgs*>(source.GetReadDataPointer(sizeof(GfxDrawArgs), 4));
    }
    void Run(GfxDevice& device) const
    {
        device.DrawBuffers(head->indexBuffer, head->indexFormat, &stream->buffer, &stream->stride, 1, draw, 1, head->declaration);
    }
};

GFX_HANDLER(DrawBuffers)
{
    // Read where it lies: the stream keeps it until the command is done.
    OneOfEachDraw draw{static_cast<const ClientDrawBuffersHead*>(std::get<0>(a.Head<gfxcmd::DrawBuffers>())), nullptr, nullptr};
    if (!OneOfEachDraw::IsShapeOf(*draw.head))
        return DrawAnyShape(a, *draw.head);
    a.stream.ReadWithin(OneOfEachDraw::kMostSizeAfterHead, [&](auto& source) { draw.ReadAfterHead(source); });
    draw.Run(a.device);
    return 0;
}

// ---- buffers ----

GFX_HANDLER(UpdateBuffer)
{
    const auto [pointer, hasData, size] = a.Head<gfxcmd::UpdateBuffer>();
    GfxBuffer* buffer = static_cast<GfxBuffer*>(const_cast<void*>(pointer));
    const void* data = hasData != 0 ? a.ReadDataBlock(size, false) : nullptr;
    a.device.UpdateBuffer(buffer, data, size);
    a.ReleaseDataBlock();
    return 0;
}

GFX_HANDLER(EndBufferWrite)
{
    const auto args = gfxcmd::As<ClientBufferWriteArgs>(std::get<0>(a.Head<gfxcmd::EndBufferWrite>()));
    const void* data = a.ReadDataBlock(uint32_t(args.size), false);
    const uint64_t bufferSize = args.buffer->desc.size;
    if (args.offset + args.size <= bufferSize && args.offset <= bufferSize && args.size <= bufferSize)
    {
        void* target = a.device.BeginBufferWrite(args.buffer, uint32_t(args.offset), uint32_t(args.size));
        if (target != nullptr && args.size != 0)
            std::memcpy(target, data, size_t(args.size));
        a.device.EndBufferWrite(args.buffer, uint32_t(args.size));
    }
    else
        LogMessageAt("Illegal offset/size in BeginBufferWrite()", "", 1940, kLogModeError);
    a.ReleaseDataBlock();
    return 0;
}

GFX_HANDLER(UpdateBufferRanges)
{
    const auto args = gfxcmd::As<ClientBufferRangesArgs>(std::get<0>(a.Head<gfxcmd::UpdateBufferRanges>()));
    if (args.count == 0)
    {
        a.ReleaseDataBlock();
        return 0;
    }
    std::vector<uint8_t> scratch;
    std::vector<GfxBufferRange> records;
    const GfxBufferRange* ranges = gfxcmd::ReadBufferRanges(a.stream, args.count, (args.flags & 1) != 0, scratch, records);
    a.device.UpdateBufferRanges(args.buffer, ranges, int32_t(args.count), uint32_t(args.begin), uint32_t(args.end));
    a.ReleaseDataBlock();
    return 0;
}

template <typename Command, typename Call>
int32_t RunNamed(const Access& a, Call call)
{
    const auto args = gfxcmd::As<ClientNameArgs>(std::get<0>(a.Head<Command>()));
    call(args.object, gfxcmd::ReadName(a.stream, args.length));
    return 0;
}
GFX_HANDLER(SetBufferName)
{
    return RunNamed<gfxcmd::SetBufferName>(a, [&](const void* o, const char* n) { a.device.SetBufferName(static_cast<GfxBuffer*>(const_cast<void*>(o)), n); });
}
GFX_HANDLER(SetGpuProgramName)
{
    return RunNamed<gfxcmd::SetGpuProgramName>(a, [&](const void* o, const char* n) { a.device.SetGpuProgramName(static_cast<GpuProgram*>(const_cast<void*>(o)), n); });
}
GFX_HANDLER(SetRenderSurfaceName)
{
    return RunNamed<gfxcmd::SetRenderSurfaceName>(
        a, [&](const void* o, const char* n) { a.device.SetRenderSurfaceName(RealSurfaceOf(static_cast<const RenderSurfaceBase*>(o)), n); });
}
GFX_HANDLER(SetTextureName)
{
    const uint64_t pair = std::get<0>(a.Head<gfxcmd::SetTextureName>());
    a.device.SetTextureName(TextureID{int32_t(gfxcmd::PairLow(pair))}, gfxcmd::ReadName(a.stream, gfxcmd::PairHigh(pair)));
    return 0;
}

// ---- textures ----

template <typename Command, typename Record>
int32_t RunUpload(const Access& a, void (GfxDevice::*upload)(TextureID, const GfxTextureUpload&))
{
    const auto record = gfxcmd::As<Record>(std::get<0>(a.Head<Command>()));
    GfxTextureUpload u = UnpackUpload(record);
    const uint64_t block = BlockSize(record);
    const bool byPointer = (record.uploadFlags & 1) != 0;
    u.data = block != 0 || byPointer ? static_cast<const uint8_t*>(a.ReadDataBlock(uint32_t(block), byPointer)) : nullptr;
    (a.device.*upload)(TextureID{int32_t(record.texture)}, u);
    a.ReleaseDataBlock();
    return 0;
}
GFX_HANDLER(UploadTexture2D) { return RunUpload<gfxcmd::UploadTexture2D, ClientUpload2DArgs>(a, &GfxDevice::UploadTexture2D); }
GFX_HANDLER(UploadTextureCube) { return RunUpload<gfxcmd::UploadTextureCube, ClientUploadCubeArgs>(a, &GfxDevice::UploadTextureCube); }
GFX_HANDLER(UploadTexture3D) { return RunUpload<gfxcmd::UploadTexture3D, ClientUpload3DArgs>(a, &GfxDevice::UploadTexture3D); }
GFX_HANDLER(UploadTexture2DArray) { return RunUpload<gfxcmd::UploadTexture2DArray, ClientUploadArrayArgs>(a, &GfxDevice::UploadTexture2DArray); }
GFX_HANDLER(UploadTextureCubeArray)
{
    return RunUpload<gfxcmd::UploadTextureCubeArray, ClientUploadCubeArrayArgs>(a, &GfxDevice::UploadTextureCubeArray);
}
GFX_HANDLER(UploadTextureSubData2D)
{
    const auto record = gfxcmd::As<ClientUploadRegionArgs>(std::get<0>(a.Head<gfxcmd::UploadTextureSubData2D>()));
    const bool byPointer = (record.uploadFlags & 1) != 0;
    GfxTextureUpload u;
    u.size = record.size, u.mip = int32_t(record.mip), u.format = int32_t(record.format), u.uploadFlags = record.uploadFlags;
    u.width = int32_t(record.width), u.height = int32_t(record.height);
    u.data = record.size != 0 || byPointer ? static_cast<const uint8_t*>(a.ReadDataBlock(record.size, byPointer)) : nullptr;
    const RectInt region{int32_t(record.x), int32_t(record.y), int32_t(record.width), int32_t(record.height)};
    a.device.UploadTextureSubData2D(TextureID{int32_t(record.texture)}, u, region);
    a.ReleaseDataBlock();
    return 0;
}
GFX_HANDLER(SetTextureParams)
{
    const auto [texture, bytes] = a.Head<gfxcmd::SetTextureParams>();
    const auto settings = gfxcmd::As<GfxTextureSettings>(bytes);
    a.device.SetTextureParams(TextureID{int32_t(texture)}, settings.dimension, &settings);
    return 0;
}
GFX_HANDLER(CopyTexture)
{
    const uint64_t pair = std::get<0>(a.Head<gfxcmd::CopyTexture>());
    a.device.CopyTexture(TextureID{int32_t(gfxcmd::PairLow(pair))}, TextureID{int32_t(gfxcmd::PairHigh(pair))});
    return 0;
}
GFX_HANDLER(CopyTextureElement)
{
    const auto args = gfxcmd::As<ClientCopyElementArgs>(std::get<0>(a.Head<gfxcmd::CopyTextureElement>()));
    a.device.CopyTextureElement(TextureID{int32_t(args.source)}, int32_t(args.sourceElement), TextureID{int32_t(args.destination)},
                                int32_t(args.destinationElement));
    return 0;
}
GFX_HANDLER(CopyTextureRegion)
{
    const auto args = gfxcmd::As<ClientCopyRegionArgs>(std::get<0>(a.Head<gfxcmd::CopyTextureRegion>()));
    a.device.CopyTextureRegion(TextureID{int32_t(args.source)}, TextureID{int32_t(args.destination)}, args.region);
    return 0;
}
GFX_HANDLER(CreateSparseTexture)
{
    const auto args = gfxcmd::As<ClientSparseCreateArgs>(std::get<0>(a.Head<gfxcmd::CreateSparseTexture>()));
    *args.result = a.device.CreateSparseTexture(TextureID{int32_t(args.texture)}, int32_t(args.width), int32_t(args.height), int32_t(args.format),
                                                int32_t(args.mipCount));
    a.Signal(GfxDeviceWorker::kCommandDone);
    return 0;
}
GFX_HANDLER(UploadSparseTextureTile)
{
    const auto args = gfxcmd::As<ClientSparseTileArgs>(std::get<0>(a.Head<gfxcmd::UploadSparseTextureTile>()));
    const void* data = args.size != 0 ? a.ReadDataBlock(args.size, false) : nullptr;
    a.device.UploadSparseTextureTile(TextureID{int32_t(args.texture)}, int32_t(args.tileX), int32_t(args.tileY), int32_t(args.mip), data,
                                     int32_t(args.size));
    a.ReleaseDataBlock();
    return 0;
}

template <typename Command, typename Binding>
int32_t RunBindings(const Access& a, void (GfxDevice::*set)(int32_t, int32_t, const Binding*), uint32_t bindingSize)
{
    const uint64_t pair = std::get<0>(a.Head<Command>());
    const uint32_t count = gfxcmd::PairHigh(pair);
    const auto* bindings = static_cast<const Binding*>(gfxcmd::ReadBytes(a.stream, count * bindingSize));
    (a.device.*set)(int32_t(gfxcmd::PairLow(pair)), int32_t(count), bindings);
    return 0;
}
GFX_HANDLER(SetTextures) { return RunBindings<gfxcmd::SetTextures, GfxTextureParam>(a, &GfxDevice::SetTextures, 16); }
GFX_HANDLER(SetSamplers) { return RunBindings<gfxcmd::SetSamplers, GfxSamplerParam>(a, &GfxDevice::SetSamplers, 8); }

GFX_HANDLER(SetShaderPropertiesCopied)
{
    const uint64_t size = std::get<0>(a.Head<gfxcmd::SetShaderPropertiesCopied>());
    void* block = const_cast<void*>(gfxcmd::ReadBytes(a.stream, uint32_t(size)));
    // The sheet refers into the stream, which holds the bytes until the next release.
    ShaderPropertySheet sheet(kMemTempAlloc);
    if (sheet.InitFromFlattened(block, size_t(size)))
        a.device.SetShaderPropertiesCopied(sheet);
    return 0;
}
GFX_HANDLER(UpdateConstantBuffer)
{
    const auto args = gfxcmd::As<ClientConstantBufferArgs>(std::get<0>(a.Head<gfxcmd::UpdateConstantBuffer>()));
    const void* data = args.size != 0 ? a.ReadDataBlock(uint32_t(args.size), false) : nullptr;
    a.device.UpdateConstantBuffer(args.key, data, uint32_t(args.size));
    a.ReleaseDataBlock();
    return 0;
}
GFX_HANDLER(SetConstantBuffers)
{
    const uint32_t count = uint32_t(std::get<0>(a.Head<gfxcmd::SetConstantBuffers>()));
    const auto* oldKeys = static_cast<const uint64_t*>(gfxcmd::ReadBytes(a.stream, count * 8, 8));
    const auto* newKeys = static_cast<const uint64_t*>(gfxcmd::ReadBytes(a.stream, count * 8, 8));
    const uint32_t instancingArraySize = gfxcmd::U32::Read(a.stream);
    a.device.SetConstantBuffers(oldKeys, newKeys, int32_t(count), instancingArraySize);
    return 0;
}

// ---- compute buffers, named by id in a pointer-sized slot ----

uint32_t ComputeBufferArg(const void* slot) { return uint32_t(reinterpret_cast<uintptr_t>(slot)); }
GFX_HANDLER(SetComputeBufferData)
{
    const auto [buffer, size, offset] = a.Head<gfxcmd::SetComputeBufferData>();
    const void* data = size != 0 ? a.ReadDataBlock(uint32_t(size), false) : nullptr;
    a.device.SetComputeBufferData(ComputeBufferArg(buffer), data, uint32_t(size), uint32_t(offset));
    a.ReleaseDataBlock();
    return 0;
}
GFX_HANDLER(GetComputeBufferData)
{
    const auto [buffer, size, offset, out] = a.Head<gfxcmd::GetComputeBufferData>();
    a.device.GetComputeBufferData(uint32_t(buffer), reinterpret_cast<void*>(uintptr_t(out)), uint32_t(size), uint32_t(offset));
    a.Signal(GfxDeviceWorker::kCommandDone);
    return 0;
}
GFX_HANDLER(SetComputeBufferCounterValue)
{
    const auto [buffer, value] = a.Head<gfxcmd::SetComputeBufferCounterValue>();
    a.device.SetComputeBufferCounterValue(ComputeBufferArg(buffer), value);
    return 0;
}

// ---- references handed over with the command: dropped here, with no device call ----

GFX_HANDLER(ReleaseSharedMeshData)
{
    a.device.GfxDevice::ReleaseSharedMeshData(static_cast<SharedMeshData*>(const_cast<void*>(std::get<0>(a.Head<gfxcmd::ReleaseSharedMeshData>()))));
    return 0;
}
GFX_HANDLER(ReleaseSharedTextureData)
{
    a.device.GfxDevice::ReleaseSharedTextureData(
        static_cast<SharedTextureData*>(const_cast<void*>(std::get<0>(a.Head<gfxcmd::ReleaseSharedTextureData>()))));
    return 0;
}
GFX_HANDLER(ReleaseSharedObject)
{
    a.device.GfxDevice::ReleaseSharedObject(static_cast<GfxSharedObject*>(const_cast<void*>(std::get<0>(a.Head<gfxcmd::ReleaseSharedObject>()))));
    return 0;
}

// ---- render surfaces ----

ClientRenderSurface* ClientSurfaceArg(const void* pointer) { return ClientSurfaceOf(static_cast<const RenderSurfaceBase*>(pointer)); }

GFX_HANDLER(AllocRenderSurface)
{
    const auto [surface, isColor] = a.Head<gfxcmd::AllocRenderSurface>();
    ClientSurfaceArg(surface)->real = a.device.AllocRenderSurface(isColor != 0);
    return 0;
}

template <typename Command>
int32_t CreateSurfacePlatform(const Access& a, bool (GfxDevice::*create)(RenderSurfaceBase*, int32_t))
{
    const auto args = gfxcmd::As<ClientSurfaceCreateArgs>(std::get<0>(a.Head<Command>()));
    ClientRenderSurface* client = AsClientSurface(args.surface);
    RenderSurfaceBase* real = client->real;
    CopyHeadToReal(*client);
    if (!(a.device.*create)(real, args.format))
    {
        real->flags |= kSurfaceCreateNeverUsed;
        client->head.flags |= kSurfaceCreateNeverUsed;
    }
    return 0;
}
GFX_HANDLER(CreateColorSurfacePlatform) { return CreateSurfacePlatform<gfxcmd::CreateColorSurfacePlatform>(a, &GfxDevice::CreateColorSurfacePlatform); }
GFX_HANDLER(CreateDepthSurfacePlatform) { return CreateSurfacePlatform<gfxcmd::CreateDepthSurfacePlatform>(a, &GfxDevice::CreateDepthSurfacePlatform); }

GFX_HANDLER(SetSurfaceLoadAction)
{
    const auto [surface, action] = a.Head<gfxcmd::SetSurfaceLoadAction>();
    a.device.SetSurfaceLoadAction(ClientSurfaceArg(surface)->real, int32_t(action));
    return 0;
}
GFX_HANDLER(SetSurfaceStoreAction)
{
    const auto [surface, action] = a.Head<gfxcmd::SetSurfaceStoreAction>();
    a.device.SetSurfaceStoreAction(ClientSurfaceArg(surface)->real, int32_t(action));
    return 0;
}
GFX_HANDLER(ScaleRenderSurface)
{
    const auto [surface, widthScale, heightScale] = a.Head<gfxcmd::ScaleRenderSurface>();
    a.device.ScaleRenderSurface(ClientSurfaceArg(surface)->real, widthScale, heightScale);
    return 0;
}
GFX_HANDLER(PrepareSurfaceForUse)
{
    const auto args = gfxcmd::As<ClientSurfaceUseArgs>(std::get<0>(a.Head<gfxcmd::PrepareSurfaceForUse>()));
    a.device.PrepareSurfaceForUse(ClientSurfaceArg(args.surface)->real, args.flags);
    return 0;
}

GFX_HANDLER(DestroyRenderSurfacePlatform)
{
    a.device.DestroyRenderSurfacePlatform(ClientSurfaceArg(std::get<0>(a.Head<gfxcmd::DestroyRenderSurfacePlatform>()))->real);
    return 0;
}
GFX_HANDLER(DeallocRenderSurface)
{
    ClientRenderSurface* client = ClientSurfaceArg(std::get<0>(a.Head<gfxcmd::DeallocRenderSurface>()));
    a.device.DeallocRenderSurface(client->real);
    VX_FREE(kMemGfxThread, client);
    return 0;
}
GFX_HANDLER(CopyRenderSurfaceDesc)
{
    const auto [destination, source] = a.Head<gfxcmd::CopyRenderSurfaceDesc>();
    a.device.CopyRenderSurfaceDesc(ClientSurfaceArg(destination)->real, ClientSurfaceArg(source)->real);
    return 0;
}
GFX_HANDLER(ResolveColorSurface)
{
    const auto [source, destination] = a.Head<gfxcmd::ResolveColorSurface>();
    a.device.ResolveColorSurface(ClientSurfaceArg(source)->real, ClientSurfaceArg(destination)->real);
    return 0;
}
GFX_HANDLER(ResolveDepthIntoTexture)
{
    const auto args = gfxcmd::As<ClientSurfacePairArgs>(std::get<0>(a.Head<gfxcmd::ResolveDepthIntoTexture>()));
    a.device.ResolveDepthIntoTexture(RealSurfaceOf(args.source), RealSurfaceOf(args.destination));
    return 0;
}
GFX_HANDLER(AliasRenderSurfacePlatform)
{
    const auto [surface, oldTexture] = a.Head<gfxcmd::AliasRenderSurfacePlatform>();
    ClientRenderSurface* client = ClientSurfaceArg(surface);
    CopyHeadToReal(*client);
    a.device.AliasRenderSurfacePlatform(client->real, TextureID{int32_t(oldTexture)});
    return 0;
}
GFX_HANDLER(GrabIntoRenderTexture)
{
    const auto args = gfxcmd::As<ClientGrabArgs>(std::get<0>(a.Head<gfxcmd::GrabIntoRenderTexture>()));
    a.device.GrabIntoRenderTexture(RealSurfaceOf(args.color), RealSurfaceOf(args.depth), args.x, args.y, args.width, args.height);
    return 0;
}
GFX_HANDLER(DiscardContents)
{
    a.device.DiscardContents(ClientSurfaceArg(std::get<0>(a.Head<gfxcmd::DiscardContents>()))->real);
    return 0;
}

GFX_HANDLER(SetBackBufferColorDepthSurface)
{
    const auto [color, depth, clientColor, clientDepth] = a.Head<gfxcmd::SetBackBufferColorDepthSurface>();
    (void)clientColor, (void)clientDepth; // the client has already copied the descriptions into them
    a.device.SetBackBufferColorDepthSurface(RealSurfaceOf(static_cast<const RenderSurfaceBase*>(color)),
                                            RealSurfaceOf(static_cast<const RenderSurfaceBase*>(depth)));
    return 0;
}

GFX_HANDLER(SetRenderTargetsImpl)
{
    const RenderTargetSetup setup = RealRenderTargets(gfxcmd::As<RenderTargetSetup>(std::get<0>(a.Head<gfxcmd::SetRenderTargetsImpl>())), a.device);
    a.device.SetRenderTargets(setup);
    return 0;
}

// ---- frames, synchronisation ----

GFX_HANDLER(PresentFrameToDisplay)
{
    const auto args = gfxcmd::As<ClientPresentArgs>(std::get<0>(a.Head<gfxcmd::PresentFrameToDisplay>()));
    if (args.display == -1)
        a.device.PresentFrame(-1);
    else
        a.device.PresentFrameToDisplay(args.display);
    if ((args.signal & 1) != 0)
        a.Signal(GfxDeviceWorker::kPresentDone);
    return 0;
}

GFX_HANDLER(FinishCommands)
{
    a.device.FinishCommands();
    a.stream.ReadReleaseData();
    a.Signal(GfxDeviceWorker::kCommandDone);
    return 0;
}

GFX_HANDLER(Quit)
{
    a.Signal(GfxDeviceWorker::kCommandDone);
    return 1;
}

GFX_HANDLER(AcquireThreadOwnership)
{
    a.device.ReleaseThreadOwnership();
    a.Signal(GfxDeviceWorker::kCommandDone);
    return 0;
}

GFX_HANDLER(ReleaseThreadOwnership)
{
    a.device.AcquireThreadOwnership();
    SetRealGfxDeviceThread(uint64_t(GetCurrentThreadID()));
    a.Signal(GfxDeviceWorker::kCommandDone);
    return 0;
}

GFX_HANDLER(RunOnDeviceThread)
{
    auto function = reinterpret_cast<GfxRunOnDeviceFunc>(const_cast<void*>(std::get<0>(a.Head<gfxcmd::RunOnDeviceThread>())));
    function(&a.device, 1);
    return 0;
}

GFX_HANDLER(InvokeDeviceEventCallbacks)
{
    const uint64_t count = std::get<0>(a.Head<gfxcmd::InvokeDeviceEventCallbacks>());
    const auto* callbacks = static_cast<const GfxDeviceEventCallback*>(gfxcmd::ReadBytes(a.stream, uint32_t(count * sizeof(void*)), 8));
    for (uint64_t i = 0; i < count; ++i)
        callbacks[i](&a.device, 1);
    return 0;
}

GFX_HANDLER(BeginFrameStats)
{
    a.device.BeginFrameStats();
    s_IdleNanoseconds.store(0, std::memory_order_relaxed);
    return 0;
}
GFX_HANDLER(EndFrameStats)
{
    a.device.EndFrameStats();
    GfxFrameStats& stats = a.device.GetFrameStats();
    const uint64_t idle = s_IdleNanoseconds.load(std::memory_order_relaxed);
    stats.client.renderThreadTime = stats.client.renderThreadTime > idle ? stats.client.renderThreadTime - idle : 0;
    return 0;
}

GFX_HANDLER(InsertCPUFence)
{
    a.PassFence();
    return 0;
}
GFX_HANDLER(SynchronizeFrameStats)
{
    a.SnapshotFrameStats();
    return 0;
}
GFX_HANDLER(DrainProgramRequests)
{
    a.DrainProgramRequests();
    return 0;
}

// ---- shaders and display lists ----

GFX_HANDLER(SetShadersMainThread)
{
    const auto head = gfxcmd::As<ClientShadersHead>(std::get<0>(a.Head<gfxcmd::SetShadersMainThread>()));
    const uint8_t* values[6] = {};
    for (int32_t stage = 0; stage < 6; ++stage)
        if (head.programs[stage] != nullptr)
        {
            const uint32_t size = gfxcmd::U32::Read(a.stream);
            values[stage] = static_cast<const uint8_t*>(gfxcmd::ReadBytes(a.stream, size));
        }
    InstallShaders(a.device, head.programs, head.params, values);
    return 0;
}

GFX_HANDLER(CallDisplayList)
{
    auto* list = static_cast<ThreadedDisplayList*>(const_cast<void*>(std::get<0>(a.Head<gfxcmd::CallDisplayList>())));
    list->ReadPatchValues(a.stream);
    a.worker.ReplayDisplayList(list->GetBytes(), list->GetSize());
    list->Release();
    return 0;
}

// ---- the dynamic vertex buffer ----

GFX_HANDLER(DynamicVBOChunkRelease)
{
    const auto chunk = gfxcmd::As<ThreadedChunkRecord>(std::get<0>(a.Head<gfxcmd::DynamicVBOChunkRelease>()));
    DynamicVBO* vbo = a.device.IsValidState() ? GetDynamicVBO(a.device) : nullptr;
    void* vertices = nullptr;
    void* indices = nullptr;
    const bool ok = vbo != nullptr && vbo->GetChunk(chunk.vertexStride, chunk.vertexCount, chunk.indexStride, chunk.indexCount, chunk.renderMode,
                                                    &vertices, chunk.indexCount != 0 ? &indices : nullptr);
    // The bytes are consumed either way, so the stream stays in step.
    a.stream.ReadStreamingData(ok ? vertices : nullptr, chunk.vertexCount * chunk.vertexStride, true);
    if (chunk.indexCount != 0)
        a.stream.ReadStreamingData(ok ? indices : nullptr, chunk.indexCount * chunk.indexStride, true);
    if (ok)
        vbo->ReleaseChunk(chunk.vertexCount, chunk.indexCount);
    return 0;
}

GFX_HANDLER(DynamicVBOChunkDraw)
{
    auto* declaration = static_cast<VertexDeclaration*>(const_cast<void*>(std::get<0>(a.Head<gfxcmd::DynamicVBOChunkDraw>())));
    if (a.device.IsValidState())
        if (DynamicVBO* vbo = GetDynamicVBO(a.device))
            vbo->DrawChunk(declaration);
    return 0;
}

GFX_HANDLER(DynamicVBOEndOfFrame)
{
    if (DynamicVBO* vbo = GetDynamicVBO(a.device))
        vbo->FreeRetiredBuffers();
    return 0;
}

// ---- asynchronous readback ----

ThreadedAsyncReadbackData* ReadbackArg(const void* pointer) { return static_cast<ThreadedAsyncReadbackData*>(const_cast<void*>(pointer)); }

void ReportProcessed(ThreadedAsyncReadbackData& record, uint32_t request)
{
    record.processedStatus.store(record.real->status, std::memory_order_release);
    record.processedRequest.store(int32_t(request), std::memory_order_release);
}

GFX_HANDLER(CreateAsyncReadbackData)
{
    ReadbackArg(std::get<0>(a.Head<gfxcmd::CreateAsyncReadbackData>()))->real = a.device.CreateAsyncReadbackData();
    return 0;
}
GFX_HANDLER(DeleteAsyncReadbackData)
{
    ThreadedAsyncReadbackData* record = ReadbackArg(std::get<0>(a.Head<gfxcmd::DeleteAsyncReadbackData>()));
    a.device.DeleteAsyncReadbackData(record->real);
    VX_DELETE(record, kMemGfxThread);
    return 0;
}
GFX_HANDLER(RequestAsyncReadbackData)
{
    const auto [pointer, args, request] = a.Head<gfxcmd::RequestAsyncReadbackData>();
    ThreadedAsyncReadbackData& record = *ReadbackArg(pointer);
    a.device.RequestAsyncReadbackData(record.real, gfxcmd::As<ClientReadbackRequestArgs>(args).request);
    ReportProcessed(record, request);
    return 0;
}
GFX_HANDLER(UpdateAsyncReadbackData)
{
    const auto [pointer, wait, request] = a.Head<gfxcmd::UpdateAsyncReadbackData>();
    ThreadedAsyncReadbackData& record = *ReadbackArg(pointer);
    a.device.UpdateAsyncReadbackData(record.real, wait != 0);
    ReportProcessed(record, request);
    if (wait != 0)
        a.Signal(GfxDeviceWorker::kCommandDone);
    return 0;
}

// ---- compute programs: handles stand for the real programs ----

GFX_HANDLER(CreateComputeProgram)
{
    const auto args = gfxcmd::As<ClientComputeCreateArgs>(std::get<0>(a.Head<gfxcmd::CreateComputeProgram>()));
    if (args.nameLength != 0)
        gfxcmd::ReadName(a.stream, uint32_t(args.nameLength));
    const void* code = a.ReadDataBlock(uint32_t(args.codeSize), false);
    args.handle->real = a.device.CreateComputeProgram(static_cast<const uint8_t*>(code), uint32_t(args.codeSize));
    a.ReleaseDataBlock();
    return 0;
}
GFX_HANDLER(DestroyComputeProgram)
{
    auto* handle = static_cast<ComputeProgramHandle*>(const_cast<void*>(std::get<0>(a.Head<gfxcmd::DestroyComputeProgram>())));
    a.device.DestroyComputeProgram(&handle->real);
    VX_DELETE(handle, kMemGfxThread);
    return 0;
}
GfxComputeProgram* RealProgramArg(const void* pointer) { return RealComputeProgram(static_cast<GfxComputeProgram*>(const_cast<void*>(pointer))); }
GFX_HANDLER(SetComputeProgram)
{
    a.device.SetComputeProgram(RealProgramArg(std::get<0>(a.Head<gfxcmd::SetComputeProgram>())));
    return 0;
}
GFX_HANDLER(ResolveComputeProgramResources)
{
    const auto args = gfxcmd::As<ClientComputeResolveArgs>(std::get<0>(a.Head<gfxcmd::ResolveComputeProgramResources>()));
    a.device.ResolveComputeProgramResources(RealComputeProgram(args.handle), args.request);
    a.Signal(GfxDeviceWorker::kCommandDone);
    return 0;
}
GFX_HANDLER(DispatchComputeProgram)
{
    const auto [program, x, y, z] = a.Head<gfxcmd::DispatchComputeProgram>();
    a.device.DispatchComputeProgram(RealProgramArg(program), int32_t(x), int32_t(y), int32_t(z));
    return 0;
}
GFX_HANDLER(DispatchComputeProgramIndirect)
{
    const auto [program, buffer, offset] = a.Head<gfxcmd::DispatchComputeProgramIndirect>();
    a.device.DispatchComputeProgramIndirect(RealProgramArg(program), buffer, offset);
    return 0;
}

ComputeConstantBufferHandle* const* ReadConstantBufferHandles(const Access& a, uint32_t count)
{
    return static_cast<ComputeConstantBufferHandle* const*>(gfxcmd::ReadBytes(a.stream, count * uint32_t(sizeof(void*)), 8));
}
GFX_HANDLER(CreateComputeConstantBuffers)
{
    const uint32_t count = std::min<uint32_t>(std::get<0>(a.Head<gfxcmd::CreateComputeConstantBuffers>()), 8);
    ComputeConstantBufferHandle* const* handles = ReadConstantBufferHandles(a, count);
    uint32_t sizes[8], reals[8] = {};
    for (uint32_t i = 0; i < count; ++i)
        sizes[i] = uint32_t(handles[i]->size);
    a.device.CreateComputeConstantBuffers(int32_t(count), sizes, reals);
    for (uint32_t i = 0; i < count; ++i)
        handles[i]->real = reals[i];
    return 0;
}
GFX_HANDLER(DestroyComputeConstantBuffers)
{
    const uint32_t count = std::min<uint32_t>(std::get<0>(a.Head<gfxcmd::DestroyComputeConstantBuffers>()), 8);
    ComputeConstantBufferHandle* const* handles = ReadConstantBufferHandles(a, count);
    uint32_t reals[8];
    for (uint32_t i = 0; i < count; ++i)
    {
        reals[i] = handles[i]->real;
        VX_DELETE(handles[i], kMemGfxThread);
    }
    a.device.DestroyComputeConstantBuffers(int32_t(count), reals);
    return 0;
}
GFX_HANDLER(UpdateComputeConstantBuffers)
{
    const auto [rawCount, dirtyMask] = a.Head<gfxcmd::UpdateComputeConstantBuffers>();
    const uint32_t count = std::min<uint32_t>(rawCount, 8);
    const auto* updates = static_cast<const ClientConstantBufferUpdate*>(gfxcmd::ReadBytes(a.stream, count * uint32_t(sizeof(ClientConstantBufferUpdate)), 8));
    const uint64_t dataSize = gfxcmd::U64::Read(a.stream);
    const void* data = dataSize != 0 ? a.ReadDataBlock(uint32_t(dataSize), false) : nullptr;
    uint32_t reals[8], sizes[8], offsets[8];
    int32_t bindings[8];
    for (uint32_t i = 0; i < count; ++i)
    {
        reals[i] = updates[i].handle != nullptr ? updates[i].handle->real : 0u;
        sizes[i] = updates[i].size, offsets[i] = updates[i].offset, bindings[i] = updates[i].binding;
    }
    a.device.UpdateComputeConstantBuffers(int32_t(count), reals, dirtyMask, static_cast<const uint8_t*>(data), sizes, offsets, bindings);
    a.ReleaseDataBlock();
    return 0;
}

GFX_HANDLER(ReturnFromList)
{
    a.stream.ReadReleaseData();
    return 1;
}
GFX_HANDLER(EndOfNestedStream) { return 1; }
GFX_HANDLER(RunNestedStream)
{
    auto* nested = static_cast<ThreadedStreamBuffer*>(const_cast<void*>(std::get<0>(a.Head<gfxcmd::RunNestedStream>())));
    if (nested != nullptr)
    {
        const Access inner{a.worker, *nested, a.device};
        while (Access::RunCommand(inner) == 0)
        {
        }
    }
    return 0;
}
} // namespace

// Every row once: its own handler, its plain forward, or the unhandled report.
namespace
{
template <typename Command, typename Forward>
int32_t RunRow(const Access& a, Forward forward)
{
    if constexpr (Handler<Command>::kSpecial)
        return Handler<Command>::Run(a);
    else
    {
        using Tuple = typename CommandArgs<Command>::Tuple;
        constexpr bool kForwards = IsPlainForward(Command::kId) && Command::kTailKind == gfxcmd::kNoTail &&
                                   decltype(forward(std::declval<GfxDevice&>(), std::declval<Tuple&>()))::value;
        if constexpr (kForwards)
        {
            Tuple args = CommandArgs<Command>::Read(a.stream);
            forward(a.device, args);
            return 0;
        }
        else
        {
            a.worker.ReportUnhandledCommand(Command::kId, a.stream);
            return 1;
        }
    }
}

// A row's run, with the release of stream space its id asks for folded in.
using RowFunction = int32_t (*)(const Access&, uint32_t id);
#define GFX_CMD(id, name, publication, tail, ...) \
    {id, [](const Access& a, uint32_t) { \
         const int32_t result = \
             RunRow<gfxcmd::name>(a, [](auto& device, auto& args) { return Forward_##name(device, args, CommandSequence<gfxcmd::name>{}, 0); }); \
         if constexpr (PublishesAfter(id)) \
             a.stream.ReadReleaseData(); \
         return result; \
     }},
struct Row
{
    uint32_t id;
    RowFunction run;
};
constexpr Row kRows[] = {
#include "Runtime/GfxDevice/threaded/GfxCommands.def"
};
#undef GFX_CMD

// The reserved ids: the bytes after one cannot be trusted to be a command.
int32_t RunUnknown(const Access& a, uint32_t id)
{
    a.worker.ReportUnhandledCommand(id, a.stream);
    return 1;
}

struct DispatchTable
{
    RowFunction entries[gfxcmd::kCommandIdCount] = {};
    constexpr DispatchTable()
    {
        for (RowFunction& entry : entries)
            entry = &RunUnknown;
        for (const Row& row : kRows)
            entries[row.id - gfxcmd::kFirstCommandId] = row.run;
    }
};
constexpr DispatchTable kDispatch;
} // namespace

// ---- the worker ----

GfxDeviceWorker::GfxDeviceWorker(ThreadedStreamBuffer* mainStream)
    : m_MainStream(mainStream), m_ProgramRequests(CreateLockFreeQueue(kMemThread))
{
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    JoinThread();
    DestroyLockFreeQueue(m_ProgramRequests, kMemThread);
}

uint64_t GfxDeviceWorker::GetIdleNanoseconds() { return s_IdleNanoseconds.load(std::memory_order_relaxed); }

void GfxDeviceWorker::StartThread()
{
    m_Thread = VX_NEW(Thread, kMemThread);
    m_Thread->m_Name = kThreadName;
    m_Thread->m_TempAllocatorSize = kTempAllocatorSize;
    m_RealDevice->ReleaseThreadOwnership();
    m_Thread->SetPriority(ThreadPriority(GetThreadPriority()));
    m_Thread->Run(&GfxDeviceWorker::ThreadBody, this, 0, GetThreadAffinity());
    m_TookDevice.Wait();
}

void* GfxDeviceWorker::ThreadBody(void* data)
{
    auto* worker = static_cast<GfxDeviceWorker*>(data);
    worker->m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThread(uint64_t(GetCurrentThreadID()));
    if (auto* threadable = dynamic_cast<GfxThreadableDevice*>(worker->m_RealDevice))
        threadable->SetRunsOnRenderThread(1);
    worker->m_TookDevice.Signal();
    worker->m_MainStream->SetReaderWaitCallback(&MeasureReaderWait);
    worker->RunCommandStream(*worker->m_MainStream);
    return nullptr;
}

void GfxDeviceWorker::JoinThread()
{
    if (m_Thread != nullptr)
    {
        m_Thread->WaitForExit();
        VX_DELETE(m_Thread, kMemThread);
        m_Thread = nullptr;
    }
    SetRealGfxDeviceThread(uint64_t(GetCurrentThreadID()));
}

// Flattened: one command's reading and dispatch stay in the loop.
[[gnu::flatten]] void GfxDeviceWorker::RunCommandStream(ThreadedStreamBuffer& stream)
{
    ThreadedStreamBuffer* previous = m_CurrentStream;
    m_CurrentStream = &stream;
    uint32_t sincePublish = 0;
    ReadLineDropper dropper(stream);
    const Access access{*this, stream, *m_RealDevice};
    while (RunCommandWith(access) == 0)
    {
        if (++sincePublish == 64)
        {
            dropper.DropReadLines();
            stream.ReadReleaseData();
            sincePublish = 0;
        }
    }
    m_CurrentStream = previous;
}

[[gnu::flatten]] void GfxDeviceWorker::ReplayDisplayList(const uint8_t* bytes, uint32_t size)
{
    ThreadedStreamBuffer list(bytes, size);
    ThreadedStreamBuffer* previous = m_CurrentStream;
    m_CurrentStream = &list;
    const Access access{*this, list, *m_RealDevice};
    while (RunCommandWith(access) == 0)
    {
    }
    m_CurrentStream = previous;
}

int32_t GfxDeviceWorker::RunCommand(ThreadedStreamBuffer& stream) { return RunCommandWith(Access{*this, stream, *m_RealDevice}); }

namespace
{
// World matrices and one-stream, one-range draws make most of a frame's commands. With the whole
// of the larger in the stream they are read with one look at the limit and run without the
// table; anything else takes only its id here.
struct HotCommand
{
    uint32_t id;
    const Matrix4x4f* matrix;
    OneOfEachDraw draw;

    // An id, the padding before an 8-aligned head, the head and the rest of the draw.
    static constexpr uint64_t kMostSize = 4 + 4 + sizeof(ClientDrawBuffersHead) + OneOfEachDraw::kMostSizeAfterHead;

    template <typename Run>
    void Read(Run& run)
    {
        id = *static_cast<const uint32_t*>(run.GetReadDataPointer(4, 4));
        if (id == gfxcmd::SetWorldMatrix::kId)
            matrix = static_cast<const Matrix4x4f*>(run.GetReadDataPointer(gfxcmd::Mat4::kSize, gfxcmd::Mat4::kAlign));
        else if (id == gfxcmd::DrawBuffers::kId)
        {
            // Looked at through a copy: a draw of another shape leaves its head to its handler.
            Run ahead = run;
            const auto* head = static_cast<const ClientDrawBuffersHead*>(ahead.GetReadDataPointer(sizeof(ClientDrawBuffersHead), 8));
            if (OneOfEachDraw::IsShapeOf(*head))
            {
                draw.head = head;
                draw.ReadAfterHead(ahead);
                run = ahead;
            }
        }
    }
};
static_assert(std::is_same_v<gfxcmd::SetWorldMatrix::Items, gfxcmd::ItemList<gfxcmd::Mat4>> && IsPlainForward(gfxcmd::SetWorldMatrix::kId) &&
              !PublishesAfter(gfxcmd::SetWorldMatrix::kId) && !PublishesAfter(gfxcmd::DrawBuffers::kId));
} // namespace

int32_t GfxDeviceWorker::RunCommandWith(const Access& access)
{
    ThreadedStreamBuffer& stream = access.stream;
    HotCommand hot{0, nullptr, {nullptr, nullptr, nullptr}};
    if (stream.ReadIfWithin(HotCommand::kMostSize, [&](auto& run) { hot.Read(run); }))
    {
        stream.PrefetchReadAhead();
        if (hot.matrix != nullptr)
        {
            m_LastCommand = hot.id;
            access.device.SetWorldMatrix(*hot.matrix);
            return 0;
        }
        if (hot.draw.head != nullptr)
        {
            m_LastCommand = hot.id;
            hot.draw.Run(access.device);
            return 0;
        }
    }
    else
    {
        hot.id = gfxcmd::U32::Read(stream);
        stream.PrefetchReadAhead();
    }
    const uint32_t id = hot.id;
    // One look at the id: the table holds a run for every id of its range, the unknown ones too.
    const uint32_t index = id - gfxcmd::kFirstCommandId;
    const int32_t result = index < gfxcmd::kCommandIdCount ? kDispatch.entries[index](access, id) : RunUnknown(access, id);
    m_LastCommand = id;
    return result;
}

void GfxDeviceWorker::ReportUnhandledCommand(uint32_t id, ThreadedStreamBuffer&)
{
    char message[96];
    std::snprintf(message, sizeof(message), "Gfx command not handled: %d (Last command: %d)", int(id), int(m_LastCommand));
    LogMessageAt(message, "", 2501, kLogModeError);
}

const void* GfxDeviceWorker::ReadDataBlock(ThreadedStreamBuffer& stream, uint32_t size, bool byPointer)
{
    return gfxcmd::ReadBufferData(stream, size, byPointer, m_Scratch);
}

void GfxDeviceWorker::ReleaseDataBlock(ThreadedStreamBuffer& stream)
{
    stream.ReadReleaseData();
    std::vector<uint8_t>().swap(m_Scratch);
}

void GfxDeviceWorker::WaitOnCPUFence(uint32_t fence)
{
    while (!CPUFenceReached(fence, m_FenceCounter.load(std::memory_order_acquire)))
        m_Semaphores[kFencePassed].Wait();
}

bool GfxDeviceWorker::HasCPUFencePassed(uint32_t fence) const { return CPUFenceReached(fence, m_FenceCounter.load(std::memory_order_acquire)); }

void GfxDeviceWorker::GetLastFrameStats(GfxFrameStats& out)
{
    Mutex::AutoLock lock(m_StatsMutex);
    out = m_StatsSnapshot;
}
