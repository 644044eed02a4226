#include "Managed/Engine/StackTraceUtility.h"
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace VexalEngine
{
namespace T = StackTraceText;
namespace
{
std::string Utf8(const vexrt::String* text)
{
    if (!text)
        return {};
    std::string out(vexrt::StringToUTF8(text, nullptr, 0) + 1, '\0');
    out.resize(vexrt::StringToUTF8(text, out.data(), out.size()));
    return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string Trim(std::string_view text)
{
    size_t begin = text.find_first_not_of(" \t\r\n\v\f");
    if (begin == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r\n\v\f");
    return std::string(text.substr(begin, end - begin + 1));
}

std::string ProjectFolder() { return Utf8(StackTraceUtility::projectFolder); }

bool WithoutLocation(const vexrt::MethodInfo& method)
{
    const vexrt::Class& type = *method.klass;
    for (const T::FrameWithoutLocation& frame : T::kFramesWithoutLocation)
        if (std::strcmp(frame.className, type.name) == 0 && std::strcmp(frame.namespaze, type.namespaze ? type.namespaze : "") == 0 &&
            (!frame.method || std::strcmp(frame.method, method.name) == 0))
            return true;
    return false;
}

bool IsSystemLine(std::string_view line)
{
    for (const char* prefix : T::kSystemTypePrefixes)
        if (StartsWith(line, prefix))
            return true;
    return false;
}

vexrt::String* CurrentStackText()
{
    // Skips the caller, the entry point the engine called.
    return StackTraceUtility::ExtractFormattedStackTrace(vexrt::StackTrace::Create(1, true));
}
} // namespace

void StackTraceUtility::StaticCtor() { projectFolder = vexrt::NewStringUTF8(T::kEmpty); }

void StackTraceUtility::SetProjectFolder(vexrt::String* folder)
{
    if (!folder || folder->Length() == 0)
    {
        projectFolder = folder;
        return;
    }
    std::string text = Utf8(folder);
    ReplaceAll(text, T::kPathSeparator, T::kPathSeparatorReplacement);
    projectFolder = vexrt::NewStringUTF8(text.c_str(), text.size());
}

vexrt::String* StackTraceUtility::ExtractStackTrace() { return CurrentStackText(); }

bool StackTraceUtility::IsSystemStacktraceType(vexrt::Object* name)
{
    if (!name)
        vexrt::RaiseNullReference();
    if (name->GetClass() != vexrt::ClassOf<vexrt::String>())
        vexrt::RaiseInvalidCast();
    return IsSystemLine(Utf8(static_cast<vexrt::String*>(name)));
}

vexrt::String* StackTraceUtility::ExtractFormattedStackTrace(vexrt::StackTrace* trace)
{
    std::string text;
    text.reserve(255);
    std::string folder = ProjectFolder();
    for (int32_t i = 0; i < trace->get_FrameCount(); ++i)
    {
        vexrt::StackFrame* frame = trace->GetFrame(i);
        const vexrt::MethodInfo* method = frame ? frame->Method() : nullptr;
        if (!method || !method->klass)
            continue;
        const vexrt::Class& type = *method->klass;
        if (type.namespaze && *type.namespaze)
            (text += type.namespaze) += T::kNamespaceSeparator;
        (((text += type.name) += T::kMemberSeparator) += method->name) += T::kParametersOpen;
        for (uint16_t p = 0; p < method->paramCount; ++p)
        {
            if (p)
                text += T::kParameterSeparator;
            const vexrt::Class* parameter = method->params[p].klass;
            text += parameter ? parameter->name : "";
        }
        text += T::kParametersClose;
        vexrt::String* fileName = frame->GetFileName();
        if (fileName && !WithoutLocation(*method))
        {
            std::string file = Utf8(fileName);
            ReplaceAll(file, T::kPathSeparator, T::kPathSeparatorReplacement);
            if (!folder.empty() && StartsWith(file, folder))
                file = file.substr(folder.size());
            ((((text += T::kFileLocationOpen) += file) += T::kMemberSeparator) += std::to_string(frame->GetFileLineNumber())) += T::kParametersClose;
        }
        text += T::kLineBreak;
    }
    return vexrt::NewStringUTF8(text.c_str(), text.size());
}

void StackTraceUtility::ExtractStringFromExceptionInternal(vexrt::Object* exceptionObject, vexrt::String*& message, vexrt::String*& stackTrace)
{
    if (!exceptionObject)
        vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(), T::kNullExceptionMessage, nullptr));
    vexrt::Class* klass = exceptionObject->GetClass();
    if (klass != vexrt::ClassOf<vexrt::Exception>() && !vexrt::IsSubclassOf(klass, vexrt::ClassOf<vexrt::Exception>(), false))
        vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(), T::kNotAnExceptionMessage, nullptr));
    auto* exception = static_cast<vexrt::Exception*>(exceptionObject);
    std::string outerStack = Utf8(vexrt::StackTextOf(exception));
    std::string result;
    result.reserve(outerStack.empty() ? 512 : outerStack.size() * 2);
    std::string text = T::kEmpty;
    std::string trace = T::kEmpty;
    for (vexrt::Exception* current = exception; current; current = current->get_InnerException())
    {
        std::string own = current == exception ? outerStack : Utf8(vexrt::StackTextOf(current));
        trace = trace.empty() ? own : own + T::kLineBreak + trace;
        text = current->GetClass()->name;
        vexrt::String* currentMessage = current->get_Message();
        if (currentMessage && !Trim(Utf8(currentMessage)).empty())
            text = text + T::kMessageSeparator + Utf8(currentMessage);
        if (current->get_InnerException())
            trace = T::kRethrowPrefix + text + T::kLineBreak + trace;
    }
    message = vexrt::NewStringUTF8(text.c_str(), text.size());
    result += trace;
    result += T::kLineBreak;
    result += Utf8(CurrentStackText());
    stackTrace = vexrt::NewStringUTF8(result.c_str(), result.size());
}

vexrt::String* StackTraceUtility::PostprocessStacktrace(vexrt::String* textObject, bool strip)
{
    if (!textObject)
        return vexrt::NewStringUTF8(T::kEmpty);
    std::string text = Utf8(textObject);
    std::vector<std::string> lines;
    for (size_t start = 0;;)
    {
        size_t end = text.find('\n', start);
        lines.push_back(Trim(std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::string folder = ProjectFolder();
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::string line = lines[i];
        if (line.empty() || line[0] == '\n' || StartsWith(line, T::kAlwaysDropPrefix))
            continue;
        if (strip && StartsWith(line, T::kStopPrefix))
            break;
        if (strip && i + 1 < lines.size() && IsSystemLine(line))
        {
            if (IsSystemLine(lines[i + 1]))
                continue;
            size_t marker = line.find(T::kFileLocationMarker);
            if (marker != std::string::npos)
                line.resize(marker);
        }
        bool dropped = false;
        for (const char* marker : T::kDropMarkers)
            dropped = dropped || line.find(marker) != std::string::npos;
        if (dropped)
            continue;
        if (strip && StartsWith(line, T::kBracketPrefix) && line.size() >= std::strlen(T::kBracketSuffix) &&
            line.compare(line.size() - std::strlen(T::kBracketSuffix), std::string::npos, T::kBracketSuffix) == 0)
            continue;
        if (StartsWith(line, T::kLeadingPrefix))
            line.erase(0, 3);
        size_t offset = line.find(T::kOffsetOpen);
        if (offset != std::string::npos)
        {
            size_t close = line.find(T::kBracketSuffix, offset + 1);
            if (close != std::string::npos)
                line.erase(offset, close - offset + 1);
        }
        ReplaceAll(line, T::kMissingFileSuffix, "");
        ReplaceAll(line, T::kPathSeparator, T::kPathSeparatorReplacement);
        ReplaceAll(line, folder, "");
        for (char& c : line)
            if (c == '\\')
                c = '/';
        size_t location = line.rfind(T::kLocationMarker);
        if (location != std::string::npos)
        {
            line.erase(location, 5);
            line.insert(location, T::kFileLocationOpen);
            line += T::kParametersClose;
        }
        result += line;
        result += T::kLineBreak;
    }
    return vexrt::NewStringUTF8(result.c_str(), result.size());
}

} // namespace VexalEngine
