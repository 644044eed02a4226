// Feeds arbitrary bytes to the video records' readers: the first piece as a stored video clip,
// whose resource range (offset and size read from it) is then opened over the second piece as
// its resource side file through the clip's data provider, the third as a stored video player.
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "Modules/Video/Public/VP8VideoMedia.h"
#include "Modules/Video/Public/VideoClip.h"
#include "Modules/Video/Public/VideoDataProvider.h"
#include "Modules/Video/Public/VideoPlayer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Fixtures/FuzzStartup.h"

namespace
{
template <class T>
T* ReadRecord(const std::string& bytes)
{
    T* object = CreateObjectFromCode<T>(kInitAfterLoadInstantiate);
    DirectBinaryRead reader(kReadWriteFromSerializedFile);
    reader.GetCursor().Init(bytes.data(), bytes.size());
    reader.Transfer(*object, "Base");
    return object;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFileFuzzTargetOnce();
    const std::vector<std::string> pieces = SplitFuzzInput(data, size, 3);

    VideoClip* clip = ReadRecord<VideoClip>(pieces[0]);
    const std::string side = pieces.size() > 1 ? pieces[1] : std::string();
    const std::string path = WriteFuzzFile(reinterpret_cast<const uint8_t*>(side.data()), side.size(), ".resS");
    const uint64_t offset = clip->m_ExternalResources.m_Offset, length = clip->m_ExternalResources.m_Size;
    VideoDataFileProvider provider;
    if (provider.Open(path.c_str(), offset, length))
    {
        if (provider.GetSize() > side.size())
            std::abort();
        std::vector<uint8_t> buffer(64);
        provider.ReadAt(provider.GetSize() / 2, buffer.size(), buffer.data());
        provider.Seek(0);
        provider.Read(buffer.size(), buffer.data());
    }
    VP8VideoMedia media;
    if (media.OpenRange(path.c_str(), offset, length, 'r', nullptr))
        media.Close();
    DeleteObjectInternal(clip);

    if (pieces.size() > 2)
        DeleteObjectInternal(ReadRecord<VideoPlayer>(pieces[2]));
    return 0;
}
