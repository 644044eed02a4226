#pragma once
// How the analytics records read their maps from JSON: an array of {"first", "second"}
// pairs (the form they write), an object of named members, or null.
#include "Runtime/Serialize/TransferFunctions/JSONRead.h"

namespace VexalEngine::Analytics
{
enum class JSONNodeKind
{
    kAbsentOrNull,
    kArray,
    kObject,
    kOther,
};
JSONNodeKind CurrentNodeKind(const JSONRead& reader);
void LogUnexpectedNodeType();

enum class MapForms
{
    kPairsOnly,
    kPairsOrMembers,
};

// Reads the member `name` into `map` (std::map-like, each value starting as `fresh`).
// Arrays of pairs keep a repeated name's first entry, objects (where allowed) its last;
// null empties the map; anything else is logged and leaves the map as it was.
template <class Map>
void ReadNamedMap(JSONRead& reader, Map& map, const char* name, const char* valueTypeName, const typename Map::mapped_type& fresh, MapForms forms)
{
    if (!reader.BeginMember(name, "map", kNoTransferFlags))
        return;
    JSONNodeKind kind = CurrentNodeKind(reader);
    if (kind == JSONNodeKind::kObject && forms == MapForms::kPairsOnly)
        kind = JSONNodeKind::kOther;
    switch (kind)
    {
        case JSONNodeKind::kAbsentOrNull:
            map.clear();
            break;
        case JSONNodeKind::kArray:
        {
            map.clear();
            size_t count = 0;
            reader.BeginArrayRead(count);
            reader.ForEachElement(count, "pair", [&](size_t) {
                typename Map::key_type key;
                typename Map::mapped_type value = fresh;
                reader.Transfer(key, "first");
                reader.TransferWithTypeString(value, "second", valueTypeName);
                map.emplace(key, value);
            });
            break;
        }
        case JSONNodeKind::kObject:
        {
            map.clear();
            struct Visit
            {
                Map& map;
                const typename Map::mapped_type& fresh;
                static void Member(JSONRead& reader, const char* key, void* user)
                {
                    Visit& self = *static_cast<Visit*>(user);
                    typename Map::mapped_type value = self.fresh;
                    JSONTraits<typename Map::mapped_type>::Transfer(value, reader);
                    self.map[typename Map::key_type(key)] = value;
                }
            } visit{map, fresh};
            reader.ForEachMember(valueTypeName, &Visit::Member, &visit);
            break;
        }
        case JSONNodeKind::kOther:
            LogUnexpectedNodeType();
            break;
    }
    reader.EndMember();
}
} // namespace VexalEngine::Analytics
