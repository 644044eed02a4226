#pragma once
// How long a live input event waits to be seen: from the pump's taking it to the end of the
// present of the first frame whose input sampling delivered it. The sampling notes the present
// that frame will ask the device for; the device keeps one present in flight at a time, so a
// present, as it ends, answers every note up to the request it answers.
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace host::desktop
{
class InputToPresent
{
public:
    // Main thread, at a frame's input sampling: the arrivals (monotonic seconds) of the events it
    // delivered, shown by the present asked for as request number `present`.
    void Delivered(uint64_t present, const std::vector<double>& arrivals);
    // The presenting thread, as the present answering request `answered` ends at `end`.
    void Presented(uint64_t answered, double end);
    // Seconds from each arrival to its present, in the order the presents came.
    std::vector<float> GetDelays() const;

private:
    mutable std::mutex m_Lock;
    std::deque<std::pair<uint64_t, double>> m_Waiting; // (present request, arrival)
    std::vector<float> m_Delays;
};
} // namespace host::desktop
