#include "Runtime/Serialize/BlobAllocator.h"

namespace
{
thread_local BlobAllocator* tCurrentBlobAllocator = nullptr;
} // namespace

BlobAllocator* CurrentBlobAllocator() { return tCurrentBlobAllocator; }
ScopedBlobAllocator::ScopedBlobAllocator(BlobAllocator* allocator) : m_Previous(tCurrentBlobAllocator) { tCurrentBlobAllocator = allocator; }
ScopedBlobAllocator::~ScopedBlobAllocator() { tCurrentBlobAllocator = m_Previous; }
