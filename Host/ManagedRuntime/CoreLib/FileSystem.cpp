#include "Host/ManagedRuntime/CoreLib/FileSystem.h"
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vexrt
{

namespace
{
constexpr int32_t kMaxByteArraySize = 0x7FFFFFC7;

[[noreturn]] void RaiseTooLong()
{
    Raise<IOException>("The file is too long. This operation is currently limited to supporting files less than 2 gigabytes in size.");
}

std::string Utf8(const String* s)
{
    std::string text(StringToUTF8(s, nullptr, 0), '\0');
    StringToUTF8(s, text.data(), text.size() + 1);
    return text;
}

// A path that the operating system may be asked about: not null, not empty, no NUL.
std::string CheckedPath(const String* path, const char* paramName = "path")
{
    if (!path)
        RaiseArgumentNull(paramName);
    if (path->Length() == 0)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Empty path name is not legal.", paramName));
    for (int32_t i = 0; i < path->Length(); ++i)
        if (path->Chars()[i] == 0)
            Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Illegal characters in path.", paramName));
    return Utf8(path);
}

bool StatOf(const std::string& path, struct stat& st)
{
    return ::stat(path.c_str(), &st) == 0;
}

// For the existence queries, which answer false instead of raising on a bad path.
bool StatIfUsable(const String* path, struct stat& st)
{
    if (!path || path->Length() == 0)
        return false;
    for (int32_t i = 0; i < path->Length(); ++i)
        if (path->Chars()[i] == 0)
            return false;
    return StatOf(Utf8(path), st);
}

int32_t LastSeparator(const String* path)
{
    for (int32_t i = path->Length(); i-- > 0;)
        if (path->Chars()[i] == u'/')
            return i;
    return -1;
}

// Index of the extension's dot, or -1.
int32_t ExtensionDot(const String* path)
{
    int32_t slash = LastSeparator(path);
    for (int32_t i = path->Length(); i-- > slash + 1;)
        if (path->Chars()[i] == u'.')
            return i;
    return -1;
}

bool Matches(const char16_t* pattern, int32_t pn, const char16_t* name, int32_t nn)
{
    // Iterative wildcard match with one backtrack point for the last '*'.
    int32_t p = 0, n = 0, star = -1, mark = 0;
    while (n < nn)
    {
        if (p < pn && (pattern[p] == u'?' || pattern[p] == name[n]))
            ++p, ++n;
        else if (p < pn && pattern[p] == u'*')
            star = p++, mark = n;
        else if (star >= 0)
            p = star + 1, n = ++mark;
        else
            return false;
    }
    while (p < pn && pattern[p] == u'*')
        ++p;
    return p == pn;
}

ArrayOf<String*>* Entries(const String* path, const String* searchPattern, bool directories)
{
    std::string p = CheckedPath(path);
    if (searchPattern && searchPattern->Length() == 0)
        return ArrayOf<String*>::New(0);
    struct stat st
    {
    };
    if (!StatOf(p, st) || !S_ISDIR(st.st_mode))
        RaiseIOError(ENOTDIR, path); // a missing folder is "a part of the path"
    std::error_code error;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(p, error), end; !error && it != end; it.increment(error))
    {
        std::error_code kindError;
        bool isDirectory = it->is_directory(kindError);
        if (isDirectory == directories)
            names.push_back(it->path().filename().string());
    }
    if (error)
        RaiseIOError(error.value(), path);
    std::vector<String*> kept;
    for (const std::string& name : names)
    {
        String* n = NewStringUTF8(name.c_str());
        if (!searchPattern || Matches(searchPattern->Chars(), searchPattern->Length(), n->Chars(), n->Length()))
            kept.push_back(n);
    }
    // Held in a managed array at once: the vector is invisible to the collector.
    auto* result = ArrayOf<String*>::New(int32_t(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i)
        result->Elements()[i] = kept[i];
    std::sort(result->begin(), result->end(), [](String* a, String* b) { return String::CompareOrdinal(a, b) < 0; });
    for (String*& s : *result)
        s = Path::Combine(path, s);
    return result;
}

FileStream* OpenForRead(const String* path)
{
    return FileStream::Open(path, FileMode::Open, FileAccess::Read);
}

String* Decode(ArrayOf<uint8_t>* bytes, Encoding* fallback)
{
    const uint8_t* p = bytes->Elements();
    int32_t n = int32_t(bytes->Length());
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return Encoding::get_UTF8()->GetString(bytes, 3, n - 3);
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE)
        return Encoding::get_Unicode()->GetString(bytes, 2, n - 2);
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF)
    {
        // Big-endian UTF-16: swap into little-endian and decode.
        for (int32_t i = 2; i + 1 < n; i += 2)
            std::swap(bytes->Elements()[i], bytes->Elements()[i + 1]);
        return Encoding::get_Unicode()->GetString(bytes, 2, n - 2);
    }
    return (fallback ? fallback : Encoding::get_UTF8())->GetString(bytes);
}

void WriteFile(const String* path, FileMode mode, const ArrayOf<uint8_t>* first, const ArrayOf<uint8_t>* second)
{
    FileStream* f = FileStream::Open(path, mode, FileAccess::Write);
    try
    {
        if (first)
            f->WriteRaw(first->Elements(), first->Length());
        if (second)
            f->WriteRaw(second->Elements(), second->Length());
    }
    catch (...)
    {
        f->Dispose();
        throw;
    }
    f->Dispose();
}
} // namespace

// ---- Path ----
String* Path::Combine(const String* a, const String* b)
{
    if (!a)
        RaiseArgumentNull("path1");
    if (!b)
        RaiseArgumentNull("path2");
    if (b->Length() == 0)
        return const_cast<String*>(a);
    if (a->Length() == 0 || IsPathRooted(b))
        return const_cast<String*>(b);
    if (a->Chars()[a->Length() - 1] == u'/')
        return String::Concat(a, b);
    static const char16_t kSeparator[] = u"/";
    return String::Concat(a, NewString(kSeparator, 1), b);
}

String* Path::Combine(const String* a, const String* b, const String* c)
{
    if (!c)
        RaiseArgumentNull("path3");
    return Combine(Combine(a, b), c);
}

String* Path::GetFileName(const String* path)
{
    if (!path)
        return nullptr;
    return path->Substring(LastSeparator(path) + 1);
}

String* Path::GetFileNameWithoutExtension(const String* path)
{
    if (!path)
        return nullptr;
    int32_t slash = LastSeparator(path), dot = ExtensionDot(path);
    return dot < 0 ? path->Substring(slash + 1) : path->Substring(slash + 1, dot - slash - 1);
}

String* Path::GetExtension(const String* path)
{
    if (!path)
        return nullptr;
    int32_t dot = ExtensionDot(path);
    return dot < 0 || dot == path->Length() - 1 ? EmptyString() : path->Substring(dot);
}

String* Path::GetDirectoryName(const String* path)
{
    if (!path || path->Length() == 0)
        return nullptr;
    int32_t slash = LastSeparator(path);
    if (slash < 0)
        return EmptyString();
    int32_t end = slash;
    while (end > 0 && path->Chars()[end - 1] == u'/')
        --end;
    if (end == 0)
    {
        // Only separators before the name: the root, or nothing above the root itself.
        for (int32_t i = slash + 1; i < path->Length(); ++i)
            if (path->Chars()[i] != u'/')
                return path->Substring(0, 1);
        return nullptr;
    }
    return path->Substring(0, end);
}

String* Path::ChangeExtension(const String* path, const String* extension)
{
    if (!path)
        return nullptr;
    int32_t dot = ExtensionDot(path);
    String* stem = dot < 0 ? const_cast<String*>(path) : path->Substring(0, dot);
    if (!extension)
        return stem;
    static const char16_t kDot[] = u".";
    if (extension->Length() == 0 || extension->Chars()[0] != u'.')
        return String::Concat(stem, NewString(kDot, 1), extension);
    return String::Concat(stem, extension);
}

bool Path::HasExtension(const String* path)
{
    if (!path)
        return false;
    int32_t dot = ExtensionDot(path);
    return dot >= 0 && dot < path->Length() - 1;
}

bool Path::IsPathRooted(const String* path)
{
    return path && path->Length() > 0 && path->Chars()[0] == u'/';
}

String* Path::GetFullPath(const String* path)
{
    if (!path)
        RaiseArgumentNull("path");
    if (path->Length() == 0)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "The path is empty.", "path"));
    std::string p = CheckedPath(path);
    if (p[0] != '/')
    {
        std::error_code error;
        std::string cwd = std::filesystem::current_path(error).string();
        p = cwd + "/" + p;
    }
    bool trailing = p.back() == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= p.size())
    {
        size_t slash = p.find('/', start);
        if (slash == std::string::npos)
            slash = p.size();
        std::string part = p.substr(start, slash - start);
        if (part == "..")
        {
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        start = slash + 1;
    }
    std::string full;
    for (const std::string& part : parts)
        full += "/" + part;
    if (full.empty() || (trailing && full != "/"))
        full += "/";
    return NewStringUTF8(full.c_str());
}

String* Path::GetTempPath()
{
    const char* dir = std::getenv("TMPDIR");
    std::string p = dir && *dir ? dir : "/tmp";
    if (p.back() != '/')
        p += '/';
    return NewStringUTF8(p.c_str());
}

// ---- File ----
bool File::Exists(const String* path)
{
    struct stat st
    {
    };
    return StatIfUsable(path, st) && !S_ISDIR(st.st_mode);
}

ArrayOf<uint8_t>* File::ReadAllBytes(const String* path)
{
    FileStream* f = OpenForRead(path);
    ArrayOf<uint8_t>* bytes = nullptr;
    try
    {
        int64_t length = f->get_Length();
        if (length > kMaxByteArraySize)
            RaiseTooLong();
        // The size is a first guess: pipes and /proc files report less than they hold.
        int32_t capacity = int32_t(length);
        bytes = ArrayOf<uint8_t>::New(capacity);
        int32_t total = 0;
        for (;;)
        {
            if (total == capacity)
            {
                uint8_t probe;
                if (f->ReadRaw(&probe, 1) == 0)
                    break;
                if (capacity == kMaxByteArraySize)
                    RaiseTooLong();
                int32_t grown = capacity < 2048 ? 4096 : capacity > kMaxByteArraySize / 2 ? kMaxByteArraySize
                                                                                          : capacity * 2;
                auto* next = ArrayOf<uint8_t>::New(grown);
                std::memcpy(next->Elements(), bytes->Elements(), size_t(total));
                next->Elements()[total++] = probe;
                bytes = next;
                capacity = grown;
                continue;
            }
            int32_t n = f->ReadRaw(bytes->Elements() + total, capacity - total);
            if (n == 0)
                break;
            total += n;
        }
        if (total != capacity)
        {
            auto* exact = ArrayOf<uint8_t>::New(total);
            std::memcpy(exact->Elements(), bytes->Elements(), size_t(total));
            bytes = exact;
        }
    }
    catch (...)
    {
        f->Dispose();
        throw;
    }
    f->Dispose();
    return bytes;
}

void File::WriteAllBytes(const String* path, const ArrayOf<uint8_t>* bytes)
{
    CheckedPath(path);
    if (!bytes)
        RaiseArgumentNull("bytes");
    WriteFile(path, FileMode::Create, bytes, nullptr);
}

String* File::ReadAllText(const String* path)
{
    return Decode(ReadAllBytes(path), nullptr);
}

String* File::ReadAllText(const String* path, Encoding* encoding)
{
    if (!encoding)
        RaiseArgumentNull("encoding");
    return Decode(ReadAllBytes(path), encoding);
}

ArrayOf<String*>* File::ReadAllLines(const String* path)
{
    String* text = ReadAllText(path);
    const char16_t* p = text->Chars();
    int32_t n = text->Length();
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i)
        if (p[i] == u'\n' || (p[i] == u'\r' && !(i + 1 < n && p[i + 1] == u'\n')))
            ++count;
    bool tail = n > 0 && p[n - 1] != u'\n' && p[n - 1] != u'\r';
    auto* lines = ArrayOf<String*>::New(count + (tail ? 1 : 0));
    int32_t line = 0, start = 0;
    for (int32_t i = 0; i < n; ++i)
        if (p[i] == u'\n' || p[i] == u'\r')
        {
            lines->Elements()[line++] = text->Substring(start, i - start);
            if (p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    if (tail)
        lines->Elements()[line] = text->Substring(start);
    return lines;
}

void File::WriteAllText(const String* path, const String* text)
{
    CheckedPath(path);
    WriteFile(path, FileMode::Create, text ? Encoding::get_UTF8()->GetBytes(text) : nullptr, nullptr);
}

void File::WriteAllText(const String* path, const String* text, Encoding* encoding)
{
    CheckedPath(path);
    if (!encoding)
        RaiseArgumentNull("encoding");
    WriteFile(path, FileMode::Create, encoding->GetPreamble(), text ? encoding->GetBytes(text) : nullptr);
}

void File::AppendAllText(const String* path, const String* text)
{
    CheckedPath(path);
    WriteFile(path, FileMode::Append, text ? Encoding::get_UTF8()->GetBytes(text) : nullptr, nullptr);
}

void File::Delete(const String* path)
{
    std::string p = CheckedPath(path);
    if (::unlink(p.c_str()) == 0)
        return;
    int error = errno;
    if (error == ENOENT)
    {
        // Only a missing folder on the way is an error.
        std::string parent = p.substr(0, p.find_last_of('/') == std::string::npos ? 0 : p.find_last_of('/'));
        struct stat st
        {
        };
        if (parent.empty() || (StatOf(parent, st) && S_ISDIR(st.st_mode)))
            return;
        RaiseIOError(ENOTDIR, path);
    }
    RaiseIOError(error, path);
}

void File::Copy(const String* source, const String* destination, bool overwrite)
{
    CheckedPath(source, "sourceFileName");
    CheckedPath(destination, "destFileName");
    FileStream* in = OpenForRead(source);
    try
    {
        FileStream* out = FileStream::Open(destination, overwrite ? FileMode::Create : FileMode::CreateNew, FileAccess::Write);
        try
        {
            auto* buffer = ArrayOf<uint8_t>::New(65536);
            for (int32_t n; (n = in->ReadRaw(buffer->Elements(), 65536)) > 0;)
                out->WriteRaw(buffer->Elements(), size_t(n));
        }
        catch (...)
        {
            out->Dispose();
            throw;
        }
        out->Dispose();
    }
    catch (...)
    {
        in->Dispose();
        throw;
    }
    in->Dispose();
}

void File::Move(const String* source, const String* destination) { Move(source, destination, false); }

void File::Move(const String* source, const String* destination, bool overwrite)
{
    std::string from = CheckedPath(source, "sourceFileName");
    std::string to = CheckedPath(destination, "destFileName");
    struct stat st
    {
    };
    if (!StatOf(from, st) || S_ISDIR(st.st_mode))
        RaiseIOError(ENOENT, source);
    // rename() would replace the destination silently; the platform refuses instead.
    if (!overwrite && StatOf(to, st))
        Raise<IOException>("Cannot create a file when that file already exists.");
    if (::rename(from.c_str(), to.c_str()) == 0)
        return;
    if (errno != EXDEV)
        RaiseIOError(errno, destination);
    Copy(source, destination, overwrite);
    Delete(source);
}

// ---- Directory ----
bool Directory::Exists(const String* path)
{
    struct stat st
    {
    };
    return StatIfUsable(path, st) && S_ISDIR(st.st_mode);
}

void Directory::CreateDirectory(const String* path)
{
    std::string p = CheckedPath(path);
    std::error_code error;
    std::filesystem::create_directories(p, error);
    if (!error)
        return;
    struct stat st
    {
    };
    if (StatOf(p, st) && S_ISDIR(st.st_mode))
        return;
    if (error == std::errc::file_exists || error == std::errc::not_a_directory)
    {
        std::string message = "The file '" + p + "' already exists.";
        Raise<IOException>(message.c_str());
    }
    RaiseIOError(error.value(), path);
}

void Directory::Delete(const String* path, bool recursive)
{
    std::string p = CheckedPath(path);
    struct stat st
    {
    };
    if (!StatOf(p, st))
        RaiseIOError(ENOTDIR, path); // a missing folder is "a part of the path"
    if (!S_ISDIR(st.st_mode))
        Raise<IOException>("The directory name is invalid.");
    if (!recursive)
    {
        if (::rmdir(p.c_str()) == 0)
            return;
        if (errno == ENOTEMPTY || errno == EEXIST)
        {
            std::string message = "The directory is not empty. : '" + p + "'";
            Raise<IOException>(message.c_str());
        }
        RaiseIOError(errno, path);
    }
    std::error_code error;
    std::filesystem::remove_all(p, error);
    if (error)
        RaiseIOError(error.value(), path);
}

ArrayOf<String*>* Directory::GetFiles(const String* path, const String* searchPattern)
{
    return Entries(path, searchPattern, false);
}

ArrayOf<String*>* Directory::GetDirectories(const String* path, const String* searchPattern)
{
    return Entries(path, searchPattern, true);
}

String* Directory::GetCurrentDirectory()
{
    std::error_code error;
    std::string cwd = std::filesystem::current_path(error).string();
    if (error)
        Raise<IOException>(error.message().c_str());
    return NewStringUTF8(cwd.c_str());
}

} // namespace vexrt
