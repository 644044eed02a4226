#include "Host/Desktop/InputToPresent.h"

namespace host::desktop
{
void InputToPresent::Delivered(uint64_t present, const std::vector<double>& arrivals)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (double arrival : arrivals)
        m_Waiting.emplace_back(present, arrival);
}

void InputToPresent::Presented(uint64_t answered, double end)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    while (!m_Waiting.empty() && m_Waiting.front().first <= answered)
    {
        m_Delays.push_back(float(end - m_Waiting.front().second));
        m_Waiting.pop_front();
    }
}

std::vector<float> InputToPresent::GetDelays() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Delays;
}
} // namespace host::desktop
