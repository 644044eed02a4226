// The state TypeHelpers' operations share, made once before the first of them runs. Managed
// values (names, delegates) live in TypeHelpers' static fields; the maps here hold class
// records only, which the collector does not own.
#pragma once
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace Parvex::Serialization::detail
{
struct TypeHelpersState
{
    std::recursive_mutex genericQueryLock;
    std::unordered_map<Class*, Class*> inferenceMap;
    std::unordered_map<Class*, Class*> constraintMap;
    std::unordered_set<Class*> processedParameters;
    Class* listInterface = nullptr;
    Class* collectionInterface = nullptr;
    std::mutex castDelegateLock;
    std::mutex typedCastLock;
    std::mutex operandPairLock;
    Class* operandPair[2] = {nullptr, nullptr};
    std::mutex searchStackLock;
    std::vector<Class*> searchStack;
    std::set<std::u16string> reservedWords;
    std::unordered_map<std::string, std::string> aliases;
    std::recursive_mutex displayNameLock;
    Class* untypedPointer = nullptr;
    std::unordered_map<Class*, std::unordered_set<Class*>> implicitConversions;
    std::unordered_set<Class*> explicitCastable;
};

TypeHelpersState& State();
} // namespace Parvex::Serialization::detail
