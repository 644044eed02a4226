#include "Host/Audio/SoundSource.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "Host/Audio/Memory.h"

namespace host::audio
{
namespace
{
RESULT PosixOpen(const char* name, int, unsigned int* filesize, void** handle, void**)
{
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ERR_FILE_NOTFOUND;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0xffffffffll)
    {
        // File sizes cross the callbacks as 32-bit counts.
        if (S_ISREG(st.st_mode) && st.st_size > 0xffffffffll)
            std::fprintf(stderr, "Audio: %s is larger than 4 GiB, which a sound cannot be opened from\n", name);
        ::close(fd);
        return ERR_FILE_BAD;
    }
    *filesize = (unsigned)st.st_size;
    *handle = reinterpret_cast<void*>((intptr_t)fd + 1);
    return OK;
}

int Fd(void* handle) { return (int)(reinterpret_cast<intptr_t>(handle) - 1); }

RESULT PosixClose(void* handle, void*)
{
    ::close(Fd(handle));
    return OK;
}

RESULT PosixRead(void* handle, void* buffer, unsigned int size, unsigned int* got, void*)
{
    *got = 0;
    while (*got < size)
    {
        const ssize_t n = ::read(Fd(handle), static_cast<char*>(buffer) + *got, size - *got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ERR_FILE_BAD;
        if (n == 0)
            return *got ? OK : ERR_FILE_EOF;
        *got += (unsigned)n;
    }
    return OK;
}

RESULT PosixSeek(void* handle, unsigned int pos, void*)
{
    return ::lseek(Fd(handle), (off_t)pos, SEEK_SET) == (off_t)pos ? OK : ERR_FILE_COULDNOTSEEK;
}
} // namespace

FileAccess PosixFileAccess()
{
    return FileAccess{&PosixOpen, &PosixClose, &PosixRead, &PosixSeek};
}

ByteFile::~ByteFile()
{
    Close();
    KitFree(m_Owned, MEMORY_SAMPLEDATA, "ByteFile");
}

void ByteFile::Close()
{
    if (m_Open && m_Access.close)
        m_Access.close(m_Handle, m_HandleUser);
    m_Open = false;
}

RESULT ByteFile::OpenFile(const char* name, const FileAccess& access)
{
    if (!access.open || !access.read)
        return ERR_INVALID_PARAM;
    m_Access = access;
    unsigned int size = 0;
    const RESULT r = access.open(name, 0, &size, &m_Handle, &m_HandleUser);
    if (r != OK)
        return r;
    m_Open = true;
    m_Size = size;
    m_Position = 0;
    m_HeadSize = 0;
    return OK;
}

void ByteFile::OpenMemory(const unsigned char* data, uint32_t size)
{
    m_Memory = data;
    m_Size = size;
}

RESULT ByteFile::LoadIntoMemory(uint32_t begin, uint32_t size)
{
    if (begin > m_Size || size > m_Size - begin)
        return ERR_FILE_BAD;
    unsigned char* copy = static_cast<unsigned char*>(KitAlloc(size ? size : 1, MEMORY_SAMPLEDATA, "ByteFile"));
    if (!copy)
        return ERR_MEMORY;
    uint32_t got = 0;
    const RESULT r = ReadAt(begin, copy, size, &got);
    if (r != OK || got != size)
    {
        KitFree(copy, MEMORY_SAMPLEDATA, "ByteFile");
        return r != OK ? r : ERR_FILE_BAD;
    }
    Close();
    KitFree(m_Owned, MEMORY_SAMPLEDATA, "ByteFile");
    m_Owned = copy;
    m_Memory = copy;
    m_Size = size;
    return OK;
}

RESULT ByteFile::ReadAt(uint32_t offset, void* buffer, uint32_t size, uint32_t* got)
{
    *got = 0;
    if (offset >= m_Size || size == 0)
        return OK;
    if (size > m_Size - offset)
        size = m_Size - offset;
    if (m_Memory)
    {
        std::memcpy(buffer, m_Memory + offset, size);
        *got = size;
        return OK;
    }
    if (!m_Open)
        return ERR_FILE_BAD;
    // The containers read their headers more than once, and a file still arriving cannot seek
    // back to them: the first bytes come from what was kept of them.
    if (offset < m_HeadSize)
    {
        const uint32_t n = m_HeadSize - offset < size ? m_HeadSize - offset : size;
        std::memcpy(buffer, m_Head + offset, n);
        *got = n;
        if (n == size)
            return OK;
        offset += n;
    }
    if (m_Position != offset)
    {
        if (!m_Access.seek)
            return ERR_FILE_COULDNOTSEEK;
        const RESULT r = m_Access.seek(m_Handle, offset, m_HandleUser);
        if (r != OK)
            return r;
        m_Position = offset;
    }
    while (*got < size)
    {
        unsigned int n = 0;
        const RESULT r = m_Access.read(m_Handle, static_cast<char*>(buffer) + *got, size - *got, &n, m_HandleUser);
        n = n < size - *got ? n : size - *got;
        if (m_Position == m_HeadSize && m_HeadSize < sizeof(m_Head))
        {
            const uint32_t keep = n < sizeof(m_Head) - m_HeadSize ? n : uint32_t(sizeof(m_Head)) - m_HeadSize;
            std::memcpy(m_Head + m_HeadSize, static_cast<char*>(buffer) + *got, keep);
            m_HeadSize += keep;
        }
        *got += n;
        m_Position += n;
        if (r == ERR_FILE_EOF)
            return OK;
        if (r != OK)
            return r;
        // Nothing yet, short of the size the open reported: a download still under way.
        if (n == 0)
            return ERR_NOTREADY;
    }
    return OK;
}

RESULT ByteRange::Read(void* buffer, uint32_t bytes, uint32_t* got)
{
    *got = 0;
    if (position >= size)
        return OK;
    if (bytes > size - position)
        bytes = size - position;
    const RESULT r = file->ReadAt(begin + position, buffer, bytes, got);
    position += *got;
    return r;
}

RESULT ByteRange::ReadExact(void* buffer, uint32_t bytes)
{
    uint32_t got = 0;
    const RESULT r = Read(buffer, bytes, &got);
    if (r != OK)
        return r;
    return got == bytes ? OK : ERR_FILE_BAD;
}

RESULT ByteRange::Seek(uint32_t offset)
{
    if (offset > size)
        return ERR_INVALID_POSITION;
    position = offset;
    return OK;
}
} // namespace host::audio
