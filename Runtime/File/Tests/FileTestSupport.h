#pragma once
// Shared pieces of the file tests: a scratch folder with the engine's file system
// created over it, and a small in-memory handler that owns paths under a prefix.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Tests/Fixtures/TemporaryFolder.h"

class FileSystemTest : public LogCaptureTest
{
protected:
    TemporaryFolder temp{"vx_files"};
    std::string root = temp.String();

    void SetUp() override
    {
        LogCaptureTest::SetUp();
        CreateFileSystem();
    }
    void TearDown() override
    {
        DestroyFileSystem();
        LogCaptureTest::TearDown();
    }

    std::string Path(const std::string& name) const { return root + "/" + name; }
    void WriteFile(const std::string& name, const std::string& content) const
    {
        FILE* f = std::fopen(Path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    std::string ReadFile(const std::string& name) const
    {
        std::string content;
        if (FILE* f = std::fopen(Path(name).c_str(), "rb"))
        {
            char buffer[4096];
            size_t got;
            while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
                content.append(buffer, got);
            std::fclose(f);
        }
        return content;
    }
    size_t ErrorsContaining(const char* text) const
    {
        size_t count = 0;
        for (const CapturedWrite& w : writes)
            if (w.type == LogType_Error && w.text.find(text) != std::string::npos)
                ++count;
        return count;
    }
};

// Files kept in memory under a path prefix ("fake:/" unless given).
class FakeHandler : public FileSystemHandler
{
public:
    struct OpenFile
    {
        std::string* content;
        uint64_t position;
    };

    static inline int destroyed = 0;
    std::string prefix;
    std::map<std::string, std::string> files;

    explicit FakeHandler(std::string owned = "fake:/") : FileSystemHandler(kMemFile), prefix(std::move(owned)) {}
    ~FakeHandler() override { ++destroyed; }

    static FakeHandler* Create(std::string owned = "fake:/") { return VX_NEW(FakeHandler, kMemFile, std::move(owned)); }

    OpenFile* Handle(FileSystemEntry& e) { return static_cast<OpenFile*>(e.GetHandle()); }

    bool Open(FileSystemEntry& e, FileOpenMode mode, uint32_t) override
    {
        auto it = files.find(e.GetPath());
        if (it == files.end())
        {
            if (mode == kFileOpenRead)
                return false;
            it = files.emplace(e.GetPath(), std::string()).first;
        }
        e.Bind(this, this);
        e.SetHandle(new OpenFile{&it->second, 0});
        return true;
    }
    bool ReadAt(FileSystemEntry& e, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) override
    {
        Handle(e)->position = position;
        return Read(e, size, buffer, bytesRead);
    }
    bool Read(FileSystemEntry& e, uint64_t size, void* buffer, uint64_t& bytesRead) override
    {
        OpenFile* f = Handle(e);
        bytesRead = 0;
        if (!f || f->position >= f->content->size())
            return false;
        bytesRead = std::min<uint64_t>(size, f->content->size() - f->position);
        std::memcpy(buffer, f->content->data() + f->position, bytesRead);
        f->position += bytesRead;
        return bytesRead > 0;
    }
    bool WriteAt(FileSystemEntry& e, uint64_t position, uint64_t size, const void* data, uint64_t& written) override
    {
        Handle(e)->position = position;
        return Write(e, size, data, written);
    }
    bool Write(FileSystemEntry& e, uint64_t size, const void* data, uint64_t& written) override
    {
        OpenFile* f = Handle(e);
        if (f->content->size() < f->position + size)
            f->content->resize(f->position + size);
        std::memcpy(f->content->data() + f->position, data, size);
        f->position += size;
        written = size;
        return true;
    }
    bool Close(FileSystemEntry& e) override
    {
        delete Handle(e);
        e.SetHandle(nullptr);
        return true;
    }
    bool Seek(FileSystemEntry& e, int64_t offset, FileSeekOrigin) override
    {
        Handle(e)->position = uint64_t(offset);
        return true;
    }
    int64_t Position(FileSystemEntry& e) override { return Handle(e) ? int64_t(Handle(e)->position) : 0; }
    bool SetLength(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t Size(FileSystemEntry& e) override
    {
        auto it = files.find(e.GetPath());
        return it == files.end() ? 0 : it->second.size();
    }
    bool OwnsPath(const char* path) override { return std::string(path).rfind(prefix, 0) == 0; }
    core::string ToAbsolutePath(const char* path) override { return core::string(path); }
    bool IsAbsolutePath(const char* path) override { return OwnsPath(path); }
    void InitEntry(FileSystemEntry& e) override { e.Bind(this, this); }
    void ReleaseEntry(FileSystemEntry&) override {}
    const char* GetName() override { return "Fake"; }
    bool IsDirectory(FileSystemEntry&) override { return false; }
    bool CreateDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry& e, bool) override { return files.erase(e.GetPath()) > 0; }
    bool Lock(FileSystemEntry&, int) override { return false; }
    bool Enumerate(FileSystemEntry&, FileEntryInfoList& list, bool, uint64_t&, uint32_t) override
    {
        for (auto& [path, content] : files)
            AppendFileEntryInfo(list, path.c_str(), 0, false, false, false);
        return true;
    }
    bool Exists(FileSystemEntry& e) override { return files.count(e.GetPath()) > 0; }
};
