#pragma once
// UTF-16 text carried between UTF-8 engine strings, text layout and managed
// strings: an owned converted copy, or borrowed managed characters.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/TestHook.h"

struct ScriptingString; // a managed string object, owned by the scripting runtime
typedef ScriptingString* ScriptingStringPtr;

// UTF-8 to UTF-16, false on an illegal sequence. The output has room for one unit per input
// byte. Tests put a stand-in in, or none (then no text converts).
typedef bool UTF8ToUTF16Converter(const char* text, size_t length, uint16_t* output, int* outLength);
extern TestHook<UTF8ToUTF16Converter> gUTF8ToUTF16ConverterHook;


class UTF16String
{
public:
    UTF16String() = default;
    explicit UTF16String(const char* text, MemLabelId label = kMemUTF16String) { InitFromUTF8(text, label); }
    UTF16String(const UTF16String& other) { InitCopy(other, other.m_Label); }
    UTF16String& operator=(const UTF16String& other)
    {
        if (&other != this)
            Assign(other);
        return *this;
    }
    ~UTF16String() { Destroy(); }

    void InitFromUTF8(const char* text, MemLabelId label);
    void InitCopy(const UTF16String& other, MemLabelId label);
    // Keeps this string's label.
    void Assign(const UTF16String& other);
    void AssignFromUTF8(const char* text, size_t length);
    // Points at the managed string's characters without copying; they must outlive this.
    void BorrowScriptingString(ScriptingStringPtr str);
    void Destroy();

    const uint16_t* data() const { return m_Data; }
    int length() const { return m_Length; }
    bool empty() const { return m_Length == 0; }
    bool owns() const { return m_Owns != 0; }
    MemLabelId label() const { return m_Label; }
    uint16_t operator[](int i) const { return m_Data[i]; }

private:
    void Release();
    void ConvertFrom(const char* text, size_t length);
    void CopyFrom(const UTF16String& other);

    uint16_t* m_Data = nullptr;
    int32_t m_Length = 0;
    int32_t m_Owns = 0;
    MemLabelId m_Label = kMemUTF16String;
};
