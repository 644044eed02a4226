#include "Managed/Engine/ManagedStreamHelpers.h"
#include <cstring>

namespace VexalEngine
{
namespace
{
constexpr const char* kStreamParameter = "stream";
constexpr const char* kNullStreamMessage = "Stream object must be non-null";
constexpr const char* kCannotReadMessage = "Stream must be readable";
constexpr const char* kCannotSeekMessage = "Stream must be seekable";
constexpr const char* kResultParameter = "returnValueAddress";
constexpr const char* kZeroResultMessage = "Return value address cannot be 0";

void CheckResultAddress(void* result)
{
    if (!result)
        vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(), kZeroResultMessage, kResultParameter));
}

template <class T>
void Store(void* result, T value)
{
    std::memcpy(result, &value, sizeof value);
}
} // namespace

void ManagedStreamHelpers::ValidateLoadFromStream(vexrt::Stream* stream)
{
    if (!stream)
        vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentNullException>(), kNullStreamMessage, kStreamParameter));
    if (!stream->get_CanRead())
        vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(), kCannotReadMessage, kStreamParameter));
    if (!stream->get_CanSeek())
        vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(), kCannotSeekMessage, kStreamParameter));
}

void ManagedStreamHelpers::ManagedStreamRead(vexrt::ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count, vexrt::Stream* stream, void* result)
{
    CheckResultAddress(result);
    ValidateLoadFromStream(stream);
    Store(result, stream->Read(buffer, offset, count));
}

void ManagedStreamHelpers::ManagedStreamSeek(int64_t offset, uint32_t origin, vexrt::Stream* stream, void* result)
{
    CheckResultAddress(result);
    ValidateLoadFromStream(stream);
    Store(result, stream->Seek(offset, static_cast<vexrt::SeekOrigin>(origin)));
}

void ManagedStreamHelpers::ManagedStreamLength(vexrt::Stream* stream, void* result)
{
    CheckResultAddress(result);
    ValidateLoadFromStream(stream);
    Store(result, stream->get_Length());
}

} // namespace VexalEngine
