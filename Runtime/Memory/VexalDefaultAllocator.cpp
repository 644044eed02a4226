#include "Runtime/Memory/VexalDefaultAllocatorImpl.h"

template class VexalDefaultAllocator<LowLevelAllocator>;
