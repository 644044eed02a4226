#pragma once
// Video data providers: the encoded bytes of one video for whoever parses them, from a byte
// range of a file, from memory, or downloaded from a URL into memory. Positions count from the
// start of the provider's range.
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

class File;

class VideoDataProvider
{
public:
    virtual ~VideoDataProvider() {}
    // Size 0 takes the range to the end of the source.
    virtual bool Open(const char* path, uint64_t offset, uint64_t size) = 0;
    virtual uint64_t Read(uint64_t size, void* destination) = 0;
    virtual uint64_t ReadAt(uint64_t position, uint64_t size, void* destination) = 0;
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t GetSize() const = 0;
    virtual uint64_t GetPosition() const = 0;
};

class VideoDataFileProvider : public VideoDataProvider
{
public:
    ~VideoDataFileProvider() override;
    bool Open(const char* path, uint64_t offset, uint64_t size) override;
    uint64_t Read(uint64_t size, void* destination) override;
    uint64_t ReadAt(uint64_t position, uint64_t size, void* destination) override;
    bool Seek(uint64_t position) override;
    uint64_t GetSize() const override { return m_RangeSize; }
    uint64_t GetPosition() const override;

private:
    void CloseFile();

    File* m_File = nullptr;
    core::string m_Path{kMemVideo};
    uint64_t m_RangeSize = 0;
    uint64_t m_RangeStart = 0;
};

class VideoDataMemProvider : public VideoDataProvider
{
public:
    bool Open(const char* path, uint64_t offset, uint64_t size) override;
    uint64_t Read(uint64_t size, void* destination) override;
    uint64_t ReadAt(uint64_t position, uint64_t size, void* destination) override;
    bool Seek(uint64_t position) override;
    uint64_t GetSize() const override { return m_Buffer.size(); }
    uint64_t GetPosition() const override { return m_Position; }

protected:
    dynamic_array<uint8_t> m_Buffer{kMemVideo};
    uint64_t m_Position = 0;
};

// Downloads the whole URL before it answers. A download past the size limit, one that does not
// end within the time-out, or a request that ends in error opens nothing.
class VideoDataWebProvider : public VideoDataMemProvider
{
public:
    struct Settings
    {
        uint64_t maxBytes = 256ull * 1024 * 1024;
        double timeoutSeconds = 60;
    };
    static Settings& GetSettings();

    bool Open(const char* url, uint64_t offset, uint64_t size) override;
};

// Seconds on a steady clock for the web provider's time-out; tests put in their own.
extern Slot<double()> gVideoWebProviderClock;

bool HasUrlScheme(const core::string& text);
// The text a provider opens for a player's URL or path: "file://" dropped and made absolute,
// URLs kept, paths made absolute.
core::string ResolveVideoUrl(const core::string& text);

// Creates the provider for a resolved path: the web provider for a URL, else the file provider.
VideoDataProvider* CreateVideoDataProvider(const core::string& resolved);
