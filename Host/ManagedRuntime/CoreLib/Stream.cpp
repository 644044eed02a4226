#include "Host/ManagedRuntime/CoreLib/Stream.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vexrt
{

namespace
{
constexpr int32_t kMaxByteArrayLength = 0x7FFFFFC7;

[[noreturn]] void RaiseRange(const char* paramName, const char* message)
{
    Raise(CreateArgumentException(ClassOf<ArgumentOutOfRangeException>(), message, paramName));
}

std::string PathText(const String* path)
{
    std::string text(StringToUTF8(path, nullptr, 0), '\0');
    StringToUTF8(path, text.data(), text.size() + 1);
    return text;
}

template <class E>
[[noreturn]] void RaiseAboutPath(const char* format, const std::string& path)
{
    std::string message(std::strlen(format) + path.size(), '\0');
    int n = std::snprintf(message.data(), message.size() + 1, format, path.c_str());
    message.resize(size_t(n > 0 ? n : 0));
    Raise<E>(message.c_str());
}

bool ParentExists(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return true;
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st
    {
    };
    return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

void RaiseIOError(int error, const String* path)
{
    std::string p = PathText(path);
    switch (error)
    {
        case ENOENT:
            if (ParentExists(p))
                RaiseAboutPath<FileNotFoundException>("Could not find file '%s'.", p);
            RaiseAboutPath<DirectoryNotFoundException>("Could not find a part of the path '%s'.", p);
        case ENOTDIR: RaiseAboutPath<DirectoryNotFoundException>("Could not find a part of the path '%s'.", p);
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: RaiseAboutPath<UnauthorizedAccessException>("Access to the path '%s' is denied.", p);
        case EEXIST: RaiseAboutPath<IOException>("The file '%s' already exists.", p);
        case ENAMETOOLONG: RaiseAboutPath<PathTooLongException>("The path '%s' is too long, or a component of the specified path is too long.", p);
        default:
        {
            std::string format = std::string(std::strerror(error)) + " : '%s'";
            RaiseAboutPath<IOException>(format.c_str(), p);
        }
    }
}

// ---- Stream ----
void Stream::CheckBufferArguments(const ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count) { CheckArrayRange(buffer, offset, count, "offset"); }

void CheckArrayRange(const Array* buffer, int32_t offset, int32_t count, const char* offsetName)
{
    if (!buffer)
        RaiseArgumentNull("buffer");
    if (offset < 0)
        RaiseRange(offsetName, "Non-negative number required.");
    if (count < 0)
        RaiseRange("count", "Non-negative number required.");
    if (int64_t(buffer->Length()) - offset < count)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(),
                                      "Offset and length were out of bounds for the array or count is greater than the number of elements from index to the end of the source collection.",
                                      nullptr));
}

void Stream::RaiseClosed()
{
    Raise<ObjectDisposedException>("Cannot access a closed Stream.");
}

void Stream::RaiseNotSupported(const char* message)
{
    Raise<NotSupportedException>(message);
}

int32_t Stream::ReadByte()
{
    auto* one = ArrayOf<uint8_t>::New(1);
    return Read(one, 0, 1) == 0 ? -1 : one->Elements()[0];
}

void Stream::WriteByte(uint8_t value)
{
    auto* one = ArrayOf<uint8_t>::New(1);
    one->Elements()[0] = value;
    Write(one, 0, 1);
}

void Stream::CopyTo(Stream* destination, int32_t bufferSize)
{
    if (!destination)
        RaiseArgumentNull("destination");
    if (bufferSize <= 0)
        RaiseRange("bufferSize", "Positive number required.");
    if (!get_CanRead())
        RaiseNotSupported("Stream does not support reading.");
    if (!destination->get_CanWrite())
        RaiseNotSupported("Stream does not support writing.");
    auto* buffer = ArrayOf<uint8_t>::New(bufferSize);
    for (int32_t n; (n = Read(buffer, 0, bufferSize)) > 0;)
        destination->Write(buffer, 0, n);
}

// ---- MemoryStream ----
MemoryStream* MemoryStream::Create(int32_t capacity)
{
    if (capacity < 0)
        RaiseRange("capacity", "Capacity must be positive.");
    auto* m = New<MemoryStream>();
    m->_buffer = ArrayOf<uint8_t>::New(capacity);
    m->_capacity = capacity;
    m->_expandable = true;
    m->_writable = true;
    m->_exposable = true;
    m->_isOpen = true;
    return m;
}

void MemoryStream::Ctor()
{
    _buffer = ArrayOf<uint8_t>::New(0);
    _origin = _position = _length = _capacity = 0;
    _expandable = _writable = _exposable = _isOpen = true;
}

MemoryStream* MemoryStream::Create(ArrayOf<uint8_t>* buffer, bool writable)
{
    if (!buffer)
        RaiseArgumentNull("buffer");
    return Create(buffer, 0, int32_t(buffer->Length()), writable, false);
}

MemoryStream* MemoryStream::Create(ArrayOf<uint8_t>* buffer, int32_t index, int32_t count, bool writable, bool publiclyVisible)
{
    if (!buffer)
        RaiseArgumentNull("buffer");
    if (index < 0)
        RaiseRange("index", "Non-negative number required.");
    if (count < 0)
        RaiseRange("count", "Non-negative number required.");
    if (int64_t(buffer->Length()) - index < count)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(),
                                      "Offset and length were out of bounds for the array or count is greater than the number of elements from index to the end of the source collection.",
                                      nullptr));
    auto* m = New<MemoryStream>();
    m->_buffer = buffer;
    m->_origin = m->_position = index;
    m->_length = m->_capacity = index + count;
    m->_writable = writable;
    m->_exposable = publiclyVisible;
    m->_expandable = false;
    m->_isOpen = true;
    return m;
}

void MemoryStream::EnsureOpen() const
{
    if (!_isOpen)
        RaiseClosed();
}

void MemoryStream::EnsureWritable() const
{
    if (!_writable)
        RaiseNotSupported("Stream does not support writing.");
}

bool MemoryStream::EnsureCapacity(int64_t value)
{
    if (value < 0 || value > INT32_MAX)
        Raise<IOException>("Stream was too long.");
    if (value <= _capacity)
        return false;
    int64_t capacity = value < 256 ? 256 : value;
    if (capacity < int64_t(_capacity) * 2)
        capacity = int64_t(_capacity) * 2;
    if (int64_t(_capacity) * 2 > kMaxByteArrayLength)
        capacity = value > kMaxByteArrayLength ? value : kMaxByteArrayLength;
    set_Capacity(int32_t(capacity - _origin));
    return true;
}

int64_t MemoryStream::get_Length()
{
    EnsureOpen();
    return _length - _origin;
}

int64_t MemoryStream::get_Position()
{
    EnsureOpen();
    return _position - _origin;
}

void MemoryStream::set_Position(int64_t value)
{
    if (value < 0)
        RaiseRange("value", "Non-negative number required.");
    EnsureOpen();
    if (value > int64_t(INT32_MAX) - _origin)
        RaiseRange("value", "Stream length must be non-negative and less than 2^31 - 1 - origin.");
    _position = _origin + int32_t(value);
}

int32_t MemoryStream::Read(ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count)
{
    CheckBufferArguments(buffer, offset, count);
    EnsureOpen();
    int32_t n = _length - _position;
    if (n > count)
        n = count;
    if (n <= 0)
        return 0;
    std::memcpy(buffer->Elements() + offset, _buffer->Elements() + _position, size_t(n));
    _position += n;
    return n;
}

void MemoryStream::Write(ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count)
{
    CheckBufferArguments(buffer, offset, count);
    WriteBytes(buffer->Elements() + offset, count);
}

void MemoryStream::WriteBytes(const uint8_t* bytes, int32_t count)
{
    EnsureOpen();
    EnsureWritable();
    int64_t end = int64_t(_position) + count;
    if (end > INT32_MAX)
        Raise<IOException>("Stream was too long.");
    if (end > _length)
    {
        bool mustZero = _position > _length;
        if (end > _capacity)
        {
            if (!_expandable)
                RaiseNotSupported("Memory stream is not expandable.");
            if (EnsureCapacity(end))
                mustZero = false;
        }
        // A position past the end leaves a gap that reads as zeros.
        if (mustZero)
            std::memset(_buffer->Elements() + _length, 0, size_t(int64_t(_position) - _length));
        _length = int32_t(end);
    }
    if (count)
        std::memmove(_buffer->Elements() + _position, bytes, size_t(count));
    _position = int32_t(end);
}

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin)
{
    EnsureOpen();
    if (offset > INT32_MAX)
        RaiseRange("offset", "Stream length must be non-negative and less than 2^31 - 1 - origin.");
    int64_t base;
    switch (origin)
    {
        case SeekOrigin::Begin: base = _origin; break;
        case SeekOrigin::Current: base = _position; break;
        case SeekOrigin::End: base = _length; break;
        default: Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Invalid seek origin.", nullptr));
    }
    int64_t target = base + offset;
    if (target < _origin)
        Raise<IOException>("An attempt was made to move the position before the beginning of the stream.");
    if (target > INT32_MAX)
        RaiseRange("offset", "Stream length must be non-negative and less than 2^31 - 1 - origin.");
    _position = int32_t(target);
    return _position - _origin;
}

void MemoryStream::SetLength(int64_t value)
{
    if (value < 0 || value > int64_t(INT32_MAX) - _origin)
        RaiseRange("value", "Stream length must be non-negative and less than 2^31 - 1 - origin.");
    EnsureOpen();
    EnsureWritable();
    int32_t newLength = _origin + int32_t(value);
    bool allocated = false;
    if (newLength > _capacity)
    {
        if (!_expandable)
            RaiseNotSupported("Memory stream is not expandable.");
        allocated = EnsureCapacity(newLength);
    }
    if (!allocated && newLength > _length)
        std::memset(_buffer->Elements() + _length, 0, size_t(newLength - _length));
    _length = newLength;
    if (_position > newLength)
        _position = newLength;
}

int32_t MemoryStream::ReadByte()
{
    EnsureOpen();
    if (_position >= _length)
        return -1;
    return _buffer->Elements()[_position++];
}

void MemoryStream::WriteByte(uint8_t value)
{
    WriteBytes(&value, 1);
}

int32_t MemoryStream::get_Capacity()
{
    EnsureOpen();
    return _capacity - _origin;
}

void MemoryStream::set_Capacity(int32_t value)
{
    if (value < _length - _origin)
        RaiseRange("value", "capacity was less than the current size.");
    EnsureOpen();
    if (!_expandable && value != _capacity - _origin)
        RaiseNotSupported("Memory stream is not expandable.");
    if (_expandable && value != _capacity)
    {
        auto* grown = ArrayOf<uint8_t>::New(value);
        if (_length > 0)
            std::memcpy(grown->Elements(), _buffer->Elements(), size_t(_length));
        _buffer = grown;
        _capacity = value;
    }
}

ArrayOf<uint8_t>* MemoryStream::ToArray()
{
    int32_t count = _length - _origin;
    auto* copy = ArrayOf<uint8_t>::New(count);
    if (count > 0)
        std::memcpy(copy->Elements(), _buffer->Elements() + _origin, size_t(count));
    return copy;
}

ArrayOf<uint8_t>* MemoryStream::GetBuffer()
{
    if (!_exposable)
        Raise<UnauthorizedAccessException>("MemoryStream's internal buffer cannot be accessed.");
    return _buffer;
}

bool MemoryStream::TryGetBuffer(ArrayOf<uint8_t>*& buffer, int32_t& offset, int32_t& count)
{
    if (!_exposable)
    {
        buffer = nullptr;
        offset = count = 0;
        return false;
    }
    buffer = _buffer;
    offset = _origin;
    count = _length - _origin;
    return true;
}

void MemoryStream::WriteTo(Stream* stream)
{
    if (!stream)
        RaiseArgumentNull("stream");
    EnsureOpen();
    stream->Write(_buffer, _origin, _length - _origin);
}

void MemoryStream::DisposeCore()
{
    // The bytes stay: ToArray still answers after Close, as the platform's does.
    _isOpen = false;
    _writable = false;
    _expandable = false;
}

// ---- FileStream ----
namespace
{
std::string CheckedPath(const String* path)
{
    if (!path)
        RaiseArgumentNull("path");
    if (path->Length() == 0)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Empty path name is not legal.", "path"));
    for (int32_t i = 0; i < path->Length(); ++i)
        if (path->Chars()[i] == 0)
            Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Illegal characters in path.", "path"));
    return PathText(path);
}

const char* ModeName(FileMode mode)
{
    switch (mode)
    {
        case FileMode::CreateNew: return "CreateNew";
        case FileMode::Create: return "Create";
        case FileMode::Truncate: return "Truncate";
        case FileMode::Append: return "Append";
        default: return "Open";
    }
}
} // namespace

FileStream* FileStream::Open(const String* path, FileMode mode)
{
    return Open(path, mode, mode == FileMode::Append ? FileAccess::Write : FileAccess::ReadWrite);
}

FileStream* FileStream::Open(const String* path, FileMode mode, FileAccess access)
{
    std::string p = CheckedPath(path);
    if (int32_t(mode) < 1 || int32_t(mode) > 6)
        RaiseRange("mode", "Enum value was out of legal range.");
    if (int32_t(access) < 1 || int32_t(access) > 3)
        RaiseRange("access", "Enum value was out of legal range.");
    bool canWrite = (int32_t(access) & int32_t(FileAccess::Write)) != 0;
    bool canRead = (int32_t(access) & int32_t(FileAccess::Read)) != 0;
    if (!canWrite && (mode == FileMode::CreateNew || mode == FileMode::Create || mode == FileMode::Truncate || mode == FileMode::Append))
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Combining FileMode: %s with FileAccess: Read is invalid.", ModeName(mode));
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), message, "access"));
    }
    if (mode == FileMode::Append && canRead)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Combining FileMode: Append with FileAccess: Read is invalid.", "access"));
    int flags = O_CLOEXEC | (canRead && canWrite ? O_RDWR : canWrite ? O_WRONLY
                                                                     : O_RDONLY);
    switch (mode)
    {
        case FileMode::CreateNew: flags |= O_CREAT | O_EXCL; break;
        case FileMode::Create: flags |= O_CREAT | O_TRUNC; break;
        case FileMode::OpenOrCreate:
        case FileMode::Append: flags |= O_CREAT; break;
        case FileMode::Truncate: flags |= O_TRUNC; break;
        default: break;
    }
    // A directory cannot be a file stream; asking first keeps O_TRUNC off it.
    struct stat st
    {
    };
    if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        RaiseIOError(EACCES, path);
    int fd;
    do
        fd = ::open(p.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        RaiseIOError(errno, path);
    auto* f = New<FileStream>();
    f->m_Name = NewStringUTF8(p.c_str());
    f->m_Handle = fd + 1;
    f->m_CanRead = canRead;
    f->m_CanWrite = canWrite;
    if (mode == FileMode::Append)
    {
        f->m_Append = true;
        f->m_AppendStart = ::lseek(fd, 0, SEEK_END);
    }
    return f;
}

void FileStream::EnsureOpen() const
{
    if (m_Handle <= 0)
        RaiseClosed();
}

int64_t FileStream::get_Length()
{
    EnsureOpen();
    struct stat st
    {
    };
    if (fstat(Descriptor(), &st) != 0)
        RaiseIOError(errno, m_Name);
    return int64_t(st.st_size);
}

int64_t FileStream::get_Position()
{
    EnsureOpen();
    off_t at = ::lseek(Descriptor(), 0, SEEK_CUR);
    if (at < 0)
        RaiseIOError(errno, m_Name);
    return int64_t(at);
}

void FileStream::set_Position(int64_t value)
{
    if (value < 0)
        RaiseRange("value", "Non-negative number required.");
    Seek(value, SeekOrigin::Begin);
}

int32_t FileStream::ReadRaw(uint8_t* bytes, int32_t count)
{
    EnsureOpen();
    if (!m_CanRead)
        RaiseNotSupported("Stream does not support reading.");
    ssize_t n;
    do
        n = ::read(Descriptor(), bytes, size_t(count));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        RaiseIOError(errno, m_Name);
    return int32_t(n);
}

void FileStream::WriteRaw(const uint8_t* bytes, size_t count)
{
    EnsureOpen();
    if (!m_CanWrite)
        RaiseNotSupported("Stream does not support writing.");
    while (count > 0)
    {
        ssize_t n = ::write(Descriptor(), bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            RaiseIOError(n < 0 ? errno : EIO, m_Name);
        bytes += n;
        count -= size_t(n);
    }
}

int32_t FileStream::Read(ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count)
{
    CheckBufferArguments(buffer, offset, count);
    return ReadRaw(buffer->Elements() + offset, count);
}

void FileStream::Write(ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count)
{
    CheckBufferArguments(buffer, offset, count);
    WriteRaw(buffer->Elements() + offset, size_t(count));
}

int64_t FileStream::Seek(int64_t offset, SeekOrigin origin)
{
    EnsureOpen();
    int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR
                                                      : origin == SeekOrigin::End       ? SEEK_END
                                                                                        : -1;
    if (whence < 0)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Invalid seek origin.", "origin"));
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? get_Position()
                                                               : get_Length();
    int64_t target;
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        Raise<IOException>("An attempt was made to move the position before the beginning of the stream.");
    if (m_Append && target < m_AppendStart)
        Raise<IOException>("Unable seek backward to overwrite data that previously existed in a file opened in Append mode.");
    off_t at = ::lseek(Descriptor(), off_t(target), SEEK_SET);
    if (at < 0)
        RaiseIOError(errno, m_Name);
    return int64_t(at);
}

void FileStream::SetLength(int64_t value)
{
    if (value < 0)
        RaiseRange("value", "Non-negative number required.");
    EnsureOpen();
    if (!m_CanWrite)
        RaiseNotSupported("Stream does not support writing.");
    if (m_Append && value < m_AppendStart)
        Raise<IOException>("Unable to truncate data that previously existed in a file opened in Append mode.");
    if (ftruncate(Descriptor(), off_t(value)) != 0)
        RaiseIOError(errno, m_Name);
    if (get_Position() > value)
        Seek(value, SeekOrigin::Begin);
}

void FileStream::Flush()
{
    EnsureOpen();
}

void FileStream::Flush(bool flushToDisk)
{
    EnsureOpen();
    if (flushToDisk && ::fsync(Descriptor()) != 0)
        RaiseIOError(errno, m_Name);
}

void FileStream::DisposeCore()
{
    if (m_Handle > 0)
    {
        ::close(Descriptor());
        m_Handle = 0;
    }
}

} // namespace vexrt
