#pragma once
// Where the bytes of a large resource live when they are kept in a side file.
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    core::string path;
};
