#pragma once
// A shared library opened at the first call into it, its listed functions resolved together, so a
// process that never calls it maps none of it (nor what it pulls in).
#include <cstddef>
#include <mutex>
#include <string>

namespace host
{
class OnDemandLibrary
{
public:
    OnDemandLibrary(const char* file, const char* const* names, size_t count);
    ~OnDemandLibrary();
    OnDemandLibrary(const OnDemandLibrary&) = delete;
    OnDemandLibrary& operator=(const OnDemandLibrary&) = delete;

    // Opens it if not yet; false, with the one-line reason, when the library or a function is missing.
    bool Load(std::string* error = nullptr);
    // The function at `index` of the list. A call before a successful Load that cannot load ends
    // the process with the reason: the forwarders have no failure value to give back.
    void* Function(size_t index);

private:
    const char* m_File;
    const char* const* m_Names;
    size_t m_Count;
    std::once_flag m_Once;
    void** m_Functions = nullptr; // set once every function resolved
    std::string m_Error;
};
} // namespace host
