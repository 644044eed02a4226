// What the JSON form's tests share: a writer run into text, a scanner and a reader over a text
// with the recording logger.
#pragma once
#include <string>
#include "Managed/Serializer/DataFormats/JsonDataReader.h"
#include "Managed/Serializer/DataFormats/JsonDataWriter.h"
#include "Managed/Serializer/Tests/DataFormatFixtures.h"

namespace sertest
{

inline MemoryStream* StreamOfText(const std::string& text)
{
    return MemoryStream::Create(ByteArray(std::vector<uint8_t>(text.begin(), text.end())), false);
}

inline std::string StreamText(MemoryStream* stream)
{
    std::vector<uint8_t> bytes = StreamBytes(stream);
    return std::string(bytes.begin(), bytes.end());
}

// The text of one writer run; types are named by the letter binder.
template <class Fn>
std::string JsonWritten(Fn write, bool indent = true)
{
    MemoryStream* stream = MemoryStream::Create();
    JsonDataWriter* writer = JsonDataWriter::Create(stream, nullptr, indent);
    writer->set_Binder(New<LetterBinder>());
    writer->PrepareNewSession();
    write(writer);
    writer->FlushToStream();
    return StreamText(stream);
}

inline JsonDataReader* JsonReaderOver(const std::string& text, ErrorHandlingPolicy handling = ErrorHandlingPolicy::Continue)
{
    JsonDataReader* reader = JsonDataReader::Create(StreamOfText(text), RecordingContext(handling));
    reader->get_Context()->set_Binder(New<LetterBinder>());
    reader->PrepareNewSession();
    return reader;
}

inline JsonEntryScanner* ScannerOver(const std::string& text) { return JsonEntryScanner::Create(StreamOfText(text), RecordingContext()); }

} // namespace sertest
