#include "Host/Media/Faults.h"
#include <cstring>
#include <mutex>
#include <vector>

namespace host::media
{
namespace
{
struct Fault
{
    const char* call;
    int skip;
};
std::mutex s_Lock;
std::vector<Fault> s_Faults;
} // namespace

void InjectFault(const char* call, int skip)
{
    std::lock_guard<std::mutex> lock(s_Lock);
    s_Faults.push_back({call, skip});
}

void ClearFaults()
{
    std::lock_guard<std::mutex> lock(s_Lock);
    s_Faults.clear();
}

bool TakeFault(const char* call)
{
    std::lock_guard<std::mutex> lock(s_Lock);
    for (size_t i = 0; i < s_Faults.size(); ++i)
    {
        if (std::strcmp(s_Faults[i].call, call) != 0)
            continue;
        if (s_Faults[i].skip-- > 0)
            return false;
        s_Faults.erase(s_Faults.begin() + ptrdiff_t(i));
        return true;
    }
    return false;
}
} // namespace host::media
