#pragma once
// The per-platform container of a stored shader's compiled programs: one compressed segment
// per shader compiler platform, of which only the running device's is decompressed; and the
// entry table at the head of the decompressed bytes.
#include <cstdint>
#include "Runtime/Utilities/DynamicArray.h"

class IDecompressor;

// The shader compiler platform of a renderer kind; kShaderCompilerPlatformNone for kinds
// without compiled programs (and for kinds outside the table).
inline constexpr uint32_t kShaderCompilerPlatformNone = 21;
uint32_t GetShaderCompilerPlatform(int32_t renderer);

// The position of the running device's platform in `platforms`: 0 on the null device (or
// without a device) and, with an error logged, when the platform is missing.
uint32_t FindShaderCompilerPlatformIndex(const dynamic_array<uint32_t>& platforms);

// Decompresses one raw LZ4 segment into `decompressed`. Nothing happens for an empty segment
// or an offset past the data; a segment that runs past the data, or decodes short or not at
// all, leaves `decompressed` empty with an error. True when the segment was decompressed.
bool DecompressShaderBlob(IDecompressor& decompressor, const dynamic_array<uint8_t>& compressed, dynamic_array<uint8_t>& decompressed,
                          uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset);

// Picks the running device's segment of the stored container and decompresses it; a blob
// whose entry table does not fit its bytes is emptied with an error.
void ReadShaderBlob(const dynamic_array<uint32_t>& platforms, const dynamic_array<uint32_t>& offsets, const dynamic_array<uint32_t>& compressedLengths,
                    const dynamic_array<uint32_t>& decompressedLengths, const dynamic_array<uint8_t>& compressed, dynamic_array<uint8_t>& decompressed);

// True when the table (4 + 8 N bytes) and every entry lie inside the blob.
bool IsShaderBlobTableValid(const dynamic_array<uint8_t>& blob);
// Entry `index` of a decompressed blob; false when the blob is empty, the index is not below
// the entry count, or the entry does not lie inside the blob.
bool FindShaderBlobEntry(const dynamic_array<uint8_t>& blob, uint32_t index, const uint8_t*& data, uint32_t& length);
