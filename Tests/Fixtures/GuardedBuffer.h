#pragma once
// Memory whose last byte sits right before an inaccessible page: a read past the end faults.
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

class GuardedBuffer
{
public:
    explicit GuardedBuffer(size_t size) : m_Size(size)
    {
        m_Page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        m_Pages = (size + m_Page - 1) / m_Page + 1;
        m_Base = static_cast<uint8_t*>(mmap(nullptr, m_Pages * m_Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(m_Base + (m_Pages - 1) * m_Page, m_Page, PROT_NONE);
    }
    ~GuardedBuffer() { munmap(m_Base, m_Pages * m_Page); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    uint8_t* data() { return m_Base + (m_Pages - 1) * m_Page - m_Size; }

private:
    uint8_t* m_Base;
    size_t m_Size, m_Page, m_Pages;
};
