// The binary save format: 100k each of named int32, float and 8-character string entries,
// written by BinaryDataWriter into a memory stream against a hand-written writer of the same
// bytes into the same stream, and read back by BinaryDataReader against a hand-written decoder that makes the same
// strings (names and values).
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Host/ManagedRuntime/Runtime.h"
#include "Managed/Serializer/DataFormats/BinaryDataReader.h"
#include "Managed/Serializer/DataFormats/BinaryDataWriter.h"

using namespace vexrt;
using namespace Parvex::Serialization;

namespace
{
constexpr int32_t kTriples = 100000;
// Two entries of 1 + 15 + 4 bytes and one of 1 + 15 + 21.
constexpr int32_t kTripleBytes = 77;

struct Inputs
{
    String* intName;
    String* floatName;
    String* stringName;
    String* text;
};

Inputs MakeInputs()
{
    vexrt::Initialize();
    return {NewStringUTF8("level"), NewStringUTF8("speed"), NewStringUTF8("label"), NewStringUTF8("ABCDEFGH")};
}

void WriteAll(IDataWriter* writer, const Inputs& in)
{
    for (int32_t i = 0; i < kTriples; ++i)
    {
        writer->WriteInt32(in.intName, i);
        writer->WriteSingle(in.floatName, float(i) * 0.5f);
        writer->WriteString(in.stringName, in.text);
    }
}

// The same bytes, stored by hand into memory reserved once.
struct HandWriter
{
    std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kTriples) * kTripleBytes);
    size_t size = 0;
    void Raw(const void* p, size_t n)
    {
        std::memcpy(bytes.data() + size, p, n);
        size += n;
    }
    void Byte(uint8_t b) { bytes[size++] = b; }
    void Text(const String* s)
    {
        int32_t n = s->Length();
        Byte(1);
        Raw(&n, 4);
        Raw(s->Chars(), size_t(n) * 2);
    }
    template <class T>
    void Entry(uint8_t code, const String* name, T value)
    {
        Byte(code);
        Text(name);
        Raw(&value, sizeof value);
    }
};

void HandWrite(HandWriter& w, const Inputs& in)
{
    w.size = 0;
    for (int32_t i = 0; i < kTriples; ++i)
    {
        w.Entry<int32_t>(23, in.intName, i);
        w.Entry<float>(31, in.floatName, float(i) * 0.5f);
        w.Byte(39);
        w.Text(in.stringName);
        w.Text(in.text);
    }
}

std::vector<uint8_t> HandWritten(const Inputs& in)
{
    HandWriter w;
    HandWrite(w, in);
    w.bytes.resize(w.size);
    return w.bytes;
}

void BM_BinaryWrite_Vx(benchmark::State& state)
{
    Inputs in = MakeInputs();
    MemoryStream* stream = MemoryStream::Create(kTriples * kTripleBytes);
    BinaryDataWriter* writer = BinaryDataWriter::Create(stream, nullptr);
    for (auto _ : state)
    {
        stream->SetLength(0);
        writer->PrepareNewSession();
        WriteAll(writer, in);
        writer->FlushToStream();
        benchmark::DoNotOptimize(stream->get_Length());
    }
    ArrayOf<uint8_t>* written = stream->ToArray();
    if (std::vector<uint8_t>(written->Elements(), written->Elements() + written->Length()) != HandWritten(in))
        state.SkipWithError("the writer's bytes differ from the hand-written ones");
}

void BM_BinaryWrite_Base(benchmark::State& state)
{
    Inputs in = MakeInputs();
    HandWriter w;
    MemoryStream* stream = MemoryStream::Create(kTriples * kTripleBytes);
    for (auto _ : state)
    {
        stream->SetLength(0);
        HandWrite(w, in);
        stream->WriteBytes(w.bytes.data(), int32_t(w.size));
        benchmark::DoNotOptimize(stream->get_Length());
    }
}
BENCHMARK(BM_BinaryWrite_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryWrite_Base)->Unit(benchmark::kMillisecond);

ArrayOf<uint8_t>* SaveBytes(const Inputs& in)
{
    std::vector<uint8_t> bytes = HandWritten(in);
    auto* array = ArrayOf<uint8_t>::New(int32_t(bytes.size()));
    std::memcpy(array->Elements(), bytes.data(), bytes.size());
    return array;
}

void BM_BinaryRead_Vx(benchmark::State& state)
{
    Inputs in = MakeInputs();
    ArrayOf<uint8_t>* bytes = SaveBytes(in);
    MemoryStream* stream = MemoryStream::Create(bytes, 0, int32_t(bytes->Length()), false, true);
    BinaryDataReader* reader = BinaryDataReader::Create(stream, nullptr);
    int64_t sum = 0;
    for (auto _ : state)
    {
        reader->PrepareNewSession();
        for (int32_t i = 0; i < kTriples; ++i)
        {
            int32_t n = 0;
            float f = 0;
            String* s = nullptr;
            reader->ReadInt32(n);
            reader->ReadSingle(f);
            reader->ReadString(s);
            sum += n + int64_t(f) + s->Length();
        }
        benchmark::DoNotOptimize(sum);
    }
}

// Names and string values become strings, as the reader makes them.
void BM_BinaryRead_Base(benchmark::State& state)
{
    Inputs in = MakeInputs();
    ArrayOf<uint8_t>* bytes = SaveBytes(in);
    int64_t sum = 0;
    for (auto _ : state)
    {
        const uint8_t* p = bytes->Elements();
        const uint8_t* end = p + bytes->Length();
        auto text = [&p]() {
            int32_t n;
            std::memcpy(&n, p + 1, 4);
            String* s = NewString(reinterpret_cast<const char16_t*>(p + 5), n);
            p += 5 + 2 * size_t(n);
            return s;
        };
        while (p < end)
        {
            const uint8_t code = *p++;
            String* name = text();
            benchmark::DoNotOptimize(name);
            if (code == 23)
            {
                int32_t n;
                std::memcpy(&n, p, 4);
                p += 4;
                sum += n;
            }
            else if (code == 31)
            {
                float f;
                std::memcpy(&f, p, 4);
                p += 4;
                sum += int64_t(f);
            }
            else
                sum += text()->Length();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BinaryRead_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryRead_Base)->Unit(benchmark::kMillisecond);
} // namespace
