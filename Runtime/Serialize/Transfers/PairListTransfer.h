#pragma once
// An ordered map as the files store it: "map" holding an "Array" of "pair" elements with the
// fields "first" and "second". Classes that keep a std::map copy it into a PairList to write
// it and build their map from one they read, deciding themselves what equal keys do.
#include "Runtime/Serialize/SerializeTypes.h"

template <class First, class Second>
struct StoredPair
{
    First first{};
    Second second{};
};

template <class First, class Second>
struct SerializeTraits<StoredPair<First, Second>>
{
    static const char* GetTypeString(const void* = nullptr) { return "pair"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction>
    static void Transfer(StoredPair<First, Second>& pair, TransferFunction& transfer)
    {
        transfer.Transfer(pair.first, "first");
        transfer.Transfer(pair.second, "second");
    }
};

template <class Pair>
struct PairList : dynamic_array<Pair>
{
    explicit PairList(MemLabelId label = kMemDynamicArray) : dynamic_array<Pair>(label) {}
};

template <class Pair>
struct SerializeTraits<PairList<Pair>>
{
    typedef Pair value_type;
    static const char* GetTypeString(const void* = nullptr) { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction>
    static void Transfer(PairList<Pair>& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data); }
};
