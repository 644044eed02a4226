#pragma once
// A fresh, uniquely named folder under the system's temporary folder, for tests and
// benchmarks that need real files; it goes away with everything in it.
#include <atomic>
#include <filesystem>
#include <string>
#include <unistd.h>

class TemporaryFolder
{
public:
    // Under `base` when a test needs a particular file system, else the temporary folder.
    explicit TemporaryFolder(const char* prefix, const std::filesystem::path& base = std::filesystem::temp_directory_path())
    {
        static std::atomic<unsigned> counter{0};
        // create_directory answers false when the name is taken: try the next one.
        do
            m_Path = base / (std::string(prefix) + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        while (!std::filesystem::create_directory(m_Path));
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }
    std::string String() const { return m_Path.string(); }

private:
    std::filesystem::path m_Path;
};
