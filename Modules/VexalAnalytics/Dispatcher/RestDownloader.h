#pragma once
// Where the REST client's response bodies go: a downloader that only records the end of
// the transfer, and one that writes the body into a file of the storage folder.
#include <cstdint>
#include "Runtime/File/FileSystem.h"
#include "Runtime/Utilities/CoreString.h"

namespace VexalEngine::Analytics
{
// The file flag, mask and value, that keeps the analytics files out of the device's backup.
constexpr uint32_t kExcludeFromBackup = 10;

class RestDownloader;

class IRestDownloaderListener
{
public:
    // On the web request's transport thread.
    virtual void OnRestDownloaderDone(RestDownloader& downloader) = 0;
    virtual ~IRestDownloaderListener() = default;
};

class RestDownloader
{
public:
    RestDownloader() = default;
    RestDownloader(const RestDownloader&) = delete;
    RestDownloader& operator=(const RestDownloader&) = delete;
    virtual ~RestDownloader() = default;

    // Bytes consumed.
    virtual uint64_t OnReceiveData(const void* data, uint64_t size) { return size; }
    virtual void OnContentLength(uint64_t size) {}
    virtual void OnSucceeded() { Finish(false); }
    virtual void OnFailed() { Finish(true); }
    virtual bool IsDone() const { return m_Done; }
    virtual bool IsFailed() const { return m_Failed; }
    virtual void Reset() { m_Done = m_Failed = false; }

    void SetListener(IRestDownloaderListener* listener) { m_Listener = listener; }

protected:
    void Finish(bool failed);

private:
    bool m_Done = false;
    bool m_Failed = false;
    IRestDownloaderListener* m_Listener = nullptr;
};

// One downloader serves one file: SetFilePath once, before the transfer.
class RestFileDownloader : public RestDownloader
{
public:
    ~RestFileDownloader() override;

    uint64_t OnReceiveData(const void* data, uint64_t size) override;
    void OnContentLength(uint64_t size) override { m_ExpectedLength = size; }
    void OnSucceeded() override;
    void OnFailed() override;
    // Creates the parent folders and an empty file when none is there; false when that
    // fails or the path names a folder.
    virtual bool SetFilePath(const core::string& path);

    const core::string& GetFilePath() const { return m_FilePath; }
    uint64_t GetExpectedLength() const { return m_ExpectedLength; }
    uint64_t GetBytesWritten() const { return m_BytesWritten; }
    bool OpenFailed() const { return m_OpenFailed; }

private:
    void CloseFile();

    bool m_Prepared = false;
    bool m_Opened = false;
    bool m_OpenFailed = false;
    core::string m_FilePath{kMemCloudService};
    FileSystemEntry m_Entry;
    FileAccessor m_File;
    uint64_t m_ExpectedLength = 0;
    uint64_t m_BytesWritten = 0;
};
} // namespace VexalEngine::Analytics
