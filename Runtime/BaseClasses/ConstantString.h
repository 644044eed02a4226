#pragma once
// A shared immutable string: either an entry of the engine's common-string table or a
// reference-counted heap copy under a memory label. Copies share the text.
#include <atomic>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/Slot.h"

class ConstantString
{
public:
    // Returns the table's copy of `text`, or null when the text is not a common string.
    typedef const char* CommonStringLookup(const char* text);

    ConstantString() = default;
    ConstantString(const char* text, MemLabelId label) { assign(text, label); }
    ConstantString(const ConstantString& other);
    ConstantString& operator=(const ConstantString& other);
    ~ConstantString() { clear(); }

    void assign(const char* text, MemLabelId label);
    void clear();
    const char* c_str() const { return m_Text; }
    bool empty() const { return m_Text[0] == 0; }
    bool IsHeapCopy() const { return m_Heap != nullptr; }

private:
    struct HeapHeader
    {
        std::atomic<int32_t> refCount;
        MemLabelId label;
    };

    void Release();

    const char* m_Text = "";
    HeapHeader* m_Heap = nullptr;
};

// The common-string table's lookup; without it every text is a heap copy.
extern Slot<ConstantString::CommonStringLookup> gCommonStringLookup;
