#pragma once
// CityHash64 (version 1.1), unseeded: well-mixed 64-bit keys for spatial cells and
// random identifiers.
#include <cstddef>
#include <cstdint>

uint64_t CityHash64(const void* data, size_t length);
