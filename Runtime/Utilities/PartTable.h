#pragma once
// A table of entries the parts of one library fill when they start: the plain-call form of what
// would otherwise be one slot per part. An empty entry means the part has not started.

// An owner empties only its own entry, so a stopping part never removes its successor.
template <class T>
void ClearOwnEntry(T*& entry, T* owner)
{
    if (entry == owner)
        entry = nullptr;
}

// Puts a whole table in for the scope (tests' fakes) and gives the previous one back after.
template <class Table, Table& (*Get)()>
class ScopedPartTable
{
public:
    explicit ScopedPartTable(const Table& table) : m_Previous(Get()) { Get() = table; }
    ~ScopedPartTable() { Get() = m_Previous; }
    ScopedPartTable(const ScopedPartTable&) = delete;
    ScopedPartTable& operator=(const ScopedPartTable&) = delete;

private:
    Table m_Previous;
};
