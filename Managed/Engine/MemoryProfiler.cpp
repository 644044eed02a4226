#include "Managed/Engine/MemoryProfiler.h"
#include <cstring>
#include "Managed/Engine/Debug.h"

namespace VexalEngine::Profiling::Memory::Experimental
{
namespace
{
uint8_t& ByteAt(ByteArray* array, int64_t index)
{
    if (!array)
        vexrt::RaiseNullReference();
    if (index < 0 || index >= int64_t(array->Length()))
        vexrt::Raise<vexrt::IndexOutOfRangeException>("Index was outside the bounds of the array.");
    return array->Elements()[index];
}
} // namespace

int32_t MemoryProfiler::WriteIntToByteArray(ByteArray* array, int32_t offset, int32_t value)
{
    auto bits = uint32_t(value);
    for (int32_t i = 0; i < 4; ++i)
        ByteAt(array, int64_t(offset) + i) = uint8_t(bits >> (8 * i));
    return offset + 4;
}

int32_t MemoryProfiler::WriteStringToByteArray(ByteArray* array, int32_t offset, vexrt::String* text)
{
    if (!text || text->Length() == 0)
        return offset;
    const char16_t* units = text->Chars();
    for (int32_t i = 0; i < text->Length(); ++i)
    {
        ByteAt(array, int64_t(offset) + 2 * i) = uint8_t(units[i]);
        ByteAt(array, int64_t(offset) + 2 * i + 1) = uint8_t(units[i] >> 8);
    }
    return offset + 2 * text->Length();
}

ByteArray* MemoryProfiler::PrepareMetadata()
{
    if (!metadataCallback)
        return ByteArray::New(0);
    auto* data = vexrt::New<MemorySnapshotMetaData>();
    metadataCallback->Invoke(data);
    vexrt::String* empty = vexrt::NewStringUTF8("");
    vexrt::String* content = data->content ? data->content : empty;
    vexrt::String* platform = data->platform ? data->platform : empty;
    const int64_t texts = 2 * int64_t(content->Length()) + 2 * int64_t(platform->Length());

    ByteArray* raw = nullptr;
    int64_t size = texts + 12;
    const bool withScreenshot = VexalEngine::Object::op_Inequality(data->screenshot, nullptr);
    if (withScreenshot)
    {
        raw = data->screenshot->GetRawTextureData();
        size = texts + (raw ? raw->Length() : 0) + 24;
    }
    if (size > INT32_MAX)
        vexrt::Raise<vexrt::OverflowException>("Arithmetic operation resulted in an overflow.");
    ByteArray* bytes = ByteArray::New(int32_t(size));
    int32_t offset = WriteIntToByteArray(bytes, 0, content->Length());
    offset = WriteStringToByteArray(bytes, offset, content);
    offset = WriteIntToByteArray(bytes, offset, platform->Length());
    offset = WriteStringToByteArray(bytes, offset, platform);
    if (withScreenshot)
    {
        const int32_t rawLength = raw ? int32_t(raw->Length()) : 0;
        offset = WriteIntToByteArray(bytes, offset, rawLength);
        if (rawLength)
            std::memcpy(bytes->Elements() + offset, raw->Elements(), size_t(rawLength));
        offset += rawLength;
        offset = WriteIntToByteArray(bytes, offset, data->screenshot->get_width());
        offset = WriteIntToByteArray(bytes, offset, data->screenshot->get_height());
        offset = WriteIntToByteArray(bytes, offset, int32_t(data->screenshot->get_format()));
    }
    else
        offset = WriteIntToByteArray(bytes, offset, 0);
    Assert::AreEqual(offset, bytes->Length());
    return bytes;
}

void MemoryProfiler::FinalizeSnapshot(vexrt::String* path, bool result)
{
    SnapshotFinishedCallback* callback = snapshotFinishedCallback;
    if (!callback)
        return;
    snapshotFinishedCallback = nullptr;
    callback->Invoke(path, result);
}

} // namespace VexalEngine::Profiling::Memory::Experimental
