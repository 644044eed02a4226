#pragma once
// A bound stream pair: what is written to the output end is read from the input end,
// through a buffer of fixed size. A request's streamed body is the input end; its owner
// writes the pieces as the connection asks for them.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace host::net
{
struct BoundStreamBuffer;
class NSOutputStream;

class NSInputStream
{
public:
    void Open();
    void Close();
    // Up to `length` bytes; 0 at the end of the stream (the writer closed and everything
    // was read); -1 when nothing arrived within `waitSeconds` of real time.
    long Read(uint8_t* buffer, size_t length, double waitSeconds);
    bool HasBytesAvailable() const;

private:
    friend void CreateBoundStreamPair(size_t, std::shared_ptr<NSInputStream>*, std::shared_ptr<NSOutputStream>*);
    std::shared_ptr<BoundStreamBuffer> m_Buffer;
};

class NSOutputStream
{
public:
    void Open();
    // Ends the stream: the reader sees its end after the buffered bytes.
    void Close();
    // As many bytes as fit in the buffer now (never blocks); -1 when not open or closed.
    long Write(const uint8_t* data, size_t length);
    bool HasSpaceAvailable() const;

private:
    friend void CreateBoundStreamPair(size_t, std::shared_ptr<NSInputStream>*, std::shared_ptr<NSOutputStream>*);
    std::shared_ptr<BoundStreamBuffer> m_Buffer;
};

void CreateBoundStreamPair(size_t bufferSize, std::shared_ptr<NSInputStream>* input, std::shared_ptr<NSOutputStream>* output);
} // namespace host::net
