#include "Runtime/Utilities/ContainerMemory.h"
#include <cstdio>
#include <cstdlib>

Slot<ContainerMemoryObserver> gContainerMemoryObserver("ContainerMemoryObserver", SlotUse::kOptional);

void ContainerAllocationFailed(size_t size, MemLabelId label)
{
    const char* name = GetMemLabelName(label);
    std::fprintf(stderr, "Fatal: out of memory for a container block of %zu bytes (label %s)\n", size, name && *name ? name : "?");
    std::fflush(stderr);
    std::abort();
}
