#pragma once
// A JSON document (with // comments) read into a small tree whose every value knows the line it
// stands on, so a score's problems can name the line they come from.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace musicgen
{
struct LineJson
{
    enum class Kind
    {
        kNull,
        kBool,
        kNumber,
        kString,
        kArray,
        kObject,
    };
    Kind kind = Kind::kNull;
    int line = 1;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<LineJson> items;                           // an array's values
    std::vector<std::pair<std::string, LineJson>> members; // an object's, in source order

    // Out of line: the member list holds the type, which is complete only after the class.
    LineJson();
    LineJson(const LineJson&);
    LineJson(LineJson&&) noexcept;
    LineJson& operator=(const LineJson&);
    LineJson& operator=(LineJson&&) noexcept;
    ~LineJson();

    // nullptr when the object has no such member.
    const LineJson* Find(const char* name) const;
};

// False with `problem` ("line N: what is wrong") when the text is not JSON, or "nesting deeper
// than 1024" when its arrays and objects nest deeper than that.
bool ParseLineJson(const std::string& text, LineJson& root, std::string& problem);
} // namespace musicgen
