#pragma once
// Where a sound's bytes come from: a file opened through file callbacks (the sound's own, the
// system's, or plain POSIX files) or a block of memory; and a cursor over a byte range of it.
#include <cstdint>
#include "Host/Audio/AudioTypes.h"

namespace host::audio
{
struct FileAccess
{
    FILE_OPENCALLBACK open = nullptr;
    FILE_CLOSECALLBACK close = nullptr;
    FILE_READCALLBACK read = nullptr;
    FILE_SEEKCALLBACK seek = nullptr;
};

// Plain POSIX files, for a system without file callbacks.
FileAccess PosixFileAccess();

class ByteFile
{
public:
    ByteFile() = default;
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;
    ~ByteFile();

    RESULT OpenFile(const char* name, const FileAccess& access);
    // Borrowed memory: it must outlive the file.
    void OpenMemory(const unsigned char* data, uint32_t size);
    // Reads [begin, begin + size) into kit memory and keeps only that; the file closes.
    RESULT LoadIntoMemory(uint32_t begin, uint32_t size);
    uint32_t Size() const { return m_Size; }
    const unsigned char* Memory() const { return m_Memory; } // null unless the bytes are in memory
    // Up to size bytes at offset; fewer only at the end or with an error (ERR_NOTREADY: a file
    // that is still downloading has no more yet).
    RESULT ReadAt(uint32_t offset, void* buffer, uint32_t size, uint32_t* got);

private:
    void Close();

    FileAccess m_Access;
    void* m_Handle = nullptr;
    void* m_HandleUser = nullptr;
    bool m_Open = false;
    uint32_t m_Position = 0;    // of the file handle
    unsigned char m_Head[1024]; // the file's first m_HeadSize bytes, as read in order
    uint32_t m_HeadSize = 0;
    const unsigned char* m_Memory = nullptr;
    unsigned char* m_Owned = nullptr;
    uint32_t m_Size = 0;
};

// A byte range of a file with its own read position, so several readers can share one file.
struct ByteRange
{
    ByteFile* file = nullptr;
    uint32_t begin = 0;
    uint32_t size = 0;
    uint32_t position = 0;

    RESULT Read(void* buffer, uint32_t bytes, uint32_t* got);
    // Reads exactly bytes or answers ERR_FILE_BAD (a short container).
    RESULT ReadExact(void* buffer, uint32_t bytes);
    RESULT Seek(uint32_t offset);
    ByteRange Sub(uint32_t offset, uint32_t bytes) const { return ByteRange{file, begin + offset, bytes, 0}; }
};
} // namespace host::audio
