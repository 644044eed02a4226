// Loading a serialized file of 100k small objects (open, read, integrate) against reading
// the same file's bytes into memory, the limit any loader works against. That baseline makes
// no object, so the Objects pair sets the load beside a plain loop that reads the same bytes
// and also makes every object: produced under its instance ID and registered, its two fields
// copied from its bytes, marked persistent and given its after-load call.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

class BenchSmallObject : public EditorExtension
{
    VX_DECLARE_OBJECT(BenchSmallObject, EditorExtension)
    DECLARE_SERIALIZE(BenchSmallObject)
public:
    BenchSmallObject(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    int32_t m_Value = 0;
    float m_Weight = 0;
};

template <class TransferFunction>
void BenchSmallObject::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Value);
    TRANSFER(m_Weight);
}

VX_IMPLEMENT_OBJECT_OWN_RECORD(BenchSmallObject, "BenchSmallObject", 32101, kTypeFlagsNone);
IMPLEMENT_OBJECT_SERIALIZE(BenchSmallObject)

namespace
{
constexpr int kObjectCount = 100000;

template <class T>
void Put(std::vector<uint8_t>& out, T value)
{
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}
void PutBig(std::vector<uint8_t>& out, uint32_t value)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(value >> s));
}

// Version 17, little-endian, no type trees, one type, 8-byte objects.
std::vector<uint8_t> MakeFile()
{
    const char version[] = "bench\n2";
    std::vector<uint8_t> m(version, version + sizeof(version));
    Put<uint32_t>(m, 9);
    Put<uint8_t>(m, 0);
    Put<int32_t>(m, 1);
    Put<int32_t>(m, 32101);
    Put<uint8_t>(m, 0);
    Put<int16_t>(m, -1);
    m.insert(m.end(), 16, 0);
    Put<int32_t>(m, kObjectCount);
    for (int i = 0; i < kObjectCount; ++i)
    {
        while (m.size() % 4)
            m.push_back(0);
        Put<int64_t>(m, i + 1);
        Put<uint32_t>(m, uint32_t(8 * i));
        Put<uint32_t>(m, 8);
        Put<uint32_t>(m, 0);
    }
    Put<int32_t>(m, 0);
    Put<int32_t>(m, 0);
    m.push_back(0);
    uint32_t dataOffset = uint32_t((20 + m.size() + 15) & ~size_t(15));
    std::vector<uint8_t> f;
    PutBig(f, uint32_t(m.size()));
    PutBig(f, dataOffset + 8 * kObjectCount);
    PutBig(f, 17);
    PutBig(f, dataOffset);
    f.insert(f.end(), 4, 0);
    f.insert(f.end(), m.begin(), m.end());
    f.resize(dataOffset, 0);
    for (int i = 0; i < kObjectCount; ++i)
    {
        Put<int32_t>(f, i);
        Put<float>(f, 0.5f * float(i));
    }
    return f;
}

struct BenchFile
{
    std::string path;
    BenchFile()
    {
        if (!ObjectRegistryExists())
        {
            InitializeObjectModel();
            AssignTypeIndices();
        }
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        if (GetAsyncReadManager() == nullptr)
            AsyncReadManager::Create();
        InitPersistentManager();
        path = "/tmp/vx_bench_serialized_" + std::to_string(getpid()) + ".assets";
        std::vector<uint8_t> bytes = MakeFile();
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    ~BenchFile() { std::remove(path.c_str()); }
};

BenchFile& GetBenchFile()
{
    static BenchFile file;
    return file;
}

// Deletes what a load made, by the IDs the path has now (an unload that frees the path's list
// gives the next load fresh IDs), and counts it.
int64_t DeleteLoadedObjects(const BenchFile& file)
{
    PersistentManager& pm = GetPersistentManager();
    int64_t deleted = 0;
    for (int i = 0; i < kObjectCount; ++i)
        if (Object* o = Object::IDToPointer(pm.GetInstanceIDFromPath(file.path.c_str(), i + 1)))
            DeleteObjectInternal(o), ++deleted;
    return deleted;
}

void LoadSerializedFile(benchmark::State& state)
{
    BenchFile& file = GetBenchFile();
    PersistentManager& pm = GetPersistentManager();
    int64_t loaded = 0;
    for (auto _ : state)
    {
        int result = pm.LoadFileCompletely(file.path.c_str());
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        loaded += DeleteLoadedObjects(file);
        pm.UnloadSerializedFile(file.path.c_str(), true);
        state.ResumeTiming();
    }
    if (loaded != int64_t(state.iterations()) * kObjectCount)
        state.SkipWithError("a load lost objects");
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
void BM_LoadSerializedFile_Vx(benchmark::State& state) { LoadSerializedFile(state); }
BENCHMARK(BM_LoadSerializedFile_Vx)->Unit(benchmark::kMillisecond);

// The baselines' read: the file's bytes into the buffer, the count read answered.
size_t ReadWholeFile(const std::string& path, std::vector<uint8_t>& buffer)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    buffer.resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
    std::fclose(f);
    return got;
}

void BM_LoadSerializedFile_Base(benchmark::State& state)
{
    BenchFile& file = GetBenchFile();
    std::vector<uint8_t> buffer;
    for (auto _ : state)
    {
        const size_t got = ReadWholeFile(file.path, buffer);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_LoadSerializedFile_Base)->Unit(benchmark::kMillisecond);

void BM_LoadSerializedFileObjects_Vx(benchmark::State& state) { LoadSerializedFile(state); }
BENCHMARK(BM_LoadSerializedFileObjects_Vx)->Unit(benchmark::kMillisecond);

void BM_LoadSerializedFileObjects_Base(benchmark::State& state)
{
    BenchFile& file = GetBenchFile();
    std::vector<int32_t> ids;
    for (int i = 0; i < kObjectCount; ++i)
        ids.push_back(GetPersistentManager().GetInstanceIDFromPath(file.path.c_str(), i + 1));
    const RuntimeTypeInfo* type = BenchSmallObject::GetTypeStatic();
    std::vector<uint8_t> buffer;
    for (auto _ : state)
    {
        const size_t got = ReadWholeFile(file.path, buffer);
        // The data offset is the header's fourth big-endian word; the objects lie back to back.
        const uint32_t dataOffset = uint32_t(buffer[12]) << 24 | uint32_t(buffer[13]) << 16 | uint32_t(buffer[14]) << 8 | buffer[15];
        if (got != buffer.size() || dataOffset + 8ull * kObjectCount > got)
            return state.SkipWithError("short file");
        const uint8_t* data = buffer.data() + dataOffset;
        for (int i = 0; i < kObjectCount; ++i)
        {
            auto* o = static_cast<BenchSmallObject*>(Object::Produce(type, type, ids[size_t(i)], kMemBaseObject, CreationMode::Default));
            std::memcpy(&o->m_Value, data + 8 * i, 4);
            std::memcpy(&o->m_Weight, data + 8 * i + 4, 4);
            o->SetIsPersistent(true);
            o->InitAfterLoad(kInitAfterLoadForgetActivity);
        }
        state.PauseTiming();
        for (int32_t id : ids)
            DeleteObjectInternal(Object::IDToPointer(id));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_LoadSerializedFileObjects_Base)->Unit(benchmark::kMillisecond);
} // namespace
