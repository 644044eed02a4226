#include "Managed/Engine/SpriteAtlas.h"
#include <atomic>

namespace VexalEngine::U2D
{
bool SpriteAtlasManager::RequestAtlas(vexrt::String* tag)
{
    AtlasRequested* listeners = atlasRequested;
    if (listeners == nullptr)
        return false;
    if (s_RegisterDelegate == nullptr)
        s_RegisterDelegate = AtlasRegistration::Create(nullptr, [](vexrt::Object*, SpriteAtlas* atlas) { Register(atlas); });
    listeners->Invoke(tag, s_RegisterDelegate);
    return true;
}

void SpriteAtlasManager::Publish(AtlasRegistration* listener, bool add)
{
    // Subscriptions from several threads must not lose one another.
    std::atomic_ref<AtlasRegistration*> slot(onAtlasRegistered);
    AtlasRegistration* seen = slot.load();
    for (;;)
    {
        AtlasRegistration* next = add ? AtlasRegistration::Combine(seen, listener) : AtlasRegistration::Remove(seen, listener);
        if (slot.compare_exchange_weak(seen, next))
            return;
    }
}
} // namespace VexalEngine::U2D
