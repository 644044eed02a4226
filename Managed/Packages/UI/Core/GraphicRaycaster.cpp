#include "Managed/Packages/UI/Core/GraphicRaycaster.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>
#include "Managed/Engine/Canvas/RectTransformUtility.h"
#include "Managed/Engine/Display.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Screen.h"
#include "Managed/Packages/UI/Core/ReflectionMethodCache.h"
#include "Runtime/BaseClasses/ComponentListEpoch.h"

namespace VexalEngine::UI
{
using EventSystems::IsNull;
using EventSystems::PointerEventData;
using EventSystems::RaycastResult;
using EventSystems::RaycastResultList;

namespace
{
constexpr int32_t kRenderModeOverlay = 0;
constexpr int32_t kRenderModeCamera = 1;

struct DepthOfHit
{
    Graphic* graphic;
    int32_t depth;
    Transform* transform;
};

// What the last graphic test found of each hit it appended, in their order: a result takes its
// graphic's depth and transform from here, read once by the test, since nothing between the
// two can change them.
struct HitFound
{
    int32_t depth;
    Transform* transform;
};
std::vector<HitFound>& SortedHits()
{
    static std::vector<HitFound> hits;
    return hits;
}

// The engine objects behind each graphic of a set, held beside the set so that the test of
// each graphic reads them in a row (one native call over many) instead of through its
// renderer's and rect transform's managed objects. An entry holds while the set lists the same
// graphic and no component list has changed (no component freed since, so the pointers still
// name the same objects). renderer is null for a graphic left to the managed test: its class
// has its own raycastTarget, or it lacks a live renderer.
struct CandidateTable
{
    const void* set; // compared, never followed
    std::vector<RaycastCandidate> entries;
};

// A table for each of the last few sets raycast; an entry found stale is filled again.
std::vector<RaycastCandidate>& CandidatesOf(const GraphicSet* set, int32_t count)
{
    static CandidateTable tables[4];
    static int32_t nextTable = 0;
    CandidateTable* table = nullptr;
    for (CandidateTable& t : tables)
        if (t.set == set)
            table = &t;
    if (!table)
    {
        table = &tables[nextTable];
        nextTable = (nextTable + 1) % 4;
        table->set = set;
        table->entries.clear();
    }
    table->entries.resize(size_t(count), RaycastCandidate{});
    return table->entries;
}

void FillCandidate(RaycastCandidate& c, Graphic* graphic, uint32_t epoch)
{
    c = RaycastCandidate{graphic, nullptr, nullptr, epoch, 0};
    if (vexrt::Ref(graphic)->KeepsOwnRaycastTarget())
    {
        CanvasRenderer* renderer = graphic->get_canvasRenderer();
        RectTransform* rect = graphic->get_rectTransform();
        c.renderer = renderer ? renderer->m_CachedPtr : nullptr;
        c.rect = rect ? rect->m_CachedPtr : nullptr;
    }
}

// Brings candidates [from, to) up to date: engine objects where stale, and raycastTarget read
// now, as the test of each would read it, since no code runs between here and the tests.
void ReadCandidates(std::vector<RaycastCandidate>& table, GraphicSet* graphics, int32_t from, int32_t to)
{
    if (size_t(to) > table.size()) // taken over by a raycast nested in this one
        table.resize(size_t(to), RaycastCandidate{});
    const uint32_t epoch = GetComponentListEpoch();
    int32_t listed = 0;
    Graphic* const* items = vexrt::Ref(graphics)->ItemsInOrder(listed);
    for (int32_t k = from; k < to; ++k)
    {
        Graphic* const graphic = &*vexrt::Ref<Graphic>(k < listed ? items[k] : graphics->get_Item(k)); // past the end: raises
        RaycastCandidate& c = table[size_t(k)];
        if (__builtin_expect(c.graphic != graphic || c.epoch != epoch, 0))
            FillCandidate(c, graphic, epoch);
        c.target = c.renderer && graphic->get_raycastTargetField();
    }
}
} // namespace

void GraphicRaycaster::Ctor()
{
    m_IgnoreReversedGraphics = true;
    m_BlockingObjects = BlockingObjects::None;
    m_BlockingMask = -1;
    m_RaycastResults = GraphicList::Create();
    BaseRaycaster::Ctor();
}

Canvas* GraphicRaycaster::get_canvas()
{
    if (!IsNull(m_Canvas))
        return m_Canvas;
    m_Canvas = GetComponent<Canvas>();
    return m_Canvas;
}

int32_t GraphicRaycaster::get_sortOrderPriority()
{
    if (get_canvas()->get_renderMode() == kRenderModeOverlay)
        return get_canvas()->get_sortingOrder();
    return BaseRaycaster::get_sortOrderPriority();
}

int32_t GraphicRaycaster::get_renderOrderPriority()
{
    if (get_canvas()->get_renderMode() == kRenderModeOverlay)
        return get_canvas()->get_rootCanvas()->get_renderOrder();
    return BaseRaycaster::get_renderOrderPriority();
}

Camera* GraphicRaycaster::get_eventCamera()
{
    Canvas* canvas = get_canvas();
    const int32_t renderMode = canvas->get_renderMode();
    if (renderMode == kRenderModeOverlay || (renderMode == kRenderModeCamera && IsNull(canvas->get_worldCamera())))
        return nullptr;
    Camera* worldCamera = canvas->get_worldCamera();
    return !IsNull(worldCamera) ? worldCamera : Camera::get_main();
}

void GraphicRaycaster::Raycast(PointerEventData* eventData, RaycastResultList* resultAppendList)
{
    Canvas* canvas = get_canvas();
    if (IsNull(canvas))
        return;
    GraphicSet* canvasGraphics = GraphicRegistry::GetGraphicsForCanvas(canvas);
    if (!canvasGraphics || canvasGraphics->get_Count() == 0)
        return;

    Camera* currentEventCamera = get_eventCamera();
    const int32_t renderMode = canvas->get_renderMode();
    const int32_t displayIndex = renderMode == kRenderModeOverlay || IsNull(currentEventCamera) ? canvas->get_targetDisplay() : currentEventCamera->get_targetDisplay();

    Vector3 eventPosition = Display::RelativeMouseAt(Vector3{vexrt::Ref(eventData)->position.x, eventData->position.y, 0});
    if (Vector3::op_Inequality(eventPosition, Vector3{}))
    {
        if (int32_t(eventPosition.z) != displayIndex)
            return;
    }
    else
        eventPosition = Vector3{eventData->position.x, eventData->position.y, 0};

    Vector2 pos{};
    if (IsNull(currentEventCamera))
    {
        float w = float(Screen::get_width());
        float h = float(Screen::get_height());
        if (displayIndex > 0 && Display::displays && displayIndex < int32_t(Display::displays->Length()))
        {
            w = float(vexrt::Ref(Display::displays->Elements()[displayIndex])->get_systemWidth());
            h = float(vexrt::Ref(Display::displays->Elements()[displayIndex])->get_systemHeight());
        }
        pos = Vector2{eventPosition.x / w, eventPosition.y / h};
    }
    else
    {
        const Vector3 viewport = currentEventCamera->ScreenToViewportPoint(eventPosition);
        pos = Vector2{viewport.x, viewport.y};
    }
    if (pos.x < 0.0f || pos.x > 1.0f || pos.y < 0.0f || pos.y > 1.0f)
        return;

    float hitDistance = std::numeric_limits<float>::max();
    Ray ray{};
    if (!IsNull(currentEventCamera))
        ray = currentEventCamera->ScreenPointToRay(eventPosition);

    if (renderMode != kRenderModeOverlay && m_BlockingObjects != BlockingObjects::None)
    {
        float distanceToClipPlane = 100.0f;
        if (!IsNull(currentEventCamera))
        {
            const float projectionDirection = ray.get_direction().z;
            distanceToClipPlane = Mathf::Approximately(0.0f, projectionDirection)
                                      ? std::numeric_limits<float>::infinity()
                                      : std::fabs((currentEventCamera->get_farClipPlane() - currentEventCamera->get_nearClipPlane()) / projectionDirection);
        }
        ReflectionMethodCache* cache = ReflectionMethodCache::Singleton();
        if ((m_BlockingObjects == BlockingObjects::ThreeD || m_BlockingObjects == BlockingObjects::All) && cache->raycast3DAll)
        {
            vexrt::Array* hits = cache->RaycastAll(ray, distanceToClipPlane, m_BlockingMask);
            if (hits && hits->Length() > 0)
                hitDistance = ReflectionMethodCache::ReadHit(cache->Hits3D(), hits, 0).distance;
        }
        if ((m_BlockingObjects == BlockingObjects::TwoD || m_BlockingObjects == BlockingObjects::All) && cache->getRayIntersectionAll)
        {
            vexrt::Array* hits = cache->GetRayIntersectionAll(ray, distanceToClipPlane, m_BlockingMask);
            if (hits && hits->Length() > 0)
                hitDistance = ReflectionMethodCache::ReadHit(cache->Hits2D(), hits, 0).distance;
        }
    }

    m_RaycastResults->Clear();
    Raycast(canvas, currentEventCamera, Vector2{eventPosition.x, eventPosition.y}, canvasGraphics, m_RaycastResults);
    const std::vector<HitFound>& found = SortedHits();

    // Nothing below changes the canvas: its sorting is read once for every result.
    const int32_t sortingLayer = canvas->get_sortingLayerID();
    const int32_t sortingOrder = canvas->get_sortingOrder();
    // Nor the camera: the way it faces is read once, for the first result that asks.
    bool referenceRead = false;
    Vector3 reference{0, 0, 1};
    for (int32_t index = 0; index < m_RaycastResults->get_Count(); ++index)
    {
        Graphic* graphic = (*m_RaycastResults)[index];
        // The transform the test found, unless code run since has replaced it.
        Transform* graphicTransform = found[size_t(index)].transform;
        if (IsNull(graphicTransform))
            graphicTransform = graphic->OwnTransform();
        if (m_IgnoreReversedGraphics)
        {
            const Vector3 facing = graphicTransform->get_rotation() * Vector3{0, 0, 1};
            if (!referenceRead && !IsNull(currentEventCamera))
                reference = static_cast<Transform*>(currentEventCamera->get_transform())->get_rotation() * Vector3{0, 0, 1};
            referenceRead = true;
            if (!(Vector3::Dot(reference, facing) > 0.0f))
                continue;
        }
        float distance = 0.0f;
        if (!IsNull(currentEventCamera) && renderMode != kRenderModeOverlay)
        {
            const Vector3 forward = graphicTransform->get_forward();
            distance = Vector3::Dot(forward, graphicTransform->get_position() - ray.get_origin()) / Vector3::Dot(forward, ray.get_direction());
            if (distance < 0.0f)
                continue; // behind the camera
        }
        if (distance >= hitDistance)
            continue;
        RaycastResult result{};
        result.m_GameObject = EventSystems::OwnGameObject(graphic);
        result.module = this;
        result.distance = distance;
        result.screenPosition = Vector2{eventPosition.x, eventPosition.y};
        result.index = float(vexrt::Ref(resultAppendList)->get_Count());
        result.depth = found[size_t(index)].depth;
        result.sortingLayer = sortingLayer;
        result.sortingOrder = sortingOrder;
        resultAppendList->Add(result);
    }
}

void GraphicRaycaster::Raycast(Canvas*, Camera* eventCamera, Vector2 pointerPosition, GraphicSet* foundGraphics, GraphicList* results)
{
    const int32_t totalCount = vexrt::Ref(foundGraphics)->get_Count();
    const bool hasCamera = !IsNull(eventCamera);
    // Sorted by each hit's depth, read once with its test: the comparison would read two per
    // step. The same sort over the same answers leaves equal depths in the same order.
    static std::vector<DepthOfHit> byDepth;
    byDepth.clear();
    FilterWalkPass pass;
    std::vector<RaycastCandidate>& table = CandidatesOf(foundGraphics, totalCount);
    // Candidates [i, readEnd) hold what was read of them while the epochs and the pass's count of
    // code run were these: read again once code has run, which may change any of them.
    constexpr int32_t kReadAhead = 32;
    int32_t readEnd = 0;
    uint32_t readMessages = 0, readComponents = 0, readRuns = 0;
    for (int32_t i = 0; i < totalCount;)
    {
        if (i >= readEnd || GetMessageEpoch() != readMessages || GetComponentListEpoch() != readComponents || pass.CodeRuns() != readRuns)
        {
            // Not past the set's end now (code may have shortened it): the first graphic no
            // longer there is asked for when the test reaches it, as ever.
            readEnd = std::min({totalCount, i + kReadAhead, std::max(i + 1, foundGraphics->get_Count())});
            ReadCandidates(table, foundGraphics, i, readEnd);
            readMessages = GetMessageEpoch();
            readComponents = GetComponentListEpoch();
            readRuns = pass.CodeRuns();
        }
        // The cheap rejections come before the graphic's own filter walk; each engine value is
        // read once.
        int32_t outcome[2] = {};
        const int32_t at = i + CanvasRenderer::FindRaycastCandidate(table.data() + i, readEnd - i, pointerPosition, eventCamera, outcome);
        if (at == readEnd)
        {
            i = readEnd;
            continue;
        }
        i = at + 1;
        if (outcome[0] == kRaycastCandidateCodeRan)
            continue;
        Graphic* const graphic = &*vexrt::Ref<Graphic>(foundGraphics->get_Item(at));
        int32_t depth;
        RectTransform* rect;
        if (outcome[0] == kRaycastCandidateHit)
        {
            depth = outcome[1];
            rect = graphic->get_rectTransform();
        }
        else
        {
            CanvasRenderer* renderer = graphic->get_canvasRenderer();
            depth = renderer->get_absoluteDepth();
            if (depth == -1)
                continue;
            // A class's own raycastTarget is code the pass does not know: after it, the pass
            // forgets what its walks found.
            bool target;
            if (graphic->KeepsOwnRaycastTarget())
                target = graphic->get_raycastTargetField();
            else
            {
                target = graphic->get_raycastTarget();
                pass.Forget();
            }
            if (!target || renderer->get_cull())
                continue;
            rect = graphic->get_rectTransform();
            if (!RectTransformUtility::RectangleContainsScreenPoint(rect, pointerPosition, eventCamera))
                continue;
        }
        if (hasCamera && eventCamera->WorldToScreenPoint(rect->get_position()).z > eventCamera->get_farClipPlane())
            continue;
        Transform* own = graphic->OwnTransform();
        bool hit;
        if (graphic->KeepsOwnRaycast())
            hit = graphic->RaycastInPass(pointerPosition, eventCamera, pass, own);
        else
        {
            hit = graphic->Raycast(pointerPosition, eventCamera);
            pass.Forget();
        }
        if (hit)
            byDepth.push_back(DepthOfHit{graphic, depth, own});
    }
    // Depths that all differ have one sorted order: hits that already fall need no sort, and
    // hits that only rise (the set's usual order, back to front) are that order backwards.
    bool falls = true, rises = true;
    for (size_t k = 1; k < byDepth.size(); ++k)
    {
        falls = falls && byDepth[k - 1].depth > byDepth[k].depth;
        rises = rises && byDepth[k - 1].depth < byDepth[k].depth;
    }
    if (!falls && !rises)
        vexrt::ArraySort::SortWith(byDepth.data(), int32_t(byDepth.size()),
                                   [](const DepthOfHit& a, const DepthOfHit& b) { return CompareDepths(a.depth, b.depth); });
    std::vector<HitFound>& found = SortedHits();
    found.clear();
    const size_t count = byDepth.size();
    for (size_t k = 0; k < count; ++k)
    {
        const DepthOfHit& hit = byDepth[rises && !falls ? count - 1 - k : k];
        vexrt::Ref(results)->Add(hit.graphic);
        found.push_back(HitFound{hit.depth, hit.transform});
    }
}
} // namespace VexalEngine::UI
