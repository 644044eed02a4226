// Byte streams of the core library (System.IO.Stream, MemoryStream, FileStream) and the I/O
// exceptions the file operations raise.
#pragma once
#include "Host/ManagedRuntime/Collections.h"
#include "Host/ManagedRuntime/CoreLib/Format.h"

namespace vexrt
{

VX_EXCEPTION_CLASS(IOException, SystemException, "System.IO")
VX_EXCEPTION_CLASS(FileNotFoundException, IOException, "System.IO")
VX_EXCEPTION_CLASS(DirectoryNotFoundException, IOException, "System.IO")
VX_EXCEPTION_CLASS(EndOfStreamException, IOException, "System.IO")
VX_EXCEPTION_CLASS(PathTooLongException, IOException, "System.IO")
VX_EXCEPTION_CLASS(UnauthorizedAccessException, SystemException, "System")

// The checks of an (array, offset, count) range, worded as the platform words them; the offset
// parameter's name differs between the byte and the character APIs.
void CheckArrayRange(const Array* buffer, int32_t offset, int32_t count, const char* offsetName);

#define VX_VALUES_SeekOrigin(V) V(Begin, 0) V(Current, 1) V(End, 2)
VX_ENUM(SeekOrigin, int32_t, "System.IO", "SeekOrigin", "mscorlib.dll")
#define VX_VALUES_FileMode(V) V(CreateNew, 1) V(Create, 2) V(Open, 3) V(OpenOrCreate, 4) V(Truncate, 5) V(Append, 6)
VX_ENUM(FileMode, int32_t, "System.IO", "FileMode", "mscorlib.dll")
#define VX_VALUES_FileAccess(V) V(Read, 1) V(Write, 2) V(ReadWrite, 3)
VX_ENUM(FileAccess, int32_t, "System.IO", "FileAccess", "mscorlib.dll")

#define VX_MEMBERS_Stream(F, S, M, X) \
    M("get_CanRead", &Stream::get_CanRead, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("get_CanSeek", &Stream::get_CanSeek, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("get_CanWrite", &Stream::get_CanWrite, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("get_Length", &Stream::get_Length, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("get_Position", &Stream::get_Position, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("set_Position", &Stream::set_Position, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("Read", &Stream::Read, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("Write", &Stream::Write, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("Seek", &Stream::Seek, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("SetLength", &Stream::SetLength, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("Flush", &Stream::Flush, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("ReadByte", &Stream::ReadByte, MethodAttr::Public | MethodAttr::Virtual) \
    M("WriteByte", &Stream::WriteByte, MethodAttr::Public | MethodAttr::Virtual) \
    M("Dispose", &Stream::Dispose, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("Close", &Stream::Close, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<IDisposable>)
class Stream : public Object
{
    VX_CLASS(Stream, Object, "System.IO", "Stream", "mscorlib.dll", TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Serializable)
    virtual bool get_CanRead() = 0;
    virtual bool get_CanSeek() = 0;
    virtual bool get_CanWrite() = 0;
    virtual int64_t get_Length() = 0;
    virtual int64_t get_Position() = 0;
    virtual void set_Position(int64_t value) = 0;
    // Up to count bytes into buffer[offset...]; 0 at the end. Arguments are checked as
    // CheckBufferArguments does.
    virtual int32_t Read(ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count) = 0;
    virtual void Write(ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count) = 0;
    virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
    virtual void SetLength(int64_t value) = 0;
    virtual void Flush() = 0;
    virtual int32_t ReadByte(); // -1 at the end
    virtual void WriteByte(uint8_t value);
    // Releases what the stream holds; later use raises ObjectDisposedException. Twice is harmless.
    virtual void Close() { Dispose(); }
    void Dispose() { DisposeCore(); }
    // Copies from the current position to the end into destination.
    void CopyTo(Stream* destination, int32_t bufferSize = 81920);

    // ArgumentNullException, ArgumentOutOfRangeException or ArgumentException as the platform words them.
    static void CheckBufferArguments(const ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count);
    [[noreturn]] static void RaiseClosed();
    [[noreturn]] static void RaiseNotSupported(const char* message);

protected:
    virtual void DisposeCore() {}
};

#define VX_MEMBERS_MemoryStream(F, S, M, X) \
    F(ArrayOf<uint8_t>*, _buffer, FieldAttr::Private) \
    F(int32_t, _origin, FieldAttr::Private) \
    F(int32_t, _position, FieldAttr::Private) \
    F(int32_t, _length, FieldAttr::Private) \
    F(int32_t, _capacity, FieldAttr::Private) \
    F(bool, _expandable, FieldAttr::Private) \
    F(bool, _writable, FieldAttr::Private) \
    F(bool, _exposable, FieldAttr::Private) \
    F(bool, _isOpen, FieldAttr::Private) \
    M(".ctor", &MemoryStream::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("ToArray", &MemoryStream::ToArray, MethodAttr::Public | MethodAttr::Virtual) \
    M("GetBuffer", &MemoryStream::GetBuffer, MethodAttr::Public | MethodAttr::Virtual)
// In-memory bytes, growable when it owns its buffer; positions and lengths are 32-bit.
class MemoryStream : public Stream
{
    VX_CLASS(MemoryStream, Stream, "System.IO", "MemoryStream", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    static MemoryStream* Create(int32_t capacity = 0); // negative: ArgumentOutOfRangeException
    // Over a caller's bytes: fixed size, exposed by GetBuffer only when publiclyVisible.
    static MemoryStream* Create(ArrayOf<uint8_t>* buffer, bool writable = true);
    static MemoryStream* Create(ArrayOf<uint8_t>* buffer, int32_t index, int32_t count, bool writable = true, bool publiclyVisible = false);
    void Ctor();

    bool get_CanRead() override { return _isOpen; }
    bool get_CanSeek() override { return _isOpen; }
    bool get_CanWrite() override { return _writable; }
    int64_t get_Length() override;
    int64_t get_Position() override;
    void set_Position(int64_t value) override;
    int32_t Read(ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count) override;
    void Write(ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    void SetLength(int64_t value) override;
    void Flush() override {}
    int32_t ReadByte() override;
    void WriteByte(uint8_t value) override;

    int32_t get_Capacity();
    void set_Capacity(int32_t value); // below the length: ArgumentOutOfRangeException
    ArrayOf<uint8_t>* ToArray();      // the bytes of the stream, a new array (works when closed too)
    ArrayOf<uint8_t>* GetBuffer();    // UnauthorizedAccessException unless exposable
    bool TryGetBuffer(ArrayOf<uint8_t>*& buffer, int32_t& offset, int32_t& count);
    void WriteTo(Stream* stream);
    // The same bytes as raw memory, for native writers that already checked a range.
    void WriteBytes(const uint8_t* bytes, int32_t count);

protected:
    void DisposeCore() override;

private:
    void EnsureOpen() const;
    void EnsureWritable() const;
    // Room up to `value` bytes (from the origin); answers whether the buffer was replaced.
    bool EnsureCapacity(int64_t value);
};

#define VX_MEMBERS_FileStream(F, S, M, X) \
    F(String*, m_Name, FieldAttr::Private) \
    F(int32_t, m_Handle, FieldAttr::Private) \
    F(bool, m_CanRead, FieldAttr::Private) \
    F(bool, m_CanWrite, FieldAttr::Private) \
    F(bool, m_Append, FieldAttr::Private) \
    F(int64_t, m_AppendStart, FieldAttr::Private)
// A file opened through the operating system. Unbuffered: every call reaches the file, so
// there is nothing to lose when a stream is dropped without Dispose (its finalizer closes it).
class FileStream : public Stream
{
    VX_CLASS(FileStream, Stream, "System.IO", "FileStream", "mscorlib.dll", TypeAttr::Public)
    // FileNotFoundException, DirectoryNotFoundException, IOException (CreateNew on an existing
    // file, a directory at the path), UnauthorizedAccessException; Append with Read access:
    // ArgumentException.
    static FileStream* Open(const String* path, FileMode mode, FileAccess access);
    static FileStream* Open(const String* path, FileMode mode); // Append writes, others read and write

    bool get_CanRead() override { return m_Handle > 0 && m_CanRead; }
    bool get_CanSeek() override { return m_Handle > 0; }
    bool get_CanWrite() override { return m_Handle > 0 && m_CanWrite; }
    int64_t get_Length() override;
    int64_t get_Position() override;
    void set_Position(int64_t value) override;
    int32_t Read(ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count) override;
    void Write(ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    void SetLength(int64_t value) override;
    void Flush() override;
    // With flushToDisk, returns only once the file's bytes are on the storage device.
    void Flush(bool flushToDisk);
    String* get_Name() const { return m_Name; }
    void Finalize() override { DisposeCore(); }

    // Raw forms for the file operations, which check their own arguments.
    int32_t ReadRaw(uint8_t* bytes, int32_t count);
    void WriteRaw(const uint8_t* bytes, size_t count);

protected:
    void DisposeCore() override;

private:
    void EnsureOpen() const;
    // The handle is the descriptor plus one, so that a zeroed stream holds no descriptor.
    int Descriptor() const { return m_Handle - 1; }
};

// Raises the managed exception that an operating-system error on path stands for.
[[noreturn]] void RaiseIOError(int error, const String* path);

} // namespace vexrt
