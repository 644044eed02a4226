#pragma once
// Freeing engine objects off the main thread: the main thread unregisters objects and
// queues them in commands of at most 256; the "BatchDeleteObjects" thread runs their
// destructors and frees their memory.
#include <cstddef>
#include <cstdint>

class Object;

struct BatchDeleteCommand
{
    uint32_t capacity = 0;
    uint32_t used = 0;
    Object** objects = nullptr; // inside the stream, or a private array without the thread
};

inline constexpr uint32_t kMaxBatchDeleteCommandObjects = 256;

void StartBatchDeleteThread();
// Deletes what is still queued, then ends and frees the thread.
void StopBatchDeleteThread();
bool IsBatchDeleteThreadRunning();

namespace BatchDelete
{
// A command for min(count, 256) objects; callers loop for more.
BatchDeleteCommand CreateCommand(size_t count);
// Unregisters the command's objects under the registry lock and hands them to the thread.
void Commit(BatchDeleteCommand& command);
}

// Objects by instance ID; an ID without a live object is skipped.
void DeleteObjectsBatched(const int32_t* instanceIDs, size_t count);

// Test access: the number of commands committed since start-up.
uint64_t GetCommittedBatchDeleteCommandCount();

// Appends one object, committing a full command first and opening the next one; a
// persistent object is detached from its file before it joins.
void AddToBatchDelete(Object* object, BatchDeleteCommand& command);
