// How vxdata reads a script's engine events from their short form: each call's method checked
// against its target's class and written as the event's stored calls.
#pragma once
#include <functional>
#include <string>
#include <rapidjson/document.h>

class Object;

// What the expansion asks of the build: the object a {"$ref": ...} of the source names (`path`
// below the fields, for its errors), and the script asset a script component of the build runs
// (null for other objects), which its own fields name before it is filled.
struct EventTargetLookup
{
    std::function<Object*(const rapidjson::Value& reference, const std::string& path)> object;
    std::function<Object*(Object& component)> scriptOf;
};

// Rewrites every field of `fields` that the script class (of `fields`' "m_Script") declares as an
// engine event and that the sources give as {"calls": [{"target": {"$ref": ...}, "method": "Name",
// "mode": "dynamic" | "void" | "int" | "float" | "string" | "bool" | "object", "argument": ...}]}
// into the event's m_SerializedCalls. False with the JSON path below `fields` and the problem when
// a call names no method of its target's class with the parameters its mode gives, or a static
// argument is not of the mode's type. The scripting runtime must be running.
bool ExpandEventCalls(rapidjson::Value& fields, rapidjson::Document::AllocatorType& allocator, const EventTargetLookup& lookup, std::string& path,
                      std::string& problem);
