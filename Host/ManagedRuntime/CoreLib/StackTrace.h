// Call stacks of the core library (System.Diagnostics.StackTrace and StackFrame): return
// addresses taken with the unwinder, named through the program's debug information on first use.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace vexrt
{

// The deepest stack a trace keeps.
constexpr int32_t kMaxStackFrames = 128;

// The return addresses of the caller's stack, innermost first, without the caller's own frame
// and `skip` more; answers how many were stored.
int32_t CaptureReturnAddresses(uintptr_t* addresses, int32_t capacity, int32_t skip);

// A managed method at a return address and the source line of its call. The file text lives as
// long as the program.
struct ResolvedFrame
{
    const MethodInfo* method = nullptr;
    const char* file = nullptr;
    int32_t line = 0;
    // Named by the invoke thunk the runtime calls it through, which may hold the method's code
    // or only call it: the method's own frame just inside stands for it then.
    bool viaInvoker = false;
};
// Code that runs a method under a symbol of its own (a dispatch table's entry, which a compiler
// may build the method's body into) is named as that method in a logged stack.
void AddMethodEntry(uintptr_t code, const Class* klass, const char* method);

// The managed methods whose code holds the address, innermost first (more than one where methods
// were inlined into others; none for other code); resolved once per address, then cached.
int32_t ResolveReturnAddress(uintptr_t address, ResolvedFrame* frames, int32_t capacity);

// The code ranges a debug-information address table (debug_aranges, version 2) gives compile
// units, each with the offset of its unit's header, and the units whose sets were read whole.
// Reading stops at the first set that is malformed or runs past the table.
struct UnitCodeRange
{
    uint64_t low = 0, high = 0, unit = 0;
};
struct UnitAddressTable
{
    std::vector<UnitCodeRange> ranges;
    std::vector<uint64_t> units;
};
UnitAddressTable ReadUnitAddressTable(std::string_view bytes);

// Pieces of the runtime's own stack text, one frame a line:
//   "  at Namespace.Class.Method (Type, Type) [0x00000] in /path/file.cpp:12"
namespace StackTextForm
{
constexpr const char* kFramePrefix = "  at ";
constexpr const char* kOffset = " [0x00000]";
constexpr const char* kLocation = " in ";
constexpr const char* kUnknownFile = "<filename unknown>";
} // namespace StackTextForm

#define VX_MEMBERS_StackFrame(F, S, M, X) \
    F(RuntimeMethodInfo*, _method, FieldAttr::Private) \
    F(String*, _fileName, FieldAttr::Private) \
    F(int32_t, _lineNumber, FieldAttr::Private) \
    M("GetMethod", &StackFrame::GetMethod, MethodAttr::Public | MethodAttr::Virtual) \
    M("GetFileName", &StackFrame::GetFileName, MethodAttr::Public | MethodAttr::Virtual) \
    M("GetFileLineNumber", &StackFrame::GetFileLineNumber, MethodAttr::Public | MethodAttr::Virtual)
class StackFrame : public Object
{
    VX_CLASS(StackFrame, Object, "System.Diagnostics", "StackFrame", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    // A null method stands for a frame whose method is unknown.
    static StackFrame* Create(const MethodInfo* method, String* fileName, int32_t lineNumber);
    virtual RuntimeMethodInfo* GetMethod() { return _method; }
    virtual String* GetFileName() { return _fileName; }
    virtual int32_t GetFileLineNumber() { return _lineNumber; }
    const MethodInfo* Method() const;
};

#define VX_MEMBERS_StackTrace(F, S, M, X) \
    F(ArrayOf<StackFrame*>*, _frames, FieldAttr::Private) \
    M("get_FrameCount", &StackTrace::get_FrameCount, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("GetFrame", &StackTrace::GetFrame, MethodAttr::Public | MethodAttr::Virtual) \
    M("ToString", &StackTrace::ToString, MethodAttr::Public | MethodAttr::Virtual)
class StackTrace : public Object
{
    VX_CLASS(StackTrace, Object, "System.Diagnostics", "StackTrace", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    // The managed frames of the caller's stack, innermost first, less the first `skipFrames` of
    // them; without file information the frames carry no file and line 0.
    [[gnu::noinline]] static StackTrace* Create(int32_t skipFrames, bool needFileInfo);
    // The managed frames of the stack the exception was raised on (none when it was never raised).
    static StackTrace* Create(Exception* exception, bool needFileInfo);
    static StackTrace* FromFrames(ArrayOf<StackFrame*>* frames);
    static StackTrace* FromAddresses(const uintptr_t* addresses, int32_t count, bool needFileInfo, int32_t skipFrames = 0);

    virtual int32_t get_FrameCount() { return _frames ? _frames->Length() : 0; }
    virtual StackFrame* GetFrame(int32_t index); // past the frames: null
    // The runtime's text form above.
    String* ToString() override;
};

// Called where an exception is raised: keeps the raising stack's addresses beside the exception
// (for as long as it lives), so that its stack text can be made later.
void RecordRaiseStack(Exception* exception);
// The exception's stack text: the text set on it, else the text form of the stack it was raised
// on, which is then kept as its set text; null for one never raised.
String* StackTextOf(Exception* exception);

} // namespace vexrt
