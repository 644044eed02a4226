// Character output of the core library (System.IO.TextWriter) and the process console whose
// output writer a host may replace (System.Console).
#pragma once
#include "Host/ManagedRuntime/CoreLib/Stream.h"

namespace vexrt
{

#define VX_MEMBERS_TextWriter(F, S, M, X) \
    M("Write", static_cast<void (TextWriter::*)(char16_t)>(&TextWriter::Write), MethodAttr::Public | MethodAttr::Virtual) \
    M("Write", static_cast<void (TextWriter::*)(ArrayOf<char16_t>*, int32_t, int32_t)>(&TextWriter::Write), MethodAttr::Public | MethodAttr::Virtual) \
    M("Write", static_cast<void (TextWriter::*)(String*)>(&TextWriter::Write), MethodAttr::Public | MethodAttr::Virtual) \
    M("WriteLine", static_cast<void (TextWriter::*)()>(&TextWriter::WriteLine), MethodAttr::Public | MethodAttr::Virtual) \
    M("WriteLine", static_cast<void (TextWriter::*)(String*)>(&TextWriter::WriteLine), MethodAttr::Public | MethodAttr::Virtual) \
    M("Flush", &TextWriter::Flush, MethodAttr::Public | MethodAttr::Virtual)
// The base writer sends everything through Write(Char); subclasses override the wider
// overloads to write runs at once. Lines end with "\n".
class TextWriter : public Object
{
    VX_CLASS(TextWriter, Object, "System.IO", "TextWriter", "mscorlib.dll", TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Serializable)
    virtual void Write(char16_t value);
    // Null buffer: ArgumentNullException; a range outside it: ArgumentOutOfRangeException or
    // ArgumentException, as the platform words them.
    virtual void Write(ArrayOf<char16_t>* buffer, int32_t index, int32_t count);
    virtual void Write(String* value); // null writes nothing
    virtual void WriteLine();
    // The text and the line end in one Write(Char[],Int32,Int32).
    virtual void WriteLine(String* value);
    virtual void Flush() {}

    // The checks of Write(Char[],Int32,Int32), for subclasses that override it.
    static void CheckBufferArguments(const ArrayOf<char16_t>* buffer, int32_t index, int32_t count);
};

#define VX_MEMBERS_Console(F, S, M, X) \
    S(TextWriter*, s_Out, FieldAttr::Private) \
    M("get_Out", &Console::get_Out, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetOut", &Console::SetOut, MethodAttr::Public) \
    M("Write", &Console::Write, MethodAttr::Public) \
    M("WriteLine", static_cast<void (*)(String*)>(&Console::WriteLine), MethodAttr::Public) \
    M("WriteLine", static_cast<void (*)()>(&Console::WriteLine), MethodAttr::Public)
// Until a host installs its own, the output writes UTF-8 to the process's standard output.
class Console : public Object
{
    VX_CLASS(Console, Object, "System", "Console", "mscorlib.dll", TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    static TextWriter* get_Out();
    static void SetOut(TextWriter* newOut); // null: ArgumentNullException
    static void Write(String* value) { get_Out()->Write(value); }
    static void WriteLine(String* value) { get_Out()->WriteLine(value); }
    static void WriteLine() { get_Out()->WriteLine(); }
};

} // namespace vexrt
