#include "Tools/MusicGen/Synth/LineJson.h"
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include "Runtime/Utilities/BoundedJson.h"

namespace musicgen
{
LineJson::LineJson() = default;
LineJson::LineJson(const LineJson&) = default;
LineJson::LineJson(LineJson&&) noexcept = default;
LineJson& LineJson::operator=(const LineJson&) = default;
LineJson& LineJson::operator=(LineJson&&) noexcept = default;
LineJson::~LineJson() = default;

namespace
{
// rapidjson's input stream over the text, counting the lines it has passed.
struct CountingStream
{
    typedef char Ch;
    const char* begin;
    const char* at;
    const char* end;
    int line = 1;

    Ch Peek() const { return at < end ? *at : '\0'; }
    Ch Take()
    {
        if (at >= end)
            return '\0';
        if (*at == '\n')
            ++line;
        return *at++;
    }
    size_t Tell() const { return size_t(at - begin); }
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }
};

// Builds the tree from the reader's events; a value takes the line the reader stood on when the
// value ended, which is the value's own line for everything but a multi-line array or object,
// whose line is that of its opening bracket.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder>
{
public:
    TreeBuilder(LineJson& root, const CountingStream& stream) : m_Stream(stream) { m_Open.push_back(&root); }

    bool Null() { return Add(LineJson::Kind::kNull); }
    bool Bool(bool b)
    {
        Add(LineJson::Kind::kBool)->boolean = b;
        return true;
    }
    bool Int(int i) { return Number(i); }
    bool Uint(unsigned u) { return Number(u); }
    bool Int64(int64_t i) { return Number(double(i)); }
    bool Uint64(uint64_t u) { return Number(double(u)); }
    bool Double(double d) { return Number(d); }
    bool String(const char* s, rapidjson::SizeType length, bool)
    {
        Add(LineJson::Kind::kString)->string.assign(s, length);
        return true;
    }
    bool Key(const char* s, rapidjson::SizeType length, bool)
    {
        m_Key.assign(s, length);
        return true;
    }
    bool StartObject() { return Open(LineJson::Kind::kObject); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(LineJson::Kind::kArray); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

private:
    bool Number(double d)
    {
        Add(LineJson::Kind::kNumber)->number = d;
        return true;
    }
    LineJson* Add(LineJson::Kind kind)
    {
        LineJson* value;
        LineJson* parent = m_Open.back();
        if (m_Open.size() == 1 && !m_RootTaken)
        {
            m_RootTaken = true;
            value = parent;
        }
        else if (parent->kind == LineJson::Kind::kObject)
        {
            parent->members.emplace_back(m_Key, LineJson());
            value = &parent->members.back().second;
        }
        else
        {
            parent->items.emplace_back();
            value = &parent->items.back();
        }
        value->kind = kind;
        value->line = m_Stream.line;
        return value;
    }
    bool Open(LineJson::Kind kind)
    {
        m_Open.push_back(Add(kind));
        return true;
    }
    bool Close()
    {
        m_Open.pop_back();
        return true;
    }

    const CountingStream& m_Stream;
    std::vector<LineJson*> m_Open; // the root, then every array or object not closed yet
    std::string m_Key;
    bool m_RootTaken = false;
};
} // namespace

const LineJson* LineJson::Find(const char* name) const
{
    for (const auto& member : members)
        if (member.first == name)
            return &member.second;
    return nullptr;
}

bool ParseLineJson(const std::string& text, LineJson& root, std::string& problem)
{
    root = LineJson();
    CountingStream stream{text.data(), text.data(), text.data() + text.size()};
    TreeBuilder builder(root, stream);
    const BoundedJsonResult result = ReadBoundedJson<rapidjson::kParseCommentsFlag>(stream, builder);
    if (!result.Ok())
    {
        root = LineJson();
        problem = result.tooDeep ? JsonNestingProblem() : "line " + std::to_string(stream.line) + ": " + rapidjson::GetParseError_En(result.parse.Code());
        return false;
    }
    return true;
}
} // namespace musicgen
