#include "Host/Net/Streams.h"
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace host::net
{
struct BoundStreamBuffer
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint8_t> ring;
    size_t start = 0;
    size_t count = 0;
    bool writerOpen = false;
    bool writerClosed = false;
};

void CreateBoundStreamPair(size_t bufferSize, std::shared_ptr<NSInputStream>* input, std::shared_ptr<NSOutputStream>* output)
{
    auto buffer = std::make_shared<BoundStreamBuffer>();
    buffer->ring.resize(bufferSize > 0 ? bufferSize : 1);
    *input = std::make_shared<NSInputStream>();
    *output = std::make_shared<NSOutputStream>();
    (*input)->m_Buffer = buffer;
    (*output)->m_Buffer = buffer;
}

void NSInputStream::Open() {}
void NSInputStream::Close() {}

long NSInputStream::Read(uint8_t* buffer, size_t length, double waitSeconds)
{
    BoundStreamBuffer& b = *m_Buffer;
    std::unique_lock<std::mutex> lock(b.mutex);
    b.changed.wait_for(lock, std::chrono::duration<double>(waitSeconds), [&] { return b.count > 0 || b.writerClosed; });
    if (b.count == 0)
        return b.writerClosed ? 0 : -1;
    const size_t n = std::min(length, b.count);
    for (size_t i = 0; i < n; ++i)
        buffer[i] = b.ring[(b.start + i) % b.ring.size()];
    b.start = (b.start + n) % b.ring.size();
    b.count -= n;
    b.changed.notify_all();
    return (long)n;
}

bool NSInputStream::HasBytesAvailable() const
{
    std::lock_guard<std::mutex> lock(m_Buffer->mutex);
    return m_Buffer->count > 0;
}

void NSOutputStream::Open()
{
    std::lock_guard<std::mutex> lock(m_Buffer->mutex);
    if (!m_Buffer->writerClosed)
        m_Buffer->writerOpen = true;
}

void NSOutputStream::Close()
{
    std::lock_guard<std::mutex> lock(m_Buffer->mutex);
    m_Buffer->writerOpen = false;
    m_Buffer->writerClosed = true;
    m_Buffer->changed.notify_all();
}

long NSOutputStream::Write(const uint8_t* data, size_t length)
{
    BoundStreamBuffer& b = *m_Buffer;
    std::lock_guard<std::mutex> lock(b.mutex);
    if (!b.writerOpen)
        return -1;
    const size_t n = std::min(length, b.ring.size() - b.count);
    for (size_t i = 0; i < n; ++i)
        b.ring[(b.start + b.count + i) % b.ring.size()] = data[i];
    b.count += n;
    if (n > 0)
        b.changed.notify_all();
    return (long)n;
}

bool NSOutputStream::HasSpaceAvailable() const
{
    std::lock_guard<std::mutex> lock(m_Buffer->mutex);
    return m_Buffer->writerOpen && m_Buffer->count < m_Buffer->ring.size();
}
} // namespace host::net
