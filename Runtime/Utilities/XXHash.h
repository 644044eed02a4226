#pragma once
// 32-bit xxHash of a byte block: a fast non-cryptographic hash for table keys.
#include <cstddef>
#include <cstdint>

uint32_t ComputeXXHash32(const void* data, size_t length, uint32_t seed);
