#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Transform/Transform.h"

VX_IMPLEMENT_OBJECT(GUILayer, GUILayer, kTypeFlagsNone, info.initCallback = &GUILayer::InitializeClass; info.cleanupCallback = &GUILayer::CleanupClass);

template <class TransferFunction>
void GUILayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(GUILayer)

namespace
{
constexpr uint32_t kIgnoreRaycastLayerBit = 1u << 2;

struct GUIElementRegistry
{
    struct Change
    {
        uint8_t add;
        int32_t instanceID;
    };
    dynamic_array<int32_t> ids{kMemPoolAlloc}; // ascending, each once
    dynamic_array<Change> pending{kMemPoolAlloc};

    void ApplyPending()
    {
        for (const Change& change : pending)
        {
            int32_t* at = std::lower_bound(ids.begin(), ids.end(), change.instanceID);
            const bool present = at != ids.end() && *at == change.instanceID;
            if (change.add && !present)
                ids.insert(at, change.instanceID);
            else if (!change.add && present)
                ids.erase(at);
        }
        pending.clear();
    }
};
GUIElementRegistry* s_Registry = nullptr;

GUIElement* ResolveElement(int32_t instanceID) { return dynamic_cast<GUIElement*>(Object::IDToPointer(instanceID)); }

float LocalDepth(const GUIElement& element)
{
    GameObject* go = element.GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

bool InLayerMask(const GUIElement& element, uint32_t mask)
{
    const GameObject* go = element.GetGameObjectPtr();
    return go != nullptr && (mask & (1u << go->GetLayer())) != 0;
}
} // namespace

void GUILayer::InitializeClass()
{
    if (s_Registry == nullptr)
        s_Registry = new GUIElementRegistry;
}

void GUILayer::CleanupClass()
{
    delete s_Registry;
    s_Registry = nullptr;
}

void QueueGUIElementChange(int32_t instanceID, bool add)
{
    if (s_Registry != nullptr)
        s_Registry->pending.push_back(GUIElementRegistry::Change{uint8_t(add ? 1 : 0), instanceID});
}

const dynamic_array<int32_t>* GetGUIElementIDs() { return s_Registry != nullptr ? &s_Registry->ids : nullptr; }

void GUILayer::Render(uint32_t layerMask, ShaderStateContext& passContext, const Rectf& cameraRect)
{
    if (s_Registry == nullptr)
        return;
    s_Registry->ApplyPending();
    if (s_Registry->ids.empty())
        return;
    struct Entry
    {
        float depth;
        GUIElement* element;
    };
    dynamic_array<Entry> entries(kMemTempAlloc);
    entries.reserve(s_Registry->ids.size());
    for (int32_t id : s_Registry->ids)
        if (GUIElement* element = ResolveElement(id))
            entries.push_back(Entry{LocalDepth(*element), element});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.depth < b.depth; });
    for (const Entry& entry : entries)
        if (InLayerMask(*entry.element, layerMask))
            entry.element->RenderGUIElement(cameraRect, passContext);
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPoint)
{
    GameObject* go = GetGameObjectPtr();
    Camera* camera = go != nullptr ? go->QueryComponent<Camera>() : nullptr;
    ScreenManager* screen = GetScreenManagerPtr();
    if (camera == nullptr || screen == nullptr || s_Registry == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(screenPoint.x, screenPoint.y, camera->GetNear()));
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    const float px = float(screen->GetWidth()) * viewport.x, py = float(screen->GetHeight()) * viewport.y;
    const Rectf cameraRect = camera->GetScreenViewportRect();
    const uint32_t mask = camera->GetCullingMask() & ~kIgnoreRaycastLayerBit;
    GUIElement* best = nullptr;
    float bestDepth = 0.0f;
    for (int32_t id : s_Registry->ids)
    {
        GUIElement* element = ResolveElement(id);
        if (element == nullptr || !InLayerMask(*element, mask))
            continue;
        const Rectf r = element->GetScreenRect(cameraRect);
        if (!(r.x <= px && px < r.x + r.width && r.y <= py && py < r.y + r.height))
            continue;
        const float depth = LocalDepth(*element);
        if (best == nullptr || depth > bestDepth)
        {
            best = element;
            bestDepth = depth;
        }
    }
    return best;
}
