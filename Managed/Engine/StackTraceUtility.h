// The text of managed call stacks and exceptions that the engine's log shows, and the cleaning of
// the runtime's own stack texts; the engine calls these by name.
#pragma once
#include "Host/ManagedRuntime/CoreLib/CoreTypes.h"
#include "Host/ManagedRuntime/CoreLib/StackTrace.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/InternalCallWrappers.h"

namespace VexalEngine
{
// Every fixed text of the stack texts, here alone.
namespace StackTraceText
{
constexpr const char* kNamespaceSeparator = ".";
constexpr const char* kMemberSeparator = ":";
constexpr const char* kParametersOpen = " (";
constexpr const char* kParametersClose = ")";
constexpr const char* kParameterSeparator = ", ";
constexpr const char* kFileLocationOpen = " (at ";
constexpr const char* kLineBreak = "\n";
constexpr const char* kMessageSeparator = ": ";
constexpr const char* kRethrowPrefix = "Rethrow as ";
constexpr const char* kEmpty = "";
constexpr const char* kPathSeparator = "\\";
constexpr const char* kPathSeparatorReplacement = "/";
constexpr const char* kNullExceptionMessage = "ExtractStringFromExceptionInternal called with null exception";
constexpr const char* kNotAnExceptionMessage = "ExtractStringFromExceptionInternal called with an exception that was not of type System.Exception";

// Frames of the logging routines themselves carry no file location: (method or null, class, namespace).
struct FrameWithoutLocation
{
    const char* method;
    const char* className;
    const char* namespaze;
};
constexpr FrameWithoutLocation kFramesWithoutLocation[] = {
    {nullptr, "Debug", "VexalEngine"},
    {nullptr, "Logger", "VexalEngine"},
    {nullptr, "DebugLogHandler", "VexalEngine"},
    {nullptr, "StackTraceUtility", "VexalEngine"},
    {"print", "MonoBehaviour", "VexalEngine"},
};
constexpr const char* kSystemTypePrefixes[] = {"at System.", "at Mono.", "at Microsoft.", "at VexalEngine.Internal.", "at VexalEngine.Scripting."};

// Cleaning the runtime's texts ("  at Ns.Class.Method (Type) [0x00000] in file:line").
constexpr const char* kAlwaysDropPrefix = "at (wrapper managed-to-native) VexalEngine.StackTraceUtility:";
constexpr const char* kStopPrefix = "at VexalEngine.SetupCoroutine.InvokeMoveNext";
constexpr const char* kFileLocationMarker = " [0x";
constexpr const char* kDropMarkers[] = {"(wrapper managed-to-native)", "(wrapper delegate-invoke)", "(wrapper remoting-invoke-with-check)"};
constexpr const char* kBracketPrefix = "[";
constexpr const char* kBracketSuffix = "]";
constexpr const char* kLeadingPrefix = "at "; // three characters
constexpr const char* kOffsetOpen = "[0x";
constexpr const char* kMissingFileSuffix = " in <filename unknown>:0";
constexpr const char* kLocationMarker = "  in "; // five characters: what the offset's removal leaves
} // namespace StackTraceText

#define VX_MEMBERS_StackTraceUtility(F, S, M, X) \
    S(vexrt::String*, projectFolder, FieldAttr::Private) \
    M(".cctor", &StackTraceUtility::StaticCtor, MethodAttr::Private | MethodAttr::Static | MethodAttr::RTSpecialName) \
    M("SetProjectFolder", &StackTraceUtility::SetProjectFolder, MethodAttr::Private) \
    M("ExtractStackTrace", &StackTraceUtility::ExtractStackTrace, MethodAttr::Public) \
    M("IsSystemStacktraceType", &StackTraceUtility::IsSystemStacktraceType, MethodAttr::Private) \
    M("ExtractStringFromExceptionInternal", &StackTraceUtility::ExtractStringFromExceptionInternal, MethodAttr::Private) \
    M("PostprocessStacktrace", &StackTraceUtility::PostprocessStacktrace, MethodAttr::Private) \
    M("ExtractFormattedStackTrace", &StackTraceUtility::ExtractFormattedStackTrace, MethodAttr::Private)
class StackTraceUtility : public vexrt::Object
{
    VX_CLASS(StackTraceUtility, vexrt::Object, "VexalEngine", "StackTraceUtility", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static void StaticCtor();
    static void SetProjectFolder(vexrt::String* folder);
    // Kept out of line: each skips its own frame.
    [[gnu::noinline]] static vexrt::String* ExtractStackTrace();
    static bool IsSystemStacktraceType(vexrt::Object* name);
    [[gnu::noinline]] static void ExtractStringFromExceptionInternal(vexrt::Object* exception, vexrt::String*& message, vexrt::String*& stackTrace);
    static vexrt::String* PostprocessStacktrace(vexrt::String* text, bool strip);
    static vexrt::String* ExtractFormattedStackTrace(vexrt::StackTrace* trace);
};

} // namespace VexalEngine
