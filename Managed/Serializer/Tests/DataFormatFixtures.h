// What the data format tests share: byte arrays laid by hand, a writer run into bytes, a reader
// over bytes with a recording logger, and a binder whose names are one letter.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>
#include "Managed/Serializer/DataFormats/BinaryDataReader.h"
#include "Managed/Serializer/DataFormats/BinaryDataWriter.h"
#include "Managed/Serializer/Tests/SerializerTestTypes.h"

namespace sertest
{
using namespace Parvex::Serialization;

inline ArrayOf<uint8_t>* ByteArray(const std::vector<uint8_t>& bytes)
{
    auto* array = ArrayOf<uint8_t>::New(int32_t(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), array->Elements());
    return array;
}

inline std::vector<uint8_t> StreamBytes(MemoryStream* stream)
{
    ArrayOf<uint8_t>* array = stream->ToArray();
    return std::vector<uint8_t>(array->Elements(), array->Elements() + array->Length());
}

// The bytes a writer produces from one run.
template <class Fn>
std::vector<uint8_t> Written(Fn write, bool oneByteStrings = false)
{
    MemoryStream* stream = MemoryStream::Create();
    BinaryDataWriter* writer = BinaryDataWriter::Create(stream, nullptr);
    writer->PreferOneByteStrings = oneByteStrings;
    writer->PrepareNewSession();
    write(writer);
    writer->FlushToStream();
    return StreamBytes(stream);
}

inline std::vector<std::string>& Logged()
{
    static std::vector<std::string> logged;
    return logged;
}

inline CustomLogger* RecordingLogger()
{
    Logged().clear();
    return CustomLogger::Create(TextCallback::Create(nullptr, [](Object*, String* m) { Logged().push_back("warning " + U(m)); }),
                                TextCallback::Create(nullptr, [](Object*, String* m) { Logged().push_back("error " + U(m)); }),
                                ExceptionCallback::Create(nullptr, [](Object*, Exception* e) { Logged().push_back(std::string("exception ") + e->GetClass()->name); }));
}

inline DeserializationContext* RecordingContext(ErrorHandlingPolicy handling = ErrorHandlingPolicy::Continue)
{
    DeserializationContext* context = DeserializationContext::Create();
    DebugContext* debug = context->get_Config()->get_DebugContext();
    debug->set_Logger(RecordingLogger());
    debug->set_LoggingPolicy(LoggingPolicy::WarningsAndErrors);
    debug->set_ErrorHandlingPolicy(handling);
    return context;
}

inline BinaryDataReader* ReaderOver(const std::vector<uint8_t>& bytes, ErrorHandlingPolicy handling = ErrorHandlingPolicy::Continue)
{
    BinaryDataReader* reader = BinaryDataReader::Create(MemoryStream::Create(ByteArray(bytes), false), RecordingContext(handling));
    reader->PrepareNewSession();
    return reader;
}

inline int ErrorsLogged()
{
    int n = 0;
    for (const std::string& line : Logged())
        n += line.rfind("error ", 0) == 0;
    return n;
}

// Names every type "T" and binds "T" to Outer, "U" to Loose; anything else to nothing.
#define VX_MEMBERS_LetterBinder(F, S, M, X)
class LetterBinder : public TypeBinder
{
public:
    VX_CLASS(LetterBinder, TypeBinder, "Tests.Formats", "LetterBinder", "Tests.dll", TypeAttr::Public)
    String* TypeToName(Class* type, DebugContext*) override { return S(type == ClassOf<Loose>() ? "U" : "T"); }
    Class* NameToType(String* name, DebugContext*) override
    {
        if (StringEquals(name, "T"))
            return ClassOf<Outer>();
        if (StringEquals(name, "U"))
            return ClassOf<Loose>();
        return nullptr;
    }
    bool IsNameCached(String*) override { return false; }
};

} // namespace sertest
