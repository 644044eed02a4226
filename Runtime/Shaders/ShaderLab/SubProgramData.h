#pragma once
// The compiled program data of one variant as the shader's decompressed blob holds it: a
// little-endian run of 32-bit words and padded strings that fills a SerializedSubProgram.
#include <cstdint>
#include "Runtime/Shaders/ShaderLab/SerializedSubProgram.h"

inline constexpr uint32_t kSubProgramDataFirstVersion = 201609010;
inline constexpr uint32_t kSubProgramDataStructsVersion = 201703279;       // structs follow from the next
inline constexpr uint32_t kSubProgramDataTextureWordVersion = 201708219;   // a fourth texture word from the next
inline constexpr uint32_t kSubProgramDataPackedTextureVersion = 201802149; // packed texture word from the next
// The format the data tool writes.
inline constexpr uint32_t kSubProgramDataCurrentVersion = 201802150;

// The program type an entry names: its second word, or 0 when the entry is shorter than 8 bytes
// or older than the first format.
int32_t GetSubProgramDataType(const uint8_t* data, uint32_t length);

// Fills `record` (fresh, at its defaults) from an entry; false when the entry ends before a
// field it announces.
bool ParseSubProgramData(const uint8_t* data, uint32_t length, SerializedSubProgram& record);

// Binds a vertex source to a program input: a pair with the same target takes the new source,
// else it is appended; the source's bit joins the source mask. With `validate`, pairs outside
// the known bindings are refused ("Invalid channel binding (%d to %d)" into `errors` when given).
bool AddBindChannel(ParserBindChannels& channels, int32_t source, int32_t target, bool validate, core::string* errors = nullptr);
