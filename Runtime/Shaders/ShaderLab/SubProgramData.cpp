#include "Runtime/Shaders/ShaderLab/SubProgramData.h"
#include <cstring>
#include "Runtime/Utilities/Word.h"

using namespace ShaderLab;

namespace
{
// Reads words and strings and fails, for good, on the first field the bytes cannot hold.
class EntryReader
{
public:
    EntryReader(const uint8_t* data, uint32_t length) : m_Data(data), m_Left(length) {}

    bool Word(uint32_t& value)
    {
        if (m_Left < 4)
            return false;
        value = uint32_t(m_Data[0]) | uint32_t(m_Data[1]) << 8 | uint32_t(m_Data[2]) << 16 | uint32_t(m_Data[3]) << 24;
        Advance(4);
        return true;
    }
    bool Int(int32_t& value)
    {
        uint32_t word;
        if (!Word(word))
            return false;
        value = int32_t(word);
        return true;
    }
    // A length, the bytes, then padding to a multiple of 4 (as far as the entry goes).
    bool Bytes(const uint8_t*& bytes, uint32_t& length)
    {
        if (!Word(length) || m_Left < length)
            return false;
        bytes = m_Data;
        Advance(length);
        const uint32_t pad = (4 - (length & 3)) & 3;
        Advance(pad < m_Left ? pad : m_Left);
        return true;
    }
    bool String(core::string& text)
    {
        const uint8_t* bytes;
        uint32_t length;
        if (!Bytes(bytes, length))
            return false;
        text.assign(reinterpret_cast<const char*>(bytes), length);
        return true;
    }
    // A count whose elements need at least `minimumBytes` each must fit what is left.
    bool Count(uint32_t& count, uint32_t minimumBytes)
    {
        return Word(count) && uint64_t(count) * minimumBytes <= m_Left;
    }

private:
    void Advance(uint32_t n)
    {
        m_Data += n;
        m_Left -= n;
    }
    const uint8_t* m_Data;
    uint32_t m_Left;
};

struct StoredParameter
{
    core::string name{kMemString};
    int32_t type, rows, columns, isMatrix, arraySize, index;
};

bool ReadParameter(EntryReader& in, StoredParameter& p)
{
    return in.String(p.name) && in.Int(p.type) && in.Int(p.rows) && in.Int(p.columns) && in.Int(p.isMatrix) && in.Int(p.arraySize) && in.Int(p.index);
}

template <class Record>
Record Named(const core::string& name)
{
    Record record;
    record.m_Name = name;
    return record;
}

void AddValue(dynamic_array<VectorParameter>& vectors, dynamic_array<MatrixParameter>& matrices, const core::string& name, const StoredParameter& p)
{
    if (p.isMatrix != 0)
    {
        MatrixParameter& m = matrices.emplace_back(Named<MatrixParameter>(name));
        m.m_Index = p.index;
        m.m_ArraySize = p.arraySize;
        m.m_Type = int8_t(p.type);
        m.m_RowCount = int8_t(p.rows);
    }
    else
    {
        VectorParameter& v = vectors.emplace_back(Named<VectorParameter>(name));
        v.m_Index = p.index;
        v.m_ArraySize = p.arraySize;
        v.m_Type = int8_t(p.type);
        v.m_Dim = int8_t(p.columns);
    }
}

// A parameter of a constant buffer: into the struct its name starts with, else the buffer.
void AddBufferValue(ConstantBuffer& cb, const StoredParameter& p)
{
    const size_t dot = p.name.find('.');
    if (dot != core::string::npos)
        for (StructParameter& s : cb.m_StructParams)
            if (s.m_Name.size() == dot && std::memcmp(s.m_Name.c_str(), p.name.c_str(), dot) == 0)
            {
                AddValue(s.m_VectorMembers, s.m_MatrixMembers, core::string(p.name.c_str() + dot + 1), p);
                return;
            }
    AddValue(cb.m_VectorParams, cb.m_MatrixParams, p.name, p);
}
} // namespace

int32_t GetSubProgramDataType(const uint8_t* data, uint32_t length)
{
    EntryReader in(data, length);
    uint32_t version, type;
    if (!in.Word(version) || !in.Word(type) || version < kSubProgramDataFirstVersion)
        return 0;
    return int32_t(type);
}

bool ParseSubProgramData(const uint8_t* data, uint32_t length, SerializedSubProgram& record)
{
    EntryReader in(data, length);
    uint32_t version, type, skipped, count;
    if (!in.Word(version) || version < kSubProgramDataFirstVersion || !in.Word(type))
        return false;
    record.m_GpuProgramType = int32_t(type);
    for (int i = 0; i < 4; ++i)
        if (!in.Word(skipped))
            return false;

    if (!in.Count(count, 4))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        core::string keyword(kMemString);
        if (!in.String(keyword))
            return false;
        record.m_KeywordSet.Enable(ShaderKeywordRegistry::RegisterUserKeyword(keyword.c_str()));
    }

    const uint8_t* code;
    uint32_t codeLength;
    if (!in.Bytes(code, codeLength))
        return false;
    record.m_Code.assign(code, code + codeLength);

    uint32_t sourceMask;
    if (!in.Word(sourceMask))
        return false;
    record.m_Channels.m_SourceMap |= int32_t(sourceMask);
    if (!in.Count(count, 8))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        int32_t source, target;
        if (!in.Int(source) || !in.Int(target))
            return false;
        AddBindChannel(record.m_Channels, source, target, false);
    }

    uint32_t bufferCount;
    if (!in.Count(bufferCount, 12))
        return false;
    for (uint32_t b = 0; b < bufferCount; ++b)
    {
        core::string name(kMemString);
        int32_t size;
        uint32_t parameterCount;
        if (!in.String(name) || !in.Int(size) || !in.Count(parameterCount, 28))
            return false;
        // The first buffer is the program's loose values.
        ConstantBuffer* cb = nullptr;
        if (b > 0)
        {
            cb = &record.m_ConstantBuffers.emplace_back(Named<ConstantBuffer>(name));
            cb->m_Size = size;
        }
        for (uint32_t i = 0; i < parameterCount; ++i)
        {
            StoredParameter p;
            if (!ReadParameter(in, p))
                return false;
            if (cb != nullptr)
                AddBufferValue(*cb, p);
            else
                AddValue(record.m_VectorParams, record.m_MatrixParams, p.name, p);
        }
        if (version <= kSubProgramDataStructsVersion)
            continue;
        uint32_t structCount;
        if (!in.Count(structCount, 20))
            return false;
        for (uint32_t s = 0; s < structCount; ++s)
        {
            core::string structName(kMemString);
            int32_t index, arraySize, structSize;
            uint32_t memberCount;
            if (!in.String(structName) || !in.Int(index) || !in.Int(arraySize) || !in.Int(structSize) || !in.Count(memberCount, 28))
                return false;
            if (cb != nullptr)
            {
                StructParameter& sp = cb->m_StructParams.emplace_back(Named<StructParameter>(structName));
                sp.m_Index = index;
                sp.m_ArraySize = arraySize;
                sp.m_StructSize = structSize;
            }
            for (uint32_t m = 0; m < memberCount; ++m)
            {
                StoredParameter p;
                if (!ReadParameter(in, p))
                    return false;
                p.name = structName + "." + p.name;
                if (cb != nullptr)
                    AddBufferValue(*cb, p);
                else
                    AddValue(record.m_VectorParams, record.m_MatrixParams, p.name, p);
            }
        }
    }

    if (!in.Count(count, 16))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        core::string name(kMemString);
        int32_t kind, index, third;
        if (!in.String(name) || !in.Int(kind) || !in.Int(index) || !in.Int(third))
            return false;
        switch (kind)
        {
            case 0:
            {
                TextureParameter& t = record.m_TextureParams.emplace_back(Named<TextureParameter>(name));
                t.m_Index = index;
                t.m_SamplerIndex = 0;
                t.m_Dim = int8_t(third);
                if (version > kSubProgramDataTextureWordVersion)
                {
                    int32_t fourth;
                    if (!in.Int(fourth))
                        return false;
                    if (version > kSubProgramDataPackedTextureVersion)
                    {
                        t.m_MultiSampled = (fourth & 1) != 0;
                        t.m_Dim = int8_t((fourth >> 1) & 0x7F);
                        t.m_SamplerIndex = third;
                    }
                    else
                        t.m_MultiSampled = fourth != 0;
                }
                break;
            }
            case 1:
                record.m_ConstantBufferBindings.emplace_back(Named<BufferBinding>(name)).m_Index = index;
                break;
            case 2:
                record.m_BufferParams.emplace_back(Named<BufferBinding>(name)).m_Index = index;
                break;
            case 3:
            {
                UAVParameter& u = record.m_UAVParams.emplace_back(Named<UAVParameter>(name));
                u.m_Index = index;
                u.m_OriginalIndex = third;
                break;
            }
            case 4:
                record.m_Samplers.push_back(SamplerParameter{uint32_t(third), index});
                break;
            default:
                break;
        }
    }
    return true;
}

bool AddBindChannel(ParserBindChannels& channels, int32_t source, int32_t target, bool validate, core::string* errors)
{
    if (validate)
    {
        const bool known = (source == 0 && target == 0) || target == -1 || (target >= 13 && target <= 28) || (source == 1 && target == 1) ||
                           (source == 2 && target == 2) || (source == 3 && target == 3) || (source >= 4 && source <= 11 && target >= 4 && target <= 12);
        if (!known)
        {
            if (errors != nullptr)
                *errors += Format("Invalid channel binding (%d to %d)", source, target);
            return false;
        }
    }
    bool replaced = false;
    for (ShaderBindChannel& c : channels.m_Channels)
        if (c.target == int8_t(target))
        {
            c.source = int8_t(source);
            replaced = true;
            break;
        }
    if (!replaced)
        channels.m_Channels.push_back(ShaderBindChannel{int8_t(source), int8_t(target)});
    if (source >= 0 && source < 32)
        channels.m_SourceMap |= int32_t(1u << source);
    return true;
}
