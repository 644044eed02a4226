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

// Calls one entry of the slot's table when the table and that entry are installed.
template <class Table, class F, class... A>
void CallTableEntry(const Slot<const Table>& slot, F* Table::*entry, A&&... args)
{
    if (F* f = InstalledTableOrEmpty(slot).*entry)
        f(static_cast<A&&>(args)...);
}

// For a scope, the installed table with some entries changed by `edit` (a test standing in
// for one call while the owner's other entries stay); the previous table comes back at the end.
template <class Table>
class ScopedTableEdit
{
public:
    template <class Edit>
    ScopedTableEdit(Slot<const Table>& slot, Edit edit) : m_Table(Edited(slot, edit)), m_Install(slot, &m_Table)
    {
    }

private:
    template <class Edit>
    static Table Edited(const Slot<const Table>& slot, Edit& edit)
    {
        Table table = InstalledTableOrEmpty(slot);
        edit(table);
        return table;
    }
    Table m_Table;
    ScopedSlotInstall<const Table> m_Install;
};
