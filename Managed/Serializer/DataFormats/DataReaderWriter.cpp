#include "Managed/Serializer/DataFormats/DataReaderWriter.h"
#include <algorithm>
#include <string>
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace Parvex::Serialization
{
using namespace vexrt;

TestHook<bool(IDataReader*, Class*, vexrt::Object*&)> gReadNodeValueHook;

const char* EntryTypeName(EntryType kind)
{
#define VX_KIND_NAME(name, value) \
    case EntryType::name: return #name;
    switch (kind)
    {
        VX_VALUES_EntryType(VX_KIND_NAME)
    }
#undef VX_KIND_NAME
    return "Invalid";
}

void BaseDataReaderWriter::RaiseNoOpenNode() { Raise<InvalidOperationException>("There is no open node to end."); }

// ---- BaseDataReaderWriter ----

void BaseDataReaderWriter::CreateNodeStack()
{
    m_Nodes = ArrayOf<NodeInfo>::New(kInitialNodeCapacity);
    m_NodeCount = 0;
}

void BaseDataReaderWriter::GrowNodes()
{
    auto* grown = ArrayOf<NodeInfo>::New(int32_t(m_Nodes->Length()) * 2);
    std::copy(m_Nodes->Elements(), m_Nodes->Elements() + m_NodeCount, grown->Elements());
    m_Nodes = grown;
}

void BaseDataReaderWriter::PushArray()
{
    if (m_NodeCount >= int32_t(m_Nodes->Length()))
        GrowNodes();
    NodeInfo array;
    if (m_NodeCount > 0 && !CurrentNode().IsArray)
    {
        array = CurrentNode();
        array.IsArray = true;
    }
    else
        array = NodeInfo(nullptr, -1, nullptr, true);
    m_Nodes->Elements()[m_NodeCount++] = array;
}

void BaseDataReaderWriter::PopArray()
{
    if (m_NodeCount == 0)
        RaiseNoOpenNode();
    if (!CurrentNode().IsArray)
        Raise<InvalidOperationException>("The innermost open node is not an array.");
    --m_NodeCount;
}

// ---- IDataWriter ----

void IDataWriter::InitializeBase(Stream* stream, SerializationContext* context)
{
    CreateNodeStack();
    m_Context = context;
    if (stream)
        set_Stream(stream);
}

void IDataWriter::set_Stream(Stream* stream)
{
    if (!stream)
        RaiseArgumentNull("value");
    if (!stream->get_CanWrite())
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "The stream cannot be written.", "value"));
    m_Stream = stream;
}

void IDataWriter::FlushToStream()
{
    if (!m_Stream)
        Raise<InvalidOperationException>("The writer has no stream.");
    m_Stream->Flush();
}

// ---- IDataReader ----

void IDataReader::InitializeBase(Stream* stream, DeserializationContext* context)
{
    CreateNodeStack();
    m_Context = context;
    if (stream)
        set_Stream(stream);
}

void IDataReader::set_Stream(Stream* stream)
{
    if (!stream)
        RaiseArgumentNull("value");
    if (!stream->get_CanRead())
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "The stream cannot be read.", "value"));
    m_Stream = stream;
}

bool IDataReader::AcceptKind(EntryType kind, EntryType alternative)
{
    EntryType peeked = PeekEntry();
    if (peeked == kind || (alternative != EntryType::Invalid && peeked == alternative))
        return true;
    SkipEntry();
    return false;
}

bool IDataReader::AcceptStart(EntryType kind)
{
    if (!AcceptKind(kind))
        return false;
    if (NestingDepth() < kMaxNestingDepth)
        return true;
    StopAtNestingLimit();
    return false;
}

void IDataReader::ReportDataEnd()
{
    if (m_ReportedDataEnd)
        return;
    m_ReportedDataEnd = true;
    const int64_t offset = DataOffset();
    std::string message = offset >= 0 ? "The data ends at byte " + std::to_string(offset) : std::string("The data ends");
    if (get_NodeDepth() > 0)
        message += std::string(get_IsInArrayNode() ? " inside an array of the node '" : " inside the node '") + Utf8(get_CurrentNodeName()) + "'";
    else
        message += " where a value was expected";
    get_Context()->get_Config()->get_DebugContext()->LogError(NewStringUTF8((message + "; what was read is incomplete.").c_str()));
}

bool IDataReader::SkipToEnd(EntryType end)
{
    const EntryType stray = end == EntryType::NodeEnd ? EntryType::ArrayEnd : EntryType::NodeEnd;
    EntryType kind = PeekEntry();
    while (kind != end && kind != EntryType::StreamEnd)
    {
        if (kind == stray)
        {
            get_Context()->get_Config()->get_DebugContext()->LogError(
                NewStringUTF8(end == EntryType::NodeEnd ? "A stray end of array inside a node was dropped." : "A stray end of node inside an array was dropped."));
            kind = MoveToNextEntry();
        }
        else
        {
            SkipEntry();
            kind = PeekEntry();
        }
    }
    if (kind != end)
        ReportDataEnd();
    return kind == end;
}

void IDataReader::SkipEntry()
{
    EntryType kind = PeekEntry();
    if (kind == EntryType::NodeStart)
    {
        Class* type = nullptr;
        EnterNode(type);
        struct ExitOnLeave
        {
            IDataReader* reader;
            ~ExitOnLeave() noexcept(false)
            {
                if (std::uncaught_exceptions())
                {
                    try
                    {
                        reader->ExitNode();
                    }
                    catch (...)
                    {
                    }
                }
                else
                    reader->ExitNode();
            }
        } exit{this};
        auto readValue = gReadNodeValueHook.Resolve(&ReadNodeValue);
        vexrt::Object* value = nullptr;
        if (type && readValue && readValue(this, type, value))
        {
            if (get_CurrentNodeId() >= 0)
                get_Context()->RegisterInternalReference(get_CurrentNodeId(), value);
            return;
        }
        for (;;)
        {
            kind = PeekEntry();
            if (kind == EntryType::ArrayEnd)
                MoveToNextEntry();
            else if (kind == EntryType::NodeEnd || kind == EntryType::StreamEnd)
                return;
            else
                SkipEntry();
        }
    }
    if (kind == EntryType::NodeEnd || kind == EntryType::ArrayEnd)
        return;
    if (kind == EntryType::ArrayStart)
    {
        if (NestingDepth() >= kMaxNestingDepth)
        {
            StopAtNestingLimit();
            return;
        }
        MoveToNextEntry();
        ++m_SkippedArrayDepth;
        struct Leave
        {
            int32_t& depth;
            ~Leave() { --depth; }
        } leave{m_SkippedArrayDepth};
        for (;;)
        {
            kind = PeekEntry();
            if (kind == EntryType::NodeEnd)
                MoveToNextEntry();
            else if (kind == EntryType::StreamEnd)
                return;
            else if (kind == EntryType::ArrayEnd)
            {
                MoveToNextEntry();
                return;
            }
            else
                SkipEntry();
        }
    }
    MoveToNextEntry();
}

} // namespace Parvex::Serialization
