#pragma once
// A 128-bit identifier of a build, product or asset, stored as the node "GUID" holding
// four unsigned words "data[0]" to "data[3]".
#include <cstdint>

struct GUID
{
    uint32_t data[4] = {};

    friend bool operator==(const GUID& a, const GUID& b)
    {
        return a.data[0] == b.data[0] && a.data[1] == b.data[1] && a.data[2] == b.data[2] && a.data[3] == b.data[3];
    }
    friend bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

    static const char* GetTypeString() { return "GUID"; }
    // The four words are the whole memory of the value, so arrays copy as one block.
    static constexpr bool kAllowTransferOptimization = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
};
static_assert(sizeof(GUID) == 16, "GUID is stored as four words");
