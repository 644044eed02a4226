#pragma once
// Reading a slot that holds a table of entry points: the installed table, or one whose every
// entry is null when none is, so callers test an entry instead of the slot.
#include "Runtime/Utilities/Slot.h"

template <class Table>
const Table& InstalledTableOrEmpty(const Slot<const Table>& slot)
{
    static const Table kEmpty;
    const Table* table = slot.Get();
    return table != nullptr ? *table : kEmpty;
}
