#pragma once
// The Transform of user-interface elements: a rectangle laid out against the parent's
// rectangle through anchors, pivot, anchored position and size delta, kept consistent
// with the local position in both directions.
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Slot.h"

struct Rectf
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    friend bool operator==(const Rectf& a, const Rectf& b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }
    friend bool operator!=(const Rectf& a, const Rectf& b) { return !(a == b); }
};

// Within 10 units in the last place, component by component (+0 equals -0).
bool NearlyEqualFloats(float a, float b);
// Every setter asks this, and a layout pass mostly writes back what is stored: equal values
// are answered before the distance in units is taken.
inline bool NearlyEqualVectors(const Vector2f& a, const Vector2f& b)
{
    return (a.x == b.x || NearlyEqualFloats(a.x, b.x)) && (a.y == b.y || NearlyEqualFloats(a.y, b.y));
}

// What rect transforms need of the scripting side; null until it installs itself.
class IRectTransformScripting
{
public:
    virtual ~IRectTransformScripting() = default;
    // Calls the managed "SendReapplyDrivenProperties" with the wrapper of `rect`.
    virtual void SendReapplyDrivenProperties(Object& rect) = 0;
    // The sprite size in units and the local bounds of the game object's sprite renderer;
    // false without a sprite renderer, with `hasSprite` false when its sprite is missing.
    virtual bool QuerySpriteRenderer(GameObject& go, bool& hasSprite, Vector2f& sizeInUnits, Vector3f& boundsCenter, Vector3f& boundsExtents) = 0;
};
extern Slot<IRectTransformScripting> gRectTransformScripting;

namespace UI
{
class RectTransform : public Transform
{
    VX_DECLARE_OBJECT(RectTransform, Transform)
    DECLARE_OBJECT_SERIALIZE()
public:
    RectTransform(MemLabelId label, CreationMode mode);

    void InitAfterLoad(int32_t mode) override;
    void ResetToDefaults() override;
    void ResetOnAdd() override;
    void Deactivate(DeactivateMode mode) override;
    void ApplyDefaultLayout() override;

    Vector2f GetAnchoredPosition();
    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    bool SetAnchorMin(const Vector2f& v);
    bool SetAnchorMax(const Vector2f& v);
    bool SetAnchoredPosition(const Vector2f& v);
    bool SetSizeDelta(const Vector2f& v);
    bool SetPivot(const Vector2f& v);
    // Stores the anchored position without any update.
    void SetAnchoredPositionRaw(const Vector2f& v) { m_AnchoredPosition = v; }
    const Rectf& GetRect();
    bool IsRectDirty() const { return rectDirty; }
    // The rect's corners in world space (bottom left, top left, top right, bottom right), kept
    // from the last call while neither the rect nor this or any transform above it has moved.
    void GetWorldCorners(Vector3f (&corners)[4]);

    void CaptureWorldPositionAndSize(Vector3f& worldPosition, Vector2f& size);
    void RestoreWorldPositionAndSize(const Vector3f& worldPosition, const Vector2f& size, bool sendMessages);
    static void UpdateAllRectTransforms();
    void SendReapplyDrivenProperties();

    // Driven-property bookkeeping of layout code; nothing drives rect transforms here.
    void SetDrivenByObject(Object*) {}
    Object* GetDrivenByObject() const { return nullptr; }
    void SetDrivenProperties(uint32_t) {}

    void UpdateRect(bool sendMessages);
    void UpdateRectTo(const Rectf& given, bool sendMessages);
    void UpdateIfTransformChanged(bool sendMessages);
    void UpdateAnchoredPositionFromLocal(bool sendMessages);
    static void OnParentHierarchyChanged(const TransformAccess* pairs, uint32_t count);

private:
    template <Vector2f RectTransform::*Field>
    bool SetLayoutValue(const Vector2f& v);
    void GetAnchorPointsInParent(Vector2f& aMin, Vector2f& aMax);
    Vector3f CalculateAnchoredLocalPosition();
    Vector2f CalculateRectSize();
    uint32_t UpdateLocalPositionAndRect();
    void SendDimensionsChanged();
    void ApplyPendingPositionChanges(TransformHierarchy& h, int32_t index, uint64_t mask, bool sendMessages);

    Rectf rect;
    Vector2f m_AnchorMin;        // "m_AnchorMin"
    Vector2f m_AnchorMax;        // "m_AnchorMax"
    Vector2f m_AnchoredPosition; // "m_AnchoredPosition"
    Vector2f m_SizeDelta;        // "m_SizeDelta"
    Vector2f m_Pivot;            // "m_Pivot"
    bool anchorsAuthoritative = false;
    bool rectDirty = true;
    bool m_CornersKept = false;
    Rectf m_CornersRect;
    const TransformHierarchy* m_CornersHierarchy = nullptr;
    int32_t m_CornersIndex = -1;
    Vector3f m_Corners[4];
};
}

extern int32_t gRectTransformGlobalTChangeSystem;
extern int32_t gRectTransformParentHierarchyChangeSystem;
extern int32_t gRectTransformWorldCornersSystem;
