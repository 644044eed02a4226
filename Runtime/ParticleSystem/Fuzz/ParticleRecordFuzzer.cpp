// Feeds arbitrary bytes to the particle system's reader as its stored record. An input that
// starts with 'P' patches a record the writer made of a new system (each three bytes: a
// 16-bit offset and the byte to put there), so the damage lands inside a record of the right
// shape; any other input is read as it is.
#include <cstdint>
#include "Runtime/BaseClasses/ObjectTransfers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Fixtures/FuzzStartup.h"

namespace
{
const dynamic_array<uint8_t>& NewSystemRecord()
{
    static const dynamic_array<uint8_t>* record = [] {
        auto* bytes = new dynamic_array<uint8_t>(kMemTempAlloc);
        ParticleSystem* system = CreateObjectFromCode<ParticleSystem>(kInitAfterLoadInstantiate, kMemParticles);
        DirectBinaryWrite writer(0);
        writer.GetCursor().InitWrite(*bytes);
        RunObjectTransfer(*system, writer);
        writer.GetCursor().CompleteWriting();
        DeleteObjectInternal(system);
        return bytes;
    }();
    return *record;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectFuzzTargetOnce();
    std::vector<uint8_t> record;
    if (size > 0 && data[0] == 'P')
    {
        const dynamic_array<uint8_t>& fresh = NewSystemRecord();
        record.assign(fresh.begin(), fresh.end());
        for (size_t i = 1; i + 3 <= size; i += 3)
        {
            const size_t at = size_t(data[i] | data[i + 1] << 8);
            if (at < record.size())
                record[at] = data[i + 2];
        }
    }
    else
        record.assign(data, data + size);
    ParticleSystem* system = CreateObjectFromCode<ParticleSystem>(kInitAfterLoadInstantiate, kMemParticles);
    DirectBinaryRead reader;
    reader.GetCursor().Init(record.data(), record.size());
    RunObjectTransfer(*system, reader);
    DeleteObjectInternal(system);
    return 0;
}
