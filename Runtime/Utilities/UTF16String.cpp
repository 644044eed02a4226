#include "Runtime/Utilities/UTF16String.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/ContainerMemory.h"
#include "Runtime/Utilities/UnicodeConversion.h"
#include "Runtime/Interfaces/IScriptingObjectBridge.h"

TestHook<UTF8ToUTF16Converter> gUTF8ToUTF16ConverterHook;

void UTF16String::Release()
{
    if (m_Owns)
        ContainerFree(m_Data, m_Label);
    m_Data = nullptr;
    m_Length = 0;
    m_Owns = 0;
}

void UTF16String::Destroy()
{
    Release();
}

void UTF16String::ConvertFrom(const char* text, size_t length)
{
    if (text == nullptr || length == 0)
        return;
    if (length > size_t(INT32_MAX))
    {
        // The length is a 32-bit count; a longer text would wrap it.
        ErrorString("UTF-16 string: text too long to convert");
        return;
    }
    UTF8ToUTF16Converter* convert = gUTF8ToUTF16ConverterHook.Resolve(&ConvertUTF8ToUTF16);
    if (convert == nullptr)
        return;
    uint16_t* buffer = static_cast<uint16_t*>(ContainerAlloc(length * 2, 16, m_Label, __FILE__, __LINE__));
    int written = 0;
    convert(text, length, buffer, &written);
    if (written < 0)
        written = 0;
    if (size_t(written) > length)
        written = int(length);
    m_Data = buffer;
    m_Length = written;
    m_Owns = 1;
}

void UTF16String::CopyFrom(const UTF16String& other)
{
    if (other.m_Length <= 0)
        return;
    size_t bytes = size_t(other.m_Length) * 2;
    m_Data = static_cast<uint16_t*>(ContainerAlloc(bytes, 16, m_Label, __FILE__, __LINE__));
    std::memcpy(m_Data, other.m_Data, bytes);
    m_Length = other.m_Length;
    m_Owns = 1;
}

void UTF16String::InitFromUTF8(const char* text, MemLabelId label)
{
    m_Data = nullptr;
    m_Length = 0;
    m_Owns = 0;
    m_Label = label;
    ConvertFrom(text, text ? std::strlen(text) : 0);
}

void UTF16String::InitCopy(const UTF16String& other, MemLabelId label)
{
    m_Data = nullptr;
    m_Length = 0;
    m_Owns = 0;
    m_Label = label;
    CopyFrom(other);
}

void UTF16String::Assign(const UTF16String& other)
{
    if (&other == this)
        return;
    Release();
    CopyFrom(other);
}

void UTF16String::AssignFromUTF8(const char* text, size_t length)
{
    Release();
    ConvertFrom(text, length);
}

void UTF16String::BorrowScriptingString(ScriptingStringPtr str)
{
    Release();
    IScriptingObjectBridge* bridge = gScriptingObjectBridge.Get();
    if (str == nullptr || bridge == nullptr)
        return;
    int length = bridge->StringLength(str);
    if (length <= 0)
        return;
    m_Data = const_cast<uint16_t*>(bridge->StringChars(str));
    m_Length = m_Data ? length : 0;
}
