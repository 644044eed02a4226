// An empty modification record of a kind at a path, for the modification tests.
#pragma once
#include "Managed/Serializer/Engine/ObjectModification.h"

namespace sertest
{
inline Parvex::Serialization::ObjectModification* Record(Parvex::Serialization::ObjectModificationKind kind, const char* path)
{
    auto* record = vexrt::New<Parvex::Serialization::ObjectModification>();
    record->Kind = kind;
    record->Path = vexrt::NewStringUTF8(path);
    return record;
}
} // namespace sertest
