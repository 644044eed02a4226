#include "Modules/Video/Public/VideoDataProvider.h"
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include "Modules/VexalWebRequest/Public/DownloadHandler.h"
#include "Modules/VexalWebRequest/Public/VexalWebRequest.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/FileUtilities.h"

Slot<double()> gVideoWebProviderClock("VideoWebProviderClock", SlotUse::kOptional);

namespace
{
// The range [start, start + n) of a source of length L.
void ClipRange(uint64_t length, uint64_t offset, uint64_t size, uint64_t& start, uint64_t& count)
{
    start = std::min(offset, length);
    count = (size == 0 || size > length - start) ? length - start : size;
}

double SteadySeconds()
{
    if (auto clock = gVideoWebProviderClock.Get())
        return clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

VideoDataFileProvider::~VideoDataFileProvider() { CloseFile(); }

void VideoDataFileProvider::CloseFile()
{
    if (!m_File)
        return;
    m_File->Close();
    VX_DELETE(m_File, kMemVideo);
    m_File = nullptr;
}

bool VideoDataFileProvider::Open(const char* path, uint64_t offset, uint64_t size)
{
    CloseFile();
    m_RangeSize = 0;
    m_File = VX_NEW(File, kMemVideo);
    if (!m_File->Open(path, kFileOpenRead))
    {
        CloseFile();
        return false;
    }
    ClipRange(m_File->GetSize(), offset, size, m_RangeStart, m_RangeSize);
    m_Path = path;
    Seek(0);
    return true;
}

uint64_t VideoDataFileProvider::Read(uint64_t size, void* destination)
{
    if (!m_File)
        return 0;
    const uint64_t n = std::min(size, GetSize() - GetPosition());
    return m_File->Read(m_File->GetPosition(), destination, n);
}

uint64_t VideoDataFileProvider::ReadAt(uint64_t position, uint64_t size, void* destination)
{
    if (!m_File || position >= m_RangeSize)
        return 0;
    return m_File->Read(m_RangeStart + position, destination, std::min(m_RangeSize - position, size));
}

bool VideoDataFileProvider::Seek(uint64_t position)
{
    if (!m_File)
        return false;
    m_File->Read(m_RangeStart + std::min(position, m_RangeSize), nullptr, 0);
    return true;
}

uint64_t VideoDataFileProvider::GetPosition() const { return m_File ? m_File->GetPosition() - m_RangeStart : 0; }

bool VideoDataMemProvider::Open(const char* path, uint64_t offset, uint64_t size)
{
    m_Buffer.clear();
    m_Position = 0;
    File file;
    if (!file.Open(path, kFileOpenRead))
        return false;
    uint64_t start, count;
    ClipRange(file.GetSize(), offset, size, start, count);
    if (count == 0)
        return true;
    m_Buffer.resize_uninitialized(count);
    if (file.Read(start, m_Buffer.data(), count) != count)
    {
        m_Buffer.clear();
        return false;
    }
    return true;
}

uint64_t VideoDataMemProvider::ReadAt(uint64_t position, uint64_t size, void* destination)
{
    const uint64_t s = m_Buffer.size();
    if (s < position || s == 0 || s == position)
        return 0;
    const uint64_t n = std::min(s - position, size);
    std::memcpy(destination, m_Buffer.data() + position, n);
    return n;
}

uint64_t VideoDataMemProvider::Read(uint64_t size, void* destination)
{
    const uint64_t n = ReadAt(m_Position, size, destination);
    m_Position += n;
    return n;
}

bool VideoDataMemProvider::Seek(uint64_t position)
{
    m_Position = std::min<uint64_t>(position, m_Buffer.size());
    return true;
}

VideoDataWebProvider::Settings& VideoDataWebProvider::GetSettings()
{
    static Settings settings;
    return settings;
}

bool VideoDataWebProvider::Open(const char* url, uint64_t offset, uint64_t size)
{
    m_Buffer.clear();
    m_Position = 0;
    const Settings settings = GetSettings();
    VexalWebRequest* request = VexalWebRequest::Create();
    DownloadHandlerBuffer* handler = DownloadHandlerBuffer::Create();
    request->SetDownloadHandler(handler);
    if (request->GetState() == kWebStateCreated)
        request->SetUrl(url);
    request->Send();
    const double deadline = SteadySeconds() + settings.timeoutSeconds;
    bool refused = false;
    while (!request->IsDone())
    {
        const bool tooLarge = handler->GetDataLength() > settings.maxBytes || (handler->IsContentLengthKnown() && handler->GetContentLength() > settings.maxBytes);
        if (tooLarge || SteadySeconds() >= deadline)
        {
            request->Abort();
            refused = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // An aborted request still runs its last steps: wait for them before the handler goes.
    while (!request->IsDone())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int32_t state = request->GetState();
    const uint64_t length = handler->GetDataLength();
    if (!refused && state == kWebStateDone && length <= settings.maxBytes)
    {
        uint64_t start, count;
        ClipRange(length, offset, size, start, count);
        if (count > 0 && handler->GetData())
            m_Buffer.assign(handler->GetData() + start, handler->GetData() + start + count);
    }
    handler->Release();
    request->Release();
    return !m_Buffer.empty();
}

bool HasUrlScheme(const core::string& text)
{
    size_t i = 0;
    while (i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z')))
        ++i;
    return i > 0 && text.size() - i >= 3 && std::memcmp(text.c_str() + i, "://", 3) == 0;
}

core::string ResolveVideoUrl(const core::string& text)
{
    if (text.size() >= 7 && strncasecmp(text.c_str(), "file://", 7) == 0)
        return ResolveAbsolutePath(core::string(text.c_str() + 7, kMemString));
    if (HasUrlScheme(text))
        return text;
    return ResolveAbsolutePath(text);
}

VideoDataProvider* CreateVideoDataProvider(const core::string& resolved)
{
    if (HasUrlScheme(resolved))
        return VX_NEW(VideoDataWebProvider, kMemVideo);
    return VX_NEW(VideoDataFileProvider, kMemVideo);
}
