#include "Managed/Engine/LogWriter.h"

namespace VexalEngine
{
void VexalLogWriter::Init() { vexrt::Console::SetOut(vexrt::New<VexalLogWriter>()); }

void VexalLogWriter::Write(vexrt::ArrayOf<char16_t>* buffer, int32_t index, int32_t count)
{
    // The text is made as the string constructor makes it, range checks included.
    if (!buffer)
        vexrt::RaiseArgumentNull("value");
    CheckBufferArguments(buffer, index, count);
    WriteStringToVexalLogImpl(vexrt::NewString(buffer->Elements() + index, count));
}
} // namespace VexalEngine
