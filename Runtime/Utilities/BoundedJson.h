#pragma once
// JSON from outside the program read with a nesting bound. The reader keeps its nesting on the
// heap, and a document that nests deeper than the bound is refused before anything (a walk, a
// copy, a destructor) goes down it recursively.
#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/reader.h>
#include <string>

constexpr int kMaxJsonNesting = 1024;

// "nesting deeper than 1024", the problem a refused document reports.
inline std::string JsonNestingProblem() { return "nesting deeper than " + std::to_string(kMaxJsonNesting); }

struct BoundedJsonResult
{
    rapidjson::ParseResult parse; // the reader's own error when the text is not JSON
    bool tooDeep = false;
    bool Ok() const { return !tooDeep && !parse.IsError(); }
};

// Passes a reader's events on, stopping the read where an array or object would open past the
// bound.
template <class Handler>
struct NestingBound
{
    Handler& next;
    int depth = 0;
    bool tooDeep = false;

    bool Open()
    {
        if (depth == kMaxJsonNesting)
            return !(tooDeep = true);
        ++depth;
        return true;
    }
    bool Null() { return next.Null(); }
    bool Bool(bool b) { return next.Bool(b); }
    bool Int(int i) { return next.Int(i); }
    bool Uint(unsigned u) { return next.Uint(u); }
    bool Int64(int64_t i) { return next.Int64(i); }
    bool Uint64(uint64_t u) { return next.Uint64(u); }
    bool Double(double d) { return next.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType length, bool copy) { return next.RawNumber(s, length, copy); }
    bool String(const char* s, rapidjson::SizeType length, bool copy) { return next.String(s, length, copy); }
    bool Key(const char* s, rapidjson::SizeType length, bool copy) { return next.Key(s, length, copy); }
    bool StartObject() { return Open() && next.StartObject(); }
    bool EndObject(rapidjson::SizeType members)
    {
        --depth;
        return next.EndObject(members);
    }
    bool StartArray() { return Open() && next.StartArray(); }
    bool EndArray(rapidjson::SizeType elements)
    {
        --depth;
        return next.EndArray(elements);
    }
};

// Reads the stream's JSON into the handler's events (`flags` as the reader's, the iterative
// parse added).
template <unsigned flags, class Stream, class Handler>
BoundedJsonResult ReadBoundedJson(Stream& stream, Handler& handler)
{
    NestingBound<Handler> bound{handler};
    rapidjson::Reader reader;
    BoundedJsonResult result;
    result.parse = reader.Parse<flags | rapidjson::kParseIterativeFlag>(stream, bound);
    result.tooDeep = bound.tooDeep;
    return result;
}

// The text into the document, which is left null when the text is refused.
template <unsigned flags>
BoundedJsonResult ParseBoundedJson(rapidjson::Document& document, const char* text, size_t size)
{
    rapidjson::MemoryStream memory(text, size);
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
    BoundedJsonResult result;
    auto generate = [&](rapidjson::Document& target) {
        result = ReadBoundedJson<flags>(stream, target);
        return result.Ok();
    };
    document.SetNull();
    document.Populate(generate);
    return result;
}
