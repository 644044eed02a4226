#include "Runtime/File/CacheCursor.h"
#include "Runtime/Logging/LogAssert.h"

// ---- reader ----

void CacheCursorReader::Init(CacheReaderBase& reader, uint64_t position, uint64_t size)
{
    if (m_Reader && m_Block >= 0)
        m_Reader->UnlockCacheBlock(m_Block);
    m_Reader = &reader;
    m_BlockSize = reader.GetCacheSize();
    m_Failed = false;
    m_Block = int32_t(position / m_BlockSize);
    m_StreamBegin = position;
    m_StreamEnd = position + size;
    reader.LockCacheBlock(m_Block, &m_BlockBegin, &m_BlockEnd);
    const uint64_t blockStart = uint64_t(m_Block) * m_BlockSize;
    if (m_StreamEnd - blockStart < uint64_t(m_BlockEnd - m_BlockBegin))
        m_BlockEnd = m_BlockBegin + (m_StreamEnd - blockStart);
    m_Cursor = m_BlockBegin;
    SetPosition(position);
}

void CacheCursorReader::ReportOutOfBounds()
{
    core::string message("The file '");
    message.append(m_Reader->GetPathName());
    message.append("' is corrupted! Remove it and launch vexal again!\n[Position out of bounds!]");
    ErrorString(message.c_str());
    m_Failed = true;
    // An empty block sends every later read, the inline ones included, to the zeros.
    m_BlockEnd = m_BlockBegin;
}

void CacheCursorReader::BoundsCheck(uint64_t position, uint64_t size)
{
    if (m_Failed)
        return;
    const uint64_t last = position + size;
    const bool overflow = last < position;
    if (overflow || m_Reader->GetFileLength() < last)
        ReportOutOfBounds();
    if (overflow || m_StreamEnd < last)
        ReportOutOfBounds();
    if (position < m_StreamBegin)
        ReportOutOfBounds();
}

void CacheCursorReader::SetPosition(uint64_t position)
{
    BoundsCheck(position, 0);
    if (m_Failed)
        return;
    const int32_t block = int32_t(position / m_BlockSize);
    if (block != m_Block)
    {
        m_Reader->UnlockCacheBlock(m_Block);
        m_Block = block;
        m_Reader->LockCacheBlock(m_Block, &m_BlockBegin, &m_BlockEnd);
    }
    m_Cursor = m_BlockBegin + (position - uint64_t(m_Block) * m_BlockSize);
}

void CacheCursorReader::Read(void* buffer, size_t size)
{
    const uint64_t position = GetPosition();
    BoundsCheck(position, size);
    if (m_Failed)
    {
        std::memset(buffer, 0, size);
        return;
    }
    SetPosition(position);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const size_t inBlock = m_BlockEnd > m_Cursor ? size_t(m_BlockEnd - m_Cursor) : 0;
    const size_t first = size < inBlock ? size : inBlock;
    std::memcpy(out, m_Cursor, first);
    if (first < size)
    {
        SetPosition(position + size);
        if (m_Failed)
        {
            std::memset(out + first, 0, size - first);
            return;
        }
        // The part of [position, position + size) that lies in the new block.
        const uint64_t blockStart = uint64_t(m_Block) * m_BlockSize;
        const uint64_t from = position > blockStart ? position : blockStart;
        const size_t count = size_t(position + size - from);
        std::memcpy(out + (from - position), m_BlockBegin, count);
    }
    else
        m_Cursor += size;
}

void CacheCursorReader::ReadDirect(void* buffer, uint64_t size)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (m_Cursor >= m_BlockBegin && m_Cursor <= m_BlockEnd && size <= uint64_t(m_BlockEnd - m_Cursor))
    {
        std::memcpy(out, m_Cursor, size_t(size));
        m_Cursor += size;
        return;
    }
    uint64_t position = GetPosition();
    BoundsCheck(position, size);
    if (m_Failed)
    {
        std::memset(out, 0, size_t(size));
        return;
    }
    const uint64_t end = position + size;
    if (position % m_BlockSize != 0)
    {
        uint64_t left = m_BlockSize - position % m_BlockSize;
        size_t count = size_t(left < size ? left : size);
        Read(out, count);
        out += count;
        position += count;
    }
    const uint64_t fileLength = m_Reader->GetFileLength();
    const uint64_t reachable = (fileLength < end ? fileLength : end) - position;
    const uint64_t blocks = reachable / m_BlockSize;
    if (blocks > 0)
    {
        const uint64_t bytes = blocks * m_BlockSize;
        m_Reader->DirectRead(out, position, bytes);
        m_Cursor += bytes;
        out += bytes;
        position += bytes;
    }
    while (position < end && !m_Failed)
    {
        uint64_t left = end - position;
        size_t count = size_t(left < m_BlockSize ? left : m_BlockSize);
        Read(out, count);
        out += count;
        position += count;
    }
}

uint64_t CacheCursorReader::End()
{
    const uint64_t position = GetPosition();
    BoundsCheck(position, 0);
    if (m_Reader && m_Block >= 0)
        m_Reader->UnlockCacheBlock(m_Block);
    m_Block = -1;
    return position;
}

// ---- writer ----

void CacheCursorWriter::InitWrite(CacheWriterBase& writer)
{
    m_Writer = &writer;
    m_BlockSize = writer.GetCacheSize();
    m_Block = 0;
    writer.LockCacheBlock(0, &m_BlockBegin, &m_BlockEnd);
    m_Cursor = m_BlockBegin;
}

void CacheCursorWriter::Write(const void* data, size_t size)
{
    const uint64_t position = GetPosition();
    const uint8_t* in = static_cast<const uint8_t*>(data);
    const size_t inBlock = m_BlockEnd > m_Cursor ? size_t(m_BlockEnd - m_Cursor) : 0;
    const size_t first = size < inBlock ? size : inBlock;
    std::memcpy(m_Cursor, in, first);
    const uint64_t target = position + size;
    const int32_t block = int32_t(target / m_BlockSize);
    if (block != m_Block)
    {
        m_Writer->UnlockCacheBlock(m_Block);
        m_Block = block;
        m_Writer->LockCacheBlock(m_Block, &m_BlockBegin, &m_BlockEnd);
    }
    m_Cursor = m_BlockBegin + (target - uint64_t(m_Block) * m_BlockSize);
    if (first < size)
        std::memcpy(m_BlockBegin, in + first, size - first);
}

void CacheCursorWriter::WriteDirect(const void* data, uint64_t size)
{
    if (m_Cursor + size < m_BlockEnd)
    {
        std::memcpy(m_Cursor, data, size_t(size));
        m_Cursor += size;
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        size_t count = size_t(size < m_BlockSize ? size : m_BlockSize);
        Write(in, count);
        in += count;
        size -= count;
    }
}

void CacheCursorWriter::Align()
{
    const uint8_t zero = 0;
    while ((m_Cursor - m_BlockBegin) % 4 != 0)
        WriteValue(zero);
}

bool CacheCursorWriter::CompleteWriting()
{
    const uint64_t position = GetPosition();
    if (m_Block >= 0)
        m_Writer->UnlockCacheBlock(m_Block);
    m_Block = -1;
    return m_Writer->CompleteWriting(position);
}
