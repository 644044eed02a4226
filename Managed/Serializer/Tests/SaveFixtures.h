// What the tests of whole saves share: entries laid by hand and a value saved and read back
// through the entry points with a recording logger.
#pragma once
#include <string>
#include <vector>
#include "Managed/Serializer/Core/SerializationUtility.h"
#include "Managed/Serializer/Tests/DataFormatFixtures.h"

namespace sertest
{
using B = std::vector<uint8_t>;

inline B Bytes(ArrayOf<uint8_t>* array) { return array ? B(array->Elements(), array->Elements() + array->Length()) : B{}; }

// A two-byte string as the binary format stores it.
inline B Text(const std::u16string& text)
{
    B out = {1, uint8_t(text.size()), 0, 0, 0};
    for (char16_t c : text)
    {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
    return out;
}
inline B Cat(std::initializer_list<B> parts)
{
    B out;
    for (const B& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An array's start entry: its code and the element count as 8 bytes, low byte first.
inline B ArrayStart(int64_t n)
{
    B out = {0x06};
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(uint64_t(n) >> (8 * i)));
    return out;
}

inline SerializationContext* WritingContext(vexrt::Object* policy = nullptr)
{
    SerializationContext* context = SerializationContext::Create();
    DebugContext* debug = context->get_Config()->get_DebugContext();
    debug->set_Logger(RecordingLogger());
    debug->set_LoggingPolicy(LoggingPolicy::WarningsAndErrors);
    if (policy)
        context->get_Config()->set_SerializationPolicy(policy);
    return context;
}

template <class T>
inline T ReadBack(const B& bytes, DeserializationContext* context = nullptr)
{
    return SerializationUtility::DeserializeValue<T>(ByteArray(bytes), DataFormat::Binary, context ? context : RecordingContext());
}
template <class T>
inline B Save(T value, SerializationContext* context = nullptr)
{
    return Bytes(SerializationUtility::SerializeValue<T>(value, DataFormat::Binary, context ? context : WritingContext()));
}

// The value of a binary save written in the JSON form, read back from it and saved again: a
// fixture whose value survives the JSON form gives its own bytes.
template <class T>
inline B ThroughJson(const B& bytes)
{
    T value = ReadBack<T>(bytes);
    ArrayOf<uint8_t>* json = SerializationUtility::SerializeValue<T>(value, DataFormat::Json, WritingContext());
    T again = SerializationUtility::DeserializeValue<T>(json, DataFormat::Json, RecordingContext());
    return Save<T>(again);
}

inline size_t CountLogged(const std::string& part)
{
    size_t n = 0;
    for (const std::string& line : Logged())
        n += line.find(part) != std::string::npos;
    return n;
}
} // namespace sertest
