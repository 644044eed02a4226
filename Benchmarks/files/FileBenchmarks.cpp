// Sequential reads through the file block cache and small-file open/read/close
// through the engine's file system, each beside plain POSIX calls.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/CacheCursor.h"
#include "Runtime/File/FileCacherRead.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
constexpr size_t kBigFileSize = 256u << 20;
constexpr size_t kBlockSize = 1u << 20;
constexpr size_t kSmallFileSize = 4096;

// Files in a temporary folder, removed when the program ends.
struct Files
{
    TemporaryFolder temp{"vx_bench_files"};
    std::string folder = temp.String(), big, small;

    Files()
    {
        big = folder + "/big.bin";
        small = folder + "/small.bin";
        WriteFile(big, kBigFileSize);
        WriteFile(small, kSmallFileSize);
        CreateFileSystem();
        AsyncReadManager::Create();
    }
    ~Files()
    {
        AsyncReadManager::Destroy();
        DestroyFileSystem();
    }
    static void WriteFile(const std::string& path, size_t size)
    {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<uint64_t> chunk(kBlockSize / 8);
        for (size_t written = 0; written < size;)
        {
            for (size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = written / 8 + i;
            size_t count = std::min(size - written, kBlockSize);
            if (write(fd, chunk.data(), count) != ssize_t(count))
                std::abort();
            written += count;
        }
        close(fd);
    }
};

Files& GetFiles()
{
    static Files files;
    return files;
}

// Consumes every 64-bit value of the file through the cursor's typed reads.
void SequentialSum(benchmark::State& state, bool readAhead)
{
    Files& files = GetFiles();
    for (auto _ : state)
    {
        FileCacherRead reader(kMemFile, core::string(files.big.c_str()), kBlockSize, readAhead);
        CacheCursorReader cursor;
        cursor.Init(reader, 0, kBigFileSize);
        uint64_t sum = 0;
        for (size_t i = 0; i < kBigFileSize / 8; ++i)
            sum += cursor.ReadUInt64();
        cursor.End();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigFileSize));
}
void BM_SequentialSum_Vx(benchmark::State& state) { SequentialSum(state, false); }
// Read-ahead hands each block over from the read thread: it pays off on slow
// storage, not on a file already in the page cache.
void BM_SequentialSumReadAhead_Vx(benchmark::State& state) { SequentialSum(state, true); }

void BM_SequentialSum_Base(benchmark::State& state)
{
    Files& files = GetFiles();
    std::vector<uint64_t> buffer(kBlockSize / 8);
    for (auto _ : state)
    {
        int fd = open(files.big.c_str(), O_RDONLY);
        uint64_t sum = 0;
        ssize_t got;
        while ((got = read(fd, buffer.data(), kBlockSize)) > 0)
            for (size_t i = 0; i < size_t(got) / 8; ++i)
                sum += buffer[i];
        close(fd);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigFileSize));
}

// Every block of the file through the block cache, against read(2) into a buffer
// of the block size.
void BM_SequentialBlocks_Vx(benchmark::State& state)
{
    Files& files = GetFiles();
    // Like the baseline's buffer, the cache's blocks are made once.
    FileCacherRead reader(kMemFile, core::string(files.big.c_str()), kBlockSize, false);
    for (auto _ : state)
    {
        for (int32_t block = 0; block < int32_t(kBigFileSize / kBlockSize); ++block)
        {
            uint8_t *begin, *end;
            reader.LockCacheBlock(block, &begin, &end);
            benchmark::DoNotOptimize(begin);
            reader.UnlockCacheBlock(block);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigFileSize));
}

void BM_SequentialBlocks_Base(benchmark::State& state)
{
    Files& files = GetFiles();
    std::vector<uint8_t> buffer(kBlockSize);
    for (auto _ : state)
    {
        int fd = open(files.big.c_str(), O_RDONLY);
        while (read(fd, buffer.data(), kBlockSize) > 0)
            benchmark::DoNotOptimize(buffer.data());
        close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigFileSize));
}

void BM_SmallFileOpenReadClose_Vx(benchmark::State& state)
{
    Files& files = GetFiles();
    char buffer[kSmallFileSize];
    for (auto _ : state)
    {
        FileAccessor file;
        uint64_t got = 0;
        file.OpenPath(files.small.c_str(), kFileOpenRead);
        file.Read(sizeof(buffer), buffer, got);
        file.Close();
        benchmark::DoNotOptimize(got);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_SmallFileOpenReadClose_Base(benchmark::State& state)
{
    Files& files = GetFiles();
    char buffer[kSmallFileSize];
    for (auto _ : state)
    {
        int fd = open(files.small.c_str(), O_RDONLY);
        ssize_t got = read(fd, buffer, sizeof(buffer));
        close(fd);
        benchmark::DoNotOptimize(got);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
} // namespace

BENCHMARK(BM_SequentialSum_Vx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SequentialSum_Base)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SequentialSumReadAhead_Vx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SequentialSum_Base)->Name("BM_SequentialSumReadAhead_Base")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SequentialBlocks_Vx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SequentialBlocks_Base)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallFileOpenReadClose_Vx)->UseRealTime();
BENCHMARK(BM_SmallFileOpenReadClose_Base)->UseRealTime();
