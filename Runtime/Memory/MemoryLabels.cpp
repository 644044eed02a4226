#include "Runtime/Memory/MemoryLabels.h"

namespace
{
const char* const kLabelNames[kMemLabelCount] = {
// The .def lists every identifier in order, so position is the identifier.
#define MEM_LABEL(name, id) #name,
#define MEM_LABEL_RESERVED(id) "",
#include "Runtime/Memory/MemoryLabels.def"
#undef MEM_LABEL
};
}

const char* GetMemLabelName(MemLabelId label)
{
    if (label.identifier < kMemLabelCount)
        return kLabelNames[label.identifier];
    return "Custom";
}
