// Feeds arbitrary text to the JSON reader, copied and parsed in place, into a record of
// every kind of field; what it reads is written back and must parse again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace
{
bool QuietConsole(int, const char*, va_list) { return false; }

struct Leaf
{
    int16_t m_Small = 0;
    uint8_t m_Flag = 0;
    float m_Value = 0;
    core::string m_Name;
    static const char* GetTypeString() { return "FuzzLeaf"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(m_Small);
        transfer.Transfer(m_Flag, "m_Flag", kTreatIntegerValueAsBoolean);
        if (transfer.IsVersionSmallerOrEqual(1))
            TRANSFER(m_Name);
        TRANSFER(m_Value);
    }
};

struct Record
{
    int32_t m_Int = 0;
    uint32_t m_Unsigned = 0;
    int64_t m_Hex = 0;
    uint64_t m_Big = 0;
    double m_Double = 0;
    bool m_Enabled = false;
    core::string m_Text;
    Vector3f m_Position;
    Matrix4x4f m_Matrix;
    Gradient m_Gradient;
    AnimationCurve m_Curve;
    Leaf m_Leaf;
    dynamic_array<Leaf> m_Leaves{kMemTempAlloc};
    dynamic_array<dynamic_array<int32_t>> m_Grid{kMemTempAlloc};
    dynamic_array<core::string> m_Names{kMemTempAlloc};
    dynamic_array<uint8_t> m_Blob{kMemTempAlloc};
    static const char* GetTypeString() { return "FuzzRecord"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Int);
        TRANSFER(m_Unsigned);
        transfer.Transfer(m_Hex, "m_Hex", kTransferAsHex64);
        TRANSFER(m_Big);
        TRANSFER(m_Double);
        TRANSFER(m_Enabled);
        transfer.Transfer(m_Text, "m_Text", kIgnoreInMetaFiles);
        TRANSFER(m_Position);
        TRANSFER(m_Matrix);
        TRANSFER(m_Gradient);
        TRANSFER(m_Curve);
        TRANSFER(m_Leaf);
        TRANSFER(m_Leaves);
        TRANSFER(m_Grid);
        TRANSFER(m_Names);
        int32_t size = int32_t(m_Blob.size());
        transfer.TransferTypelessDataHeader(&size, "m_Blob");
        if constexpr (TransferFunction::IsReading())
            m_Blob.resize_initialized(size_t(size));
        transfer.TransferTypelessData(size_t(size), m_Blob.data());
    }
};

void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RegisterBuild();
    RecordMainThread();
    GetMemoryManager().InitializeMainThread();
    SetConsoleOutputHook(&QuietConsole);
    RegisterAllowNameConversion("FuzzLeaf", "m_OldValue", "m_Value");
}

void ReadAndRewrite(JSONRead& reader)
{
    ReportJSONReadProblems(reader);
    Record record;
    reader.TransferRoot(record);

    JSONWrite writer;
    writer.TransferRoot(record);
    core::string text;
    writer.OutputToString(text, (record.m_Int & 1) != 0);
    JSONRead again(text.c_str(), text.size(), 0);
    if (again.HasParseError() || !again.IsRootObject())
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartOnce();
    const uint32_t options = size > 0 && (data[0] & 1) != 0 ? 0x2 : 0;
    {
        JSONRead reader(reinterpret_cast<const char*>(data), size, options);
        ReadAndRewrite(reader);
    }
    std::vector<char> buffer(data, data + size);
    buffer.push_back('\0');
    JSONRead inPlace(buffer.data(), size, options, 0, true);
    ReadAndRewrite(inPlace);
    return 0;
}
