#include "Modules/Physics2D/Bindings/Physics2DBindings.h"
#include <algorithm>
#include "Modules/Physics2D/Manager/PhysicsManager2D.h"
#include "Modules/Physics2D/Manager/PhysicsQuery2D.h"
#include "Modules/Physics2D/Public/AnchoredJoint2D.h"
#include "Modules/Physics2D/Public/CompositeCollider2D.h"
#include "Modules/Physics2D/Public/EdgeCollider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2D/Bindings/Physics2DModuleScriptingClasses.h"

namespace
{
constexpr const char* kNoElementClass = "Cannot unmarshal. No scripting class type for element!";

PhysicsScene2D* SceneOf(const int32_t* handle)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager != nullptr ? manager->FindPhysicsScene(*handle) : nullptr;
}

// The caller's hit array, filled in place; copied back should the query have grown it.
class BorrowedHits
{
public:
    explicit BorrowedHits(ScriptingArrayPtr managed) : m_Count(GetScriptingArraySizeUInt32(managed)), m_Hits(kMemTempAlloc)
    {
        if (m_Count != 0)
        {
            m_Managed = static_cast<RaycastHit2D*>(ScriptingArrayElementPtr(managed, 0, sizeof(RaycastHit2D)));
            m_Hits.assign_external(m_Managed, m_Managed + m_Count);
        }
    }
    ~BorrowedHits()
    {
        if (m_Managed != nullptr && m_Hits.data() != m_Managed)
            std::copy(m_Hits.begin(), m_Hits.begin() + std::min<size_t>(m_Hits.size(), m_Count), m_Managed);
    }
    uint32_t Count() const { return m_Count; }
    dynamic_array<RaycastHit2D>& Get() { return m_Hits; }

private:
    uint32_t m_Count;
    RaycastHit2D* m_Managed = nullptr;
    dynamic_array<RaycastHit2D> m_Hits;
};

ScriptingArrayPtr HitsToScripting(const dynamic_array<RaycastHit2D>& hits)
{
    ScriptingClassPtr klass = GetPhysics2DModuleScriptingClasses().raycastHit2D;
    if (klass == nullptr)
        Scripting::RaiseArgumentException("%s", kNoElementClass);
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(RaycastHit2D), uint32_t(hits.size()));
    if (!hits.empty())
        std::copy(hits.begin(), hits.end(), static_cast<RaycastHit2D*>(ScriptingArrayElementPtr(array, 0, sizeof(RaycastHit2D))));
    return array;
}
} // namespace

static_assert(sizeof(Bounds2D) == 24, "the script side's Bounds");

namespace PhysicsScene2DBindings
{
void Raycast_Internal_Injected(const int32_t* scene, const Vector2f* origin, const Vector2f* direction, float distance, const ContactFilter2D* filter,
                               RaycastHit2D* ret)
{
    *ret = RaycastSingle(*scene, *origin, *direction, distance, *filter);
}

int32_t RaycastNonAlloc_Internal_Injected(const int32_t* scene, const Vector2f* origin, const Vector2f* direction, float distance,
                                          const ContactFilter2D* filter, ScriptingArrayPtr results)
{
    BorrowedHits hits(results);
    if (hits.Count() == 0)
        return 0;
    return Raycast(SceneOf(scene), *origin, *direction, distance, *filter, nullptr, false, hits.Get(), int(hits.Count()));
}

int32_t GetRayIntersectionNonAlloc_Internal_Injected(const int32_t* scene, const Vector3f* origin, const Vector3f* direction, float distance,
                                                     int32_t layerMask, ScriptingArrayPtr results)
{
    BorrowedHits hits(results);
    if (hits.Count() == 0)
        return 0;
    const int found = GetRayIntersection(SceneOf(scene), *origin, *direction, distance, layerMask, hits.Get());
    return std::min(found, int(hits.Count()));
}
} // namespace PhysicsScene2DBindings

namespace Physics2DBindings
{
void get_defaultPhysicsScene_Injected(int32_t* ret)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    *ret = manager != nullptr ? manager->GetDefaultPhysicsScene() : -1;
}

// A project may declare no 2D settings: its scripts then read their defaults, and a gravity
// they write has nowhere to go.
void get_gravity_Injected(Vector2f* ret)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    *ret = settings != nullptr ? settings->GetGravity() : Physics2DSettings::DefaultGravity();
}
void set_gravity_Injected(const Vector2f* value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        settings->SetGravity(*value);
}
ScriptingBool get_queriesHitTriggers()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings == nullptr || settings->GetQueriesHitTriggers();
}

ScriptingArrayPtr GetRayIntersectionAll_Internal_Injected(const int32_t* scene, const Vector3f* origin, const Vector3f* direction, float distance,
                                                          int32_t layerMask)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    GetRayIntersection(SceneOf(scene), *origin, *direction, distance, layerMask, hits);
    return HitsToScripting(hits);
}
} // namespace Physics2DBindings

namespace Rigidbody2DBindings
{
void get_position_Injected(ScriptingObjectPtr self, Vector2f* ret) { *ret = RequireNativeObject<Rigidbody2D>(self)->GetPosition(); }
void set_position_Injected(ScriptingObjectPtr self, const Vector2f* value) { RequireNativeObject<Rigidbody2D>(self)->SetPosition(*value); }
float get_rotation(ScriptingObjectPtr self) { return RequireNativeObject<Rigidbody2D>(self)->GetRotation(); }
void MovePosition_Injected(ScriptingObjectPtr self, const Vector2f* position) { RequireNativeObject<Rigidbody2D>(self)->MovePosition(*position); }
void MoveRotation(ScriptingObjectPtr self, float angle) { RequireNativeObject<Rigidbody2D>(self)->MoveRotation(angle); }
void get_velocity_Injected(ScriptingObjectPtr self, Vector2f* ret) { *ret = RequireNativeObject<Rigidbody2D>(self)->GetVelocity(); }
void set_velocity_Injected(ScriptingObjectPtr self, const Vector2f* value) { RequireNativeObject<Rigidbody2D>(self)->SetVelocity(*value); }
float get_drag(ScriptingObjectPtr self) { return RequireNativeObject<Rigidbody2D>(self)->GetDrag(); }
void set_drag(ScriptingObjectPtr self, float value) { RequireNativeObject<Rigidbody2D>(self)->SetDrag(value); }
float get_gravityScale(ScriptingObjectPtr self) { return RequireNativeObject<Rigidbody2D>(self)->GetGravityScale(); }
void set_gravityScale(ScriptingObjectPtr self, float value) { RequireNativeObject<Rigidbody2D>(self)->SetGravityScale(value); }
int32_t get_bodyType(ScriptingObjectPtr self) { return RequireNativeObject<Rigidbody2D>(self)->GetBodyType(); }
void set_bodyType(ScriptingObjectPtr self, int32_t value) { RequireNativeObject<Rigidbody2D>(self)->SetBodyType(RigidbodyType2D(value), false); }
void set_freezeRotation(ScriptingObjectPtr self, ScriptingBool value) { RequireNativeObject<Rigidbody2D>(self)->SetFreezeRotation(ScriptingBoolToBool(value)); }
ScriptingBool IsSleeping(ScriptingObjectPtr self) { return RequireNativeObject<Rigidbody2D>(self)->IsSleeping(); }
void AddForce_Injected(ScriptingObjectPtr self, const Vector2f* force, int32_t mode) { RequireNativeObject<Rigidbody2D>(self)->AddForce(*force, mode); }
} // namespace Rigidbody2DBindings

namespace Collider2DBindings
{
void get_bounds_Injected(ScriptingObjectPtr self, Bounds2D* ret) { *ret = RequireNativeObject<Collider2D>(self)->GetBounds(); }
ScriptingBool OverlapPoint_Injected(ScriptingObjectPtr self, const Vector2f* point) { return RequireNativeObject<Collider2D>(self)->OverlapPoint(*point); }
} // namespace Collider2DBindings

namespace EdgeCollider2DBindings
{
void set_points(ScriptingObjectPtr self, ScriptingArrayPtr points)
{
    EdgeCollider2D* edge = RequireNativeObject<EdgeCollider2D>(self);
    ScriptingArrayView<Vector2f> view(points, kMemTempAlloc);
    edge->SetPoints(view.data(), view.size());
}
} // namespace EdgeCollider2DBindings

namespace PolygonCollider2DBindings
{
int32_t get_pathCount(ScriptingObjectPtr self) { return int32_t(RequireNativeObject<PolygonCollider2D>(self)->GetPathCount()); }

ScriptingArrayPtr GetPath_Internal(ScriptingObjectPtr self, int32_t index)
{
    PolygonCollider2D* polygon = RequireNativeObject<PolygonCollider2D>(self);
    dynamic_array<Vector2f> path(kMemTempAlloc);
    if (index >= 0)
        path = polygon->GetPath(size_t(index));
    return Vector2ArrayToScripting(path);
}
} // namespace PolygonCollider2DBindings

namespace CompositeCollider2DBindings
{
int32_t get_pathCount(ScriptingObjectPtr self) { return RequireNativeObject<CompositeCollider2D>(self)->GetPathCount(); }
int32_t get_pointCount(ScriptingObjectPtr self) { return RequireNativeObject<CompositeCollider2D>(self)->GetPointCount(); }

int32_t GetPath_Internal(ScriptingObjectPtr self, int32_t index, ScriptingArrayPtr points)
{
    CompositeCollider2D* composite = RequireNativeObject<CompositeCollider2D>(self);
    // The managed caller checks these too; a direct call must not read past the paths.
    const uint32_t count = GetScriptingArraySizeUInt32(points);
    if (index < 0 || index >= composite->GetPathCount() || count == 0)
        return 0;
    Vector2f* out = static_cast<Vector2f*>(ScriptingArrayElementPtr(points, 0, sizeof(Vector2f)));
    return composite->GetPath(index, out, int32_t(std::min<uint32_t>(count, INT32_MAX)));
}
} // namespace CompositeCollider2DBindings

namespace Joint2DBindings
{
void set_connectedBody(ScriptingObjectPtr self, ScriptingObjectPtr rigidbody)
{
    Joint2D* joint = RequireNativeObject<Joint2D>(self);
    Rigidbody2D* connected = GetNativeObjectOrNull<Rigidbody2D>(rigidbody);
    joint->SetConnectedBody(connected != nullptr ? connected->GetInstanceID() : 0);
}
} // namespace Joint2DBindings

namespace AnchoredJoint2DBindings
{
void set_connectedAnchor_Injected(ScriptingObjectPtr self, const Vector2f* value) { RequireNativeObject<AnchoredJoint2D>(self)->SetConnectedAnchor(*value); }
} // namespace AnchoredJoint2DBindings
