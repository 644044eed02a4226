#pragma once
// CRC-32 (IEEE 802.3, reflected). Start from 0xFFFFFFFF, feed bytes, complement at the end.
#include <cstddef>
#include <cstdint>

extern const uint32_t kCrc32Table[256];

uint32_t Crc32Update(uint32_t state, const uint8_t* first, const uint8_t* last);
// Only the low byte of each 16-bit character is fed.
uint32_t Crc32Update(uint32_t state, const uint16_t* first, const uint16_t* last);
// Complete CRC-32 of a block.
uint32_t ComputeCrc32(const void* data, size_t size);

// The table rebuilt from the polynomial at start-up; null before the runtime initialisation.
const uint32_t* GetRuntimeCrc32Table();
// Builds the table most significant bit first with bit-reversed indices and entries.
void BuildCrc32TableFromPolynomial(uint32_t table[256]);

// Identifier of a property name given as UTF-16 units: CRC-32 of the bytes
// (the low bytes when all are ASCII, else the UTF-8 form), complemented.
uint32_t PropertyNameHash(const uint16_t* characters, size_t length);
