#include "Managed/Packages/UI/Core/Graphic.h"
#include <cstddef>
#include <cstring>
#include <new>
#include "Managed/Engine/Canvas/RectTransformUtility.h"
#include "Managed/Packages/UI/Core/GraphicRegistry.h"
#include "Managed/Packages/UI/Core/ObjectPool.h"
#include "Managed/Packages/UI/Layout/LayoutInterfaces.h"
#include "Managed/Packages/UI/Layout/LayoutRebuilder.h"
#include "Runtime/BaseClasses/ComponentListEpoch.h"

namespace VexalEngine::UI
{
using EventSystems::IsNull;

namespace
{
template <class T>
bool ClassIsA(const vexrt::Class* klass)
{
    const vexrt::Class* of = vexrt::ClassOf<T>();
    // A sealed class has no subclasses: only its own class matches, without the walk up the
    // bases.
    if ((of->typeFlags & vexrt::TypeAttr::Sealed) != 0)
        return klass == of;
    return vexrt::IsSubclassOf(klass, of);
}

// What the filter walk asks of a component's class. A class's bases and interfaces never change,
// so each class is asked once rather than once per component of every hit.
enum WalkKind : uint8_t
{
    kWalkFilter = 1,      // a raycast filter
    kWalkCanvasGroup = 2, // a raycast filter that is a canvas group
    kWalkCanvas = 4,
};
uint8_t WalkKindOf(const vexrt::Class* klass)
{
    struct Known
    {
        const vexrt::Class* klass;
        uint8_t kind;
    };
    // Two places a class may take, so that two classes whose addresses meet in the table do
    // not take each other's place on every component.
    constexpr size_t kEntries = 32; // the classes on a screen's objects: a handful
    thread_local Known known[kEntries];
    Known* pair = &known[((uintptr_t(klass) >> 4) * 0x9E3779B97F4A7C15ull >> 59 & (kEntries - 1)) & ~size_t(1)];
    if (pair[0].klass == klass)
        return pair[0].kind;
    if (pair[1].klass == klass)
        return pair[1].kind;
    uint8_t kind = 0;
    if (vexrt::FindInterfaceTable(klass, vexrt::ClassOf<ICanvasRaycastFilter>()))
        kind |= ClassIsA<CanvasGroup>(klass) ? kWalkCanvasGroup | kWalkFilter : kWalkFilter;
    if (ClassIsA<Canvas>(klass))
        kind |= kWalkCanvas;
    // The newcomer takes the second place, the first moving there when it is taken.
    pair[1] = pair[0].klass ? pair[0] : pair[1];
    pair[0] = Known{klass, kind};
    return kind;
}

void InvokeIfSet(DirtyCallback* callback)
{
    if (callback)
        callback->Invoke();
}
} // namespace

void Graphic::Ctor()
{
    m_Color = Color::get_white();
    m_RaycastTarget = true;
    MonoBehaviour::Ctor();
    if (!m_ColorTweenRunner)
        m_ColorTweenRunner = ColorTweenRunner::Create();
    m_ColorTweenRunner->Init(this);
    m_UseLegacyMeshGeneration = true;
}

Material* Graphic::get_defaultGraphicMaterial()
{
    if (IsNull(s_DefaultUI))
        s_DefaultUI = Canvas::GetDefaultCanvasMaterial();
    return s_DefaultUI;
}

VertexHelper* Graphic::SharedVertexHelper()
{
    if (!s_VertexHelper)
        s_VertexHelper = VertexHelper::Create();
    return s_VertexHelper;
}

Mesh* Graphic::get_workerMesh()
{
    if (IsNull(s_Mesh))
    {
        s_Mesh = Mesh::Make();
        s_Mesh->set_name(vexrt::NewStringUTF8("Shared UI Mesh"));
        s_Mesh->set_hideFlags(HideFlags::HideAndDontSave);
    }
    return s_Mesh;
}

void Graphic::set_color(Color value)
{
    if (SetPropertyUtility::SetColor(m_Color, value))
        SetVerticesDirty();
}

RectTransform* Graphic::FindRectTransform()
{
    m_RectTransform = GetComponent<RectTransform>();
    return m_RectTransform;
}

CanvasRenderer* Graphic::FindCanvasRenderer()
{
    m_CanvasRenderer = GetComponent<CanvasRenderer>();
    return m_CanvasRenderer;
}

Canvas* Graphic::get_canvas()
{
    if (IsNull(m_Canvas))
        CacheCanvas();
    return m_Canvas;
}

void Graphic::CacheCanvas()
{
    auto* list = ListPool<Canvas*>::Get();
    EventSystems::OwnGameObject(this)->GetComponentsInParent(false, list);
    if (list->get_Count() == 0)
        m_Canvas = nullptr;
    else
        for (int32_t i = 0; i < list->get_Count(); ++i)
            if (vexrt::Ref(list->get_Item(i))->get_isActiveAndEnabled())
            {
                m_Canvas = list->get_Item(i);
                break;
            }
    ListPool<Canvas*>::Release(list);
}

void Graphic::SetAllDirty()
{
    SetLayoutDirty();
    SetVerticesDirty();
    SetMaterialDirty();
}

void Graphic::SetLayoutDirty()
{
    if (!IsActive())
        return;
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    InvokeIfSet(m_OnDirtyLayoutCallback);
}

void Graphic::SetVerticesDirty()
{
    if (!IsActive())
        return;
    m_VertsDirty = true;
    CanvasUpdateRegistry::RegisterForGraphicRebuild(this);
    InvokeIfSet(m_OnDirtyVertsCallback);
}

void Graphic::SetMaterialDirty()
{
    if (!IsActive())
        return;
    m_MaterialDirty = true;
    CanvasUpdateRegistry::RegisterForGraphicRebuild(this);
    InvokeIfSet(m_OnDirtyMaterialCallback);
}

Material* Graphic::get_material() { return IsNull(m_Material) ? get_defaultMaterial() : m_Material.Get(); }

void Graphic::set_material(Material* value)
{
    if (VexalEngine::Object::op_Equality(m_Material, value))
        return;
    m_Material = value;
    SetMaterialDirty();
}

Material* Graphic::get_materialForRendering()
{
    Material* current = get_material();
    ComponentList* components = ListPool<Component*>::Get();
    GetComponentsImplementing<IMaterialModifier>(this, components);
    for (int32_t i = 0; i < components->get_Count(); ++i)
        current = IMaterialModifier::GetModifiedMaterial(components->get_Item(i), current);
    ListPool<Component*>::Release(components);
    return current;
}

void Graphic::OnEnable()
{
    UIBehaviour::OnEnable();
    CacheCanvas();
    GraphicRegistry::RegisterGraphicForCanvas(get_canvas(), this);
    if (IsNull(s_WhiteTexture))
        s_WhiteTexture = Texture2D::get_whiteTexture();
    SetAllDirty();
}

void Graphic::OnDisable()
{
    GraphicRegistry::UnregisterGraphicForCanvas(get_canvas(), this);
    CanvasUpdateRegistry::UnregisterForRebuild(this);
    if (!IsNull(get_canvasRenderer()))
        get_canvasRenderer()->Clear();
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    UIBehaviour::OnDisable();
}

void Graphic::OnRectTransformDimensionsChange()
{
    if (!EventSystems::OwnGameObject(this)->get_activeInHierarchy())
        return;
    // Inside the layout passes the size came from layout itself; dirtying layout again would loop.
    if (CanvasUpdateRegistry::IsRebuildingLayout())
        SetVerticesDirty();
    else
    {
        SetVerticesDirty();
        SetLayoutDirty();
    }
}

void Graphic::OnBeforeTransformParentChanged()
{
    GraphicRegistry::UnregisterGraphicForCanvas(get_canvas(), this);
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

void Graphic::OnTransformParentChanged()
{
    UIBehaviour::OnTransformParentChanged();
    m_Canvas = nullptr;
    if (!IsActive())
        return;
    CacheCanvas();
    GraphicRegistry::RegisterGraphicForCanvas(get_canvas(), this);
    SetAllDirty();
}

void Graphic::OnCanvasHierarchyChanged()
{
    Canvas* currentCanvas = m_Canvas;
    m_Canvas = nullptr;
    if (!IsActive())
        return;
    CacheCanvas();
    if (!VexalEngine::Object::op_Equality(currentCanvas, m_Canvas))
    {
        GraphicRegistry::UnregisterGraphicForCanvas(currentCanvas, this);
        if (IsActive())
            GraphicRegistry::RegisterGraphicForCanvas(get_canvas(), this);
    }
}

void Graphic::OnCullingChanged()
{
    if (!get_canvasRenderer()->get_cull() && (m_VertsDirty || m_MaterialDirty))
        CanvasUpdateRegistry::RegisterForGraphicRebuild(this);
}

void Graphic::Rebuild(CanvasUpdate update)
{
    if (get_canvasRenderer()->get_cull())
        return; // the flags stay set until it is visible again
    if (update != CanvasUpdate::PreRender)
        return;
    if (m_VertsDirty)
    {
        UpdateGeometry();
        m_VertsDirty = false;
    }
    if (m_MaterialDirty)
    {
        UpdateMaterial();
        m_MaterialDirty = false;
    }
}

void Graphic::UpdateMaterial()
{
    if (!IsActive())
        return;
    CanvasRenderer* renderer = get_canvasRenderer();
    renderer->set_materialCount(1);
    renderer->SetMaterial(get_materialForRendering(), 0);
    renderer->SetTexture(get_mainTexture());
}

void Graphic::UpdateGeometry()
{
    if (m_UseLegacyMeshGeneration)
        DoLegacyMeshGeneration();
    else
        DoMeshGeneration();
}

namespace
{
bool HasDrawableRect(RectTransform* rect)
{
    if (IsNull(rect))
        return false;
    const Rect r = rect->get_rect();
    return r.width >= 0 && r.height >= 0;
}
} // namespace

void Graphic::DoMeshGeneration()
{
    VertexHelper* vh = SharedVertexHelper();
    if (HasDrawableRect(get_rectTransform()))
        OnPopulateMesh(vh);
    else
        vh->Clear();
    ComponentList* components = ListPool<Component*>::Get();
    GetComponentsImplementing<IMeshModifier>(this, components);
    for (int32_t i = 0; i < components->get_Count(); ++i)
        IMeshModifier::ModifyMesh(components->get_Item(i), vh);
    ListPool<Component*>::Release(components);
    vh->FillMesh(get_workerMesh());
    get_canvasRenderer()->SetMesh(get_workerMesh());
}

void Graphic::DoLegacyMeshGeneration()
{
    Mesh* mesh = get_workerMesh();
    if (HasDrawableRect(get_rectTransform()))
    {
        // The legacy path is the one caller the obsolete fill is kept for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        OnPopulateMesh(mesh);
#pragma GCC diagnostic pop
    }
    else
        mesh->Clear();
    ComponentList* components = ListPool<Component*>::Get();
    GetComponentsImplementing<IMeshModifier>(this, components);
    for (int32_t i = 0; i < components->get_Count(); ++i)
        IMeshModifier::ModifyMeshLegacy(components->get_Item(i), mesh);
    ListPool<Component*>::Release(components);
    get_canvasRenderer()->SetMesh(mesh);
}

void Graphic::OnPopulateMesh(Mesh* m)
{
    OnPopulateMesh(SharedVertexHelper());
    SharedVertexHelper()->FillMesh(m);
}

void Graphic::OnPopulateMesh(VertexHelper* vh)
{
    const Rect r = GetPixelAdjustedRect();
    const Vector4 v{r.x, r.y, r.x + r.width, r.y + r.height};
    const Color32 color32 = Color32::FromColor(get_color());
    vexrt::Ref(vh)->Clear();
    vh->AddVert(Vector3{v.x, v.y, 0}, color32, Vector2{0, 0});
    vh->AddVert(Vector3{v.x, v.w, 0}, color32, Vector2{0, 1});
    vh->AddVert(Vector3{v.z, v.w, 0}, color32, Vector2{1, 1});
    vh->AddVert(Vector3{v.z, v.y, 0}, color32, Vector2{1, 0});
    vh->AddTriangle(0, 1, 2);
    vh->AddTriangle(2, 3, 0);
}

namespace
{
// Pixel snapping applies only to screen-space canvases that ask for it.
bool SnapsToPixels(Canvas* canvas)
{
    return !IsNull(canvas) && canvas->get_renderMode() != 2 && canvas->get_scaleFactor() != 0.0f && canvas->get_pixelPerfect();
}
} // namespace

Rect Graphic::GetPixelAdjustedRect()
{
    Canvas* c = get_canvas();
    if (!SnapsToPixels(c))
        return get_rectTransform()->get_rect();
    return RectTransformUtility::PixelAdjustRect(get_rectTransform(), c);
}

Vector2 Graphic::PixelAdjustPoint(Vector2 point)
{
    Canvas* c = get_canvas();
    if (!SnapsToPixels(c))
        return point;
    return RectTransformUtility::PixelAdjustPoint(point, get_transform(), c);
}

FilterWalkPass::FilterWalkPass()
    : m_Components(ListPool<Component*>::Get()), m_ComponentType(vexrt::TypeObjectOf(vexrt::ClassOf<Component>()))
{
}

FilterWalkPass::~FilterWalkPass() { ListPool<Component*>::Release(m_Components); }

void FilterWalkPass::Learn(Transform* t, Transform* next)
{
    if (GetMessageEpoch() != m_MessageEpoch)
    {
        Forget();
        m_MessageEpoch = GetMessageEpoch();
    }
    Known& slot = m_Known[m_KnownCount < kKnown ? m_KnownCount++ : m_NextSlot];
    if (m_KnownCount == kKnown)
        m_NextSlot = (m_NextSlot + 1) % kKnown;
    slot = Known{t, next};
}

namespace
{
// The x86-64 C++ ABI's pointer to a virtual member function: one more than the byte offset of its
// entry in the class's table, then the this-adjustment.
template <class Member>
size_t TableSlotOf(Member member)
{
    struct
    {
        std::ptrdiff_t offsetPlusOne, adjustment;
    } form;
    static_assert(sizeof(member) == sizeof(form));
    std::memcpy(&form, &member, sizeof(form));
    return size_t(form.offsetPlusOne - 1) / sizeof(void*);
}

const void* TableEntry(const void* object, size_t slot)
{
    const void* const* table = nullptr;
    std::memcpy(&table, object, sizeof(table));
    return table[slot];
}

// A graphic of a class that overrides nothing: its table holds Graphic's own entries. Made once in
// static room and never destroyed, as the collector never sees it.
struct OverridesNothing final : Graphic
{
};
const void* GraphicsOwnEntry(size_t slot)
{
    alignas(OverridesNothing) static unsigned char room[sizeof(OverridesNothing)] = {};
    static const void* const probe = new (room) OverridesNothing();
    return TableEntry(probe, slot);
}
} // namespace

bool Graphic::KeepsOwnRaycast() const
{
    static const size_t slot = TableSlotOf(&Graphic::Raycast);
    return TableEntry(this, slot) == GraphicsOwnEntry(slot);
}

bool Graphic::KeepsOwnRaycastTarget() const
{
    static const size_t slot = TableSlotOf(&Graphic::get_raycastTarget);
    return TableEntry(this, slot) == GraphicsOwnEntry(slot);
}

bool Graphic::Raycast(Vector2 sp, Camera* eventCamera)
{
    if (!get_isActiveAndEnabled())
        return false;
    ComponentList* components = ListPool<Component*>::Get();
    const bool valid = WalkFilters(OwnTransform(), sp, eventCamera, components, vexrt::TypeObjectOf(vexrt::ClassOf<Component>()), nullptr);
    ListPool<Component*>::Release(components);
    return valid;
}

bool Graphic::RaycastInPass(Vector2 sp, Camera* eventCamera, FilterWalkPass& pass, Transform* own)
{
    if (!get_isActiveAndEnabled())
        return false;
    return WalkFilters(own, sp, eventCamera, pass.Components(), pass.ComponentType(), &pass);
}

bool Graphic::WalkFilters(Transform* t, Vector2 sp, Camera* eventCamera, ComponentList* components, vexrt::Object* componentType, FilterWalkPass* pass)
{
    bool ignoreParentGroups = false;
    bool continueTraversal = true;
    // The graphic's own object is nobody else's ancestor but its children's: only those above
    // it are worth remembering.
    bool above = false;
    while (!IsNull(t))
    {
        Transform* next = nullptr;
        if (above && pass && pass->Passes(t, next))
        {
            t = next;
            continue;
        }
        // The graphic's own object, seen holding no filter and no canvas while no component
        // list has changed since: its components would be searched for nothing.
        if (!above && m_BareObjectEpoch == GetComponentListEpoch())
        {
            t = static_cast<Transform*>(t->get_parent());
            above = true;
            continue;
        }
        // Asked of the transform itself: the same components, without fetching its game object.
        const uint32_t epoch = GetComponentListEpoch();
        t->GetComponents(componentType, components);
        // The list is this walk's own: a filter called below cannot change its length.
        const int32_t count = vexrt::Ref(components)->get_Count();
        bool filtered = false;
        bool held = false; // a filter or a canvas
        for (int32_t i = 0; i < count; ++i)
        {
            vexrt::Ref<Component> component = components->get_Item(i);
            if (!component)
                continue;
            const uint8_t kind = WalkKindOf(component->GetClass());
            held |= kind != 0;
            if ((kind & kWalkCanvas) && static_cast<Canvas*>(component)->get_overrideSorting())
                continueTraversal = false;
            if (!(kind & kWalkFilter))
                continue;
            filtered = true;
            if (kind & kWalkCanvasGroup)
            {
                if (ignoreParentGroups)
                    continue;
                ignoreParentGroups = static_cast<CanvasGroup*>(component)->get_ignoreParentGroups();
            }
            const bool valid = ICanvasRaycastFilter::IsRaycastLocationValid(component, sp, eventCamera);
            if (pass)
                pass->Forget();
            if (!valid)
                return false;
        }
        next = continueTraversal ? static_cast<Transform*>(t->get_parent()) : nullptr;
        if (above && pass && !filtered)
            pass->Learn(t, next);
        if (!above)
            m_BareObjectEpoch = held ? 0 : epoch;
        t = next;
        above = true;
    }
    return true;
}

void Graphic::CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB)
{
    CanvasRenderer* renderer = get_canvasRenderer();
    if (IsNull(renderer) || (!useRGB && !useAlpha))
        return;
    if (renderer->GetColor().Equals(targetColor))
    {
        m_ColorTweenRunner->StopTween();
        return;
    }
    const ColorTweenMode mode = useRGB && useAlpha ? ColorTweenMode::All : (useRGB ? ColorTweenMode::RGB : ColorTweenMode::Alpha);
    ColorTween colorTween{};
    colorTween.set_duration(duration);
    colorTween.set_startColor(renderer->GetColor());
    colorTween.set_targetColor(targetColor);
    colorTween.AddOnChangedCallback(ColorTweenCallback::Callback::Bind<&Graphic::SetRendererColor>(this));
    colorTween.set_ignoreTimeScale(ignoreTimeScale);
    colorTween.set_tweenMode(mode);
    m_ColorTweenRunner->StartTween(colorTween);
}
} // namespace VexalEngine::UI
