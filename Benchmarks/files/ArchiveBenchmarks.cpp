// Block decoding through the decompressors beside the LZ4 and LZMA libraries called
// directly, and sequential reads of an archived file beside copies from memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
extern "C"
{
#include <lzma/LzmaDec.h>
}
#include "Runtime/File/ArchiveFileSystem.h"
#include "Runtime/File/Decompressor.h"
#include "Runtime/File/Tests/ArchiveTestSupport.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Tests/Fixtures/TemporaryFolder.h"

using namespace archivetest;

namespace
{
const size_t kBlock = 128 << 10;
const size_t kArchiveContent = 8 << 20;
const size_t kChunk = 16 << 10;

struct Blocks
{
    std::string content = Pattern(kBlock, 11);
    std::string lz4 = Lz4Compress(content);
    std::string lzma = LzmaCompress(content);
};
const Blocks& GetBlocks()
{
    static Blocks blocks;
    return blocks;
}

void* SdkAlloc(void*, size_t size) { return std::malloc(size); }
void SdkFree(void*, void* p) { std::free(p); }
ISzAlloc gSdkAlloc = {SdkAlloc, SdkFree};

void BM_Lz4Block_Vx(benchmark::State& state)
{
    const Blocks& b = GetBlocks();
    Lz4Decompressor d;
    std::string out(kBlock, '\0');
    for (auto _ : state)
    {
        uint64_t src = b.lz4.size(), dst = out.size();
        if (!d.DecompressMemory(b.lz4.data(), src, out.data(), dst))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kBlock));
}
BENCHMARK(BM_Lz4Block_Vx);

void BM_Lz4Block_Base(benchmark::State& state)
{
    const Blocks& b = GetBlocks();
    std::string out(kBlock, '\0');
    for (auto _ : state)
    {
        if (LZ4_decompress_safe(b.lz4.data(), out.data(), int(b.lz4.size()), int(out.size())) <= 0)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kBlock));
}
BENCHMARK(BM_Lz4Block_Base);

void BM_LzmaBlock_Vx(benchmark::State& state)
{
    const Blocks& b = GetBlocks();
    LzmaDecompressor d;
    std::string out(kBlock, '\0');
    for (auto _ : state)
    {
        uint64_t src = b.lzma.size(), dst = out.size();
        if (!d.DecompressMemory(b.lzma.data(), src, out.data(), dst))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kBlock));
}
BENCHMARK(BM_LzmaBlock_Vx);

void BM_LzmaBlock_Base(benchmark::State& state)
{
    const Blocks& b = GetBlocks();
    std::string out(kBlock, '\0');
    for (auto _ : state)
    {
        SizeT dst = out.size(), src = b.lzma.size() - LZMA_PROPS_SIZE;
        ELzmaStatus status;
        const Byte* in = reinterpret_cast<const Byte*>(b.lzma.data());
        if (LzmaDecode(reinterpret_cast<Byte*>(out.data()), &dst, in + LZMA_PROPS_SIZE, &src, in, LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &gSdkAlloc) != SZ_OK)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kBlock));
}
BENCHMARK(BM_LzmaBlock_Base);

// An archive of stored blocks in a temporary folder, removed when the program ends.
struct ArchiveFixture
{
    TemporaryFolder temp{"vx_bench_archive"};
    std::string folder = temp.String(), path, content = Pattern(kArchiveContent, 12);
    ArchiveFileSystem* fs = nullptr;

    ArchiveFixture()
    {
        path = folder + "/data.vexal3d";
        std::vector<TestBlock> blocks;
        for (size_t at = 0; at < content.size(); at += kBlock)
            blocks.push_back({content.substr(at, kBlock), 0, false, ""});
        const std::string bytes = BuildArchive(blocks, {{0, content.size(), 0, "big"}});
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        if (!GetFileSystem())
            CreateFileSystem();
        fs = VX_NEW(ArchiveFileSystem, kMemFile, kMemFile, folder.c_str());
        if (!fs->MountArchive(path.c_str(), nullptr))
            std::abort();
    }
};
ArchiveFixture& GetArchive()
{
    static ArchiveFixture fixture;
    return fixture;
}

void ReadArchiveSequentially(benchmark::State& state)
{
    ArchiveFixture& a = GetArchive();
    std::string out(kChunk, '\0');
    for (auto _ : state)
    {
        FileSystemEntry entry;
        entry.SetPathUnconverted((a.folder + "/big").c_str());
        a.fs->InitEntry(entry);
        FileAccessor file;
        file.Open(entry, kFileOpenRead);
        uint64_t got = 0;
        while (file.Read(kChunk, out.data(), got) && got > 0)
            benchmark::DoNotOptimize(out.data());
        file.Close();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kArchiveContent));
}
void BM_ArchiveSequentialRead_Vx(benchmark::State& state) { ReadArchiveSequentially(state); }
BENCHMARK(BM_ArchiveSequentialRead_Vx);

void BM_ArchiveSequentialRead_Base(benchmark::State& state)
{
    ArchiveFixture& a = GetArchive();
    std::string out(kChunk, '\0');
    for (auto _ : state)
    {
        for (size_t at = 0; at < a.content.size(); at += kChunk)
        {
            std::memcpy(out.data(), a.content.data() + at, std::min(kChunk, a.content.size() - at));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kArchiveContent));
}
BENCHMARK(BM_ArchiveSequentialRead_Base);
// The like-for-like pair: the same bytes read from the same file with read(2), chunk by chunk.
// (The memory copy above does not touch the file at all.)
void BM_ArchiveSequentialReadFile_Vx(benchmark::State& state) { ReadArchiveSequentially(state); }
BENCHMARK(BM_ArchiveSequentialReadFile_Vx);

void BM_ArchiveSequentialReadFile_Base(benchmark::State& state)
{
    ArchiveFixture& a = GetArchive();
    std::string out(kChunk, '\0');
    for (auto _ : state)
    {
        const int fd = ::open(a.path.c_str(), O_RDONLY);
        size_t left = a.content.size();
        while (left > 0)
        {
            const ssize_t got = ::read(fd, out.data(), std::min(kChunk, left));
            if (got <= 0)
                break;
            left -= size_t(got);
            benchmark::DoNotOptimize(out.data());
        }
        ::close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kArchiveContent));
}
BENCHMARK(BM_ArchiveSequentialReadFile_Base);
}
