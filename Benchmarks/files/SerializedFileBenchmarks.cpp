// Loading a serialized file of 100k small objects (open, read, integrate) against reading
// the same file's bytes into memory, the limit any loader works against.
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

void BM_LoadSerializedFile_Vx(benchmark::State& state)
{
    BenchFile& file = GetBenchFile();
    PersistentManager& pm = GetPersistentManager();
    std::vector<int32_t> ids;
    for (int i = 0; i < kObjectCount; ++i)
        ids.push_back(pm.GetInstanceIDFromPath(file.path.c_str(), i + 1));
    for (auto _ : state)
    {
        int result = pm.LoadFileCompletely(file.path.c_str());
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        for (int32_t id : ids)
            if (Object* o = Object::IDToPointer(id))
                DeleteObjectInternal(o);
        pm.UnloadSerializedFile(file.path.c_str(), true);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_LoadSerializedFile_Vx)->Unit(benchmark::kMillisecond);

void BM_LoadSerializedFile_Base(benchmark::State& state)
{
    BenchFile& file = GetBenchFile();
    std::vector<uint8_t> buffer;
    for (auto _ : state)
    {
        FILE* f = std::fopen(file.path.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        buffer.resize(size_t(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_LoadSerializedFile_Base)->Unit(benchmark::kMillisecond);
} // namespace
