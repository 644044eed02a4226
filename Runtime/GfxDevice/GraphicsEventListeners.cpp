#include "Runtime/GfxDevice/GraphicsEventListeners.h"
#include <algorithm>
#include <vector>

namespace
{
std::vector<IGraphicsEventListener*>& Listeners()
{
    static std::vector<IGraphicsEventListener*> s_Listeners;
    return s_Listeners;
}
} // namespace

namespace GraphicsEventListeners
{
void Register(IGraphicsEventListener* listener)
{
    std::vector<IGraphicsEventListener*>& all = Listeners();
    if (listener != nullptr && std::find(all.begin(), all.end(), listener) == all.end())
        all.push_back(listener);
}

void Unregister(IGraphicsEventListener* listener)
{
    std::vector<IGraphicsEventListener*>& all = Listeners();
    all.erase(std::remove(all.begin(), all.end(), listener), all.end());
}

void Send(int32_t event, int32_t eye)
{
    // A copy: a listener may unregister itself while told.
    const std::vector<IGraphicsEventListener*> all = Listeners();
    for (IGraphicsEventListener* listener : all)
        listener->OnGraphicsEvent(event, eye);
}

bool Query(int32_t query, int32_t kind)
{
    if (kind != kQueryAny)
        return false;
    const std::vector<IGraphicsEventListener*>& all = Listeners();
    return std::any_of(all.begin(), all.end(), [query](IGraphicsEventListener* listener) { return listener->OnGraphicsQuery(query); });
}
} // namespace GraphicsEventListeners
