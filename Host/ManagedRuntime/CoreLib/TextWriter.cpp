#include "Host/ManagedRuntime/CoreLib/TextWriter.h"
#include <atomic>
#include <cstdio>
#include <string>

namespace vexrt
{

namespace
{
ArrayOf<char16_t>* CharsOf(const String* s, bool withLineEnd)
{
    int32_t n = s ? s->Length() : 0;
    auto* chars = ArrayOf<char16_t>::New(n + (withLineEnd ? 1 : 0));
    if (n)
        std::memcpy(chars->Elements(), s->Chars(), sizeof(char16_t) * size_t(n));
    if (withLineEnd)
        chars->Elements()[n] = u'\n';
    return chars;
}
} // namespace

// ---- TextWriter ----
void TextWriter::CheckBufferArguments(const ArrayOf<char16_t>* buffer, int32_t index, int32_t count) { CheckArrayRange(buffer, index, count, "index"); }

void TextWriter::Write(char16_t) {}

void TextWriter::Write(ArrayOf<char16_t>* buffer, int32_t index, int32_t count)
{
    CheckBufferArguments(buffer, index, count);
    for (int32_t i = 0; i < count; ++i)
        Write(buffer->Elements()[index + i]);
}

void TextWriter::Write(String* value)
{
    if (value)
    {
        ArrayOf<char16_t>* chars = CharsOf(value, false);
        Write(chars, 0, int32_t(chars->Length()));
    }
}

void TextWriter::WriteLine()
{
    ArrayOf<char16_t>* chars = CharsOf(nullptr, true);
    Write(chars, 0, 1);
}

void TextWriter::WriteLine(String* value)
{
    ArrayOf<char16_t>* chars = CharsOf(value, true);
    Write(chars, 0, int32_t(chars->Length()));
}

// ---- Console ----
#define VX_MEMBERS_StandardOutputWriter(F, S, M, X)
// UTF-8 to the process's standard output, a run at a time so surrogate pairs stay whole.
class StandardOutputWriter : public TextWriter
{
    VX_CLASS(StandardOutputWriter, TextWriter, "System.IO", "StandardOutputWriter", "mscorlib.dll", TypeAttr::NotPublic | TypeAttr::Sealed)
    void Write(char16_t value) override { Emit(NewString(&value, 1)); }
    void Write(ArrayOf<char16_t>* buffer, int32_t index, int32_t count) override
    {
        CheckBufferArguments(buffer, index, count);
        Emit(NewString(buffer->Elements() + index, count));
    }
    void Write(String* value) override
    {
        if (value)
            Emit(value);
    }
    void Flush() override { std::fflush(stdout); }

private:
    static void Emit(const String* text)
    {
        char small[256];
        size_t n = StringToUTF8(text, small, sizeof small);
        if (n < sizeof small)
        {
            std::fwrite(small, 1, n, stdout);
            return;
        }
        std::string big(n + 1, '\0');
        StringToUTF8(text, big.data(), big.size());
        std::fwrite(big.data(), 1, n, stdout);
    }
};

TextWriter* Console::get_Out()
{
    TextWriter* out = std::atomic_ref<TextWriter*>(s_Out).load();
    if (out)
        return out;
    auto* standard = New<StandardOutputWriter>();
    TextWriter* expected = nullptr;
    // Two first users race to install the default; both end up writing through the winner.
    if (std::atomic_ref<TextWriter*>(s_Out).compare_exchange_strong(expected, standard))
        return standard;
    return expected;
}

void Console::SetOut(TextWriter* newOut)
{
    if (!newOut)
        RaiseArgumentNull("newOut");
    std::atomic_ref<TextWriter*>(s_Out).store(newOut);
}

} // namespace vexrt
