// Reads arbitrary bytes as a stored controller constant through the direct reader, then
// checks it as the controller's loader does.
#include <cstddef>
#include <cstdint>
#include "Runtime/Animation/Evaluation/ControllerConstant.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/DirectBinaryRead.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Damaged inputs are refused with a log line each: the console prints none of them.
    static const bool quiet = (SetConsoleOutputHook([](int, const char*, va_list) { return false; }), true);
    (void)quiet;
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    DirectBinaryRead reader;
    reader.GetCursor().Init(data, size);
    ControllerConstant* constant = nullptr;
    uint32_t controllerSize = 0;
    TransferControllerConstant(reader, constant, controllerSize, allocator);
    if (constant)
        (void)ValidateControllerConstant(*constant, 16);
    return 0;
}
