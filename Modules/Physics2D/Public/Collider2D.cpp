#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/CompositeCollider2D.h"
#include <cmath>
#include <new>
#include "Modules/Physics2D/Manager/PhysicsContacts2D.h"
#include "Modules/Physics2D/Manager/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/Physics2DValues.h"
#include "Modules/Physics2D/Public/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Serialize/TransferPPtr.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr uint32_t kUsedByCompositeNodeFlags = 0x800000;
constexpr uint32_t kOffsetNodeFlags = 0x200000;

Transform& TransformOf(const Vexal::Component& component) { return *static_cast<Transform*>(component.GetGameObject().QueryTransform()); }

// The rotation by -theta about z, as a matrix.
Matrix4x4f InverseZRotation(float theta)
{
    Matrix4x4f m;
    QuaternionToMatrix(Quaternionf(0.0f, 0.0f, -std::sin(theta * 0.5f), std::cos(theta * 0.5f)), m);
    return m;
}

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out = a;
    out.MultiplyInPlace(b);
    return out;
}

bool Qualifies(const Rigidbody2D* rb, const Rigidbody2D* ignored)
{
    return rb != nullptr && rb != ignored && rb->GetGameObject().IsActiveInHierarchy() && rb->GetBody() != nullptr;
}

PhysicsContacts2D* ContactsOf(PhysicsScene2D* scene) { return scene != nullptr ? scene->contacts : nullptr; }

Rigidbody2D* RigidbodyOfBody(const b2Body* body) { return body != nullptr ? static_cast<Rigidbody2D*>(body->m_userData) : nullptr; }

void WakeBodyForRefresh(b2Body& body)
{
    if (body.GetType() != b2_staticBody)
        body.MarkAwake();
    else
    {
        body.m_flags &= uint16_t(~b2Body::e_awakeFlag);
        body.m_linearVelocity.SetZero();
        body.m_angularVelocity = 0.0f;
        body.m_force.SetZero();
        body.m_torque = 0.0f;
    }
    body.m_sleepTime = 0.0f;
}

void HandleLayersChanged(void* receiver, int32_t, MessageData&) { static_cast<Collider2D*>(receiver)->RefreshFixtureContacts(); }

CompositeCollider2D* CompositeOf(MessageData& data)
{
    Object* object = data.objectValue;
    return object != nullptr && object->GetRuntimeType()->IsDerivedFrom(CompositeCollider2D::GetTypeStatic()) ? static_cast<CompositeCollider2D*>(object) : nullptr;
}

void HandleCompositeAdded(void* receiver, int32_t, MessageData& data)
{
    if (CompositeCollider2D* composite = CompositeOf(data))
        static_cast<Collider2D*>(receiver)->OnCompositeColliderAdded(*composite);
}

void HandleCompositeRemoved(void* receiver, int32_t, MessageData& data)
{
    if (CompositeCollider2D* composite = CompositeOf(data))
        static_cast<Collider2D*>(receiver)->OnCompositeColliderRemoved(*composite);
}

bool IsComposite(const Object& object) { return object.GetRuntimeType()->IsDerivedFrom(CompositeCollider2D::GetTypeStatic()); }

template <class Shape>
Shape* NewShape(PhysicsScene2D& scene)
{
    void* memory = scene.world->GetBlockAllocator().Allocate(int32_t(sizeof(Shape)));
    Shape* shape = new (memory) Shape();
    shape->m_radius = GetPhysics2DSettingsPtr() ? GetPhysics2DSettingsPtr()->GetDefaultContactOffset() : 0.01f;
    return shape;
}
} // namespace

VX_IMPLEMENT_OBJECT(Collider2D, Collider2D, kTypeAbstract, info.initCallback = &Collider2D::InitializeClass);

void Collider2D::InitializeClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(GetTypeStatic(), kLayersChanged, &HandleLayersChanged, nullptr);
    table.RegisterHandler(GetTypeStatic(), kOnCompositeColliderAdded, &HandleCompositeAdded, CompositeCollider2D::GetTypeStatic());
    table.RegisterHandler(GetTypeStatic(), kOnCompositeColliderRemoved, &HandleCompositeRemoved, CompositeCollider2D::GetTypeStatic());
}

bool Collider2D::CreateCompositePaths(IntPaths&, const Matrix4x4f&) { return false; }

CompositeCollider2D* Collider2D::GetComposite() const { return m_Composite.Get(); }

bool Collider2D::IsMerged() const { return m_UsedByComposite && GetCompositeCapability() != 0 && GetComposite() != nullptr; }

CompositeCollider2D* Collider2D::FindCompositeCollider(Rigidbody2D* rigidbody) const
{
    if (GetCompositeCapability() == 0 || IsComposite(*this))
        return nullptr;
    if (rigidbody == nullptr)
        rigidbody = GetAttachedRigidbody(true);
    return rigidbody != nullptr ? rigidbody->GetGameObject().QueryComponent<CompositeCollider2D>() : nullptr;
}

Collider2D::Collider2D(MemLabelId label, CreationMode mode)
    : Behaviour(label, mode), m_Fixtures(kMemPhysics2D), m_RelativeTransform(Matrix4x4f::identity), m_BodyScaleAtCreation(0.0f, 0.0f, 0.0f)
{
    Collider2D::ResetToDefaults();
}

Collider2D::~Collider2D() = default;

void Collider2D::ResetToDefaults()
{
    m_Density = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_IsTrigger = false;
    m_UsedByEffector = false;
    m_UsedByComposite = false;
    m_Offset = Vector2f(0.0f, 0.0f);
}

void Collider2D::CheckConsistency()
{
    m_Density = ClampFinite(m_Density, 1.0f, 0.0f, kPhysics2DValueLimit);
    if (!std::isfinite(m_Offset.x) || !std::isfinite(m_Offset.y))
        m_Offset = Vector2f(0.0f, 0.0f);
    if (GetCompositeCapability() == 0)
        m_UsedByComposite = false;
}

void Collider2D::SetDensity(float density)
{
    m_Density = ClampFinite(density, 1.0f, 0.0f, kPhysics2DValueLimit);
    RecreateFixtures(nullptr);
}

void Collider2D::SetMaterial(PPtr<PhysicsMaterial2D> material)
{
    m_Material = material;
    ApplyMaterial();
}

void Collider2D::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    RecreateFixtures(nullptr);
}

void Collider2D::SetUsedByComposite(bool value)
{
    m_UsedByComposite = value && GetCompositeCapability() != 0;
    RecreateFixtures(nullptr);
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    m_Offset = std::isfinite(offset.x) && std::isfinite(offset.y) ? offset : Vector2f(0.0f, 0.0f);
    RecreateFixtures(nullptr);
}

void Collider2D::AddToManager()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    m_Scene = manager->FindPhysicsSceneForGameObject(GetGameObject());
    manager->RegisterColliderTransform(*this);
}

void Collider2D::RemoveFromManager()
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->UnregisterColliderTransform(*this);
}

void Collider2D::Deactivate(DeactivateMode mode)
{
    if (m_Scene != nullptr)
        RemoveIgnoredPairs(*m_Scene, *this);
    DestroyFixtures(kDestroyForRemoval, mode != DeactivateForGameObjectDestroy);
    Behaviour::Deactivate(mode);
    if (mode != DeactivateNormal)
        m_Scene = nullptr;
}

void Collider2D::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    if (!enabled)
    {
        DestroyFixtures(kDestroyForDisable, true);
        Behaviour::SetEnabled(false);
        return;
    }
    Behaviour::SetEnabled(true);
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy())
        CreateFixtures(nullptr);
}

void Collider2D::InitAfterLoad(int32_t mode)
{
    Behaviour::InitAfterLoad(mode);
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy())
        return;
    m_Composite = FindCompositeCollider(nullptr);
    CompositeCollider2D* composite = GetComposite();
    const bool listed = IsMerged() && composite->ListsCollider(*this);
    if ((mode & (kInitAfterLoadInstantiate | kInitAfterLoadActivate)) != 0 || ((mode & (1 | 2)) != 0 && !listed))
    {
        if (HasFixtures())
            DestroyFixtures(kDestroyForRebuild, true);
        CreateFixtures(nullptr);
    }
    else if ((mode & (1 | 2)) != 0)
    {
        Rigidbody2D* owner = composite->HasFixtures() ? RigidbodyOfBody(composite->GetFixtures()[0]->GetBody()) : nullptr;
        m_BodyScaleAtCreation = owner != nullptr ? owner->GetTransform().GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
    }
    else if (mode == 0 || (mode & 16) != 0)
    {
        if (GetEnabled())
            RecreateFixtures(nullptr);
        else
            DestroyFixtures(kDestroyForDisable, true);
    }
}

void Collider2D::GetBodyAndRelativeTransform(b2Body*& body, Matrix4x4f& relative, const Rigidbody2D* ignored) const
{
    Transform& own = TransformOf(*this);
    Rigidbody2D* rb = GetGameObject().QueryComponent<Rigidbody2D>();
    if (Qualifies(rb, ignored))
    {
        Matrix4x4f local = own.GetLocalToWorldMatrix();
        local.Get(0, 3) = local.Get(1, 3) = local.Get(2, 3) = 0.0f;
        relative = Multiply(InverseZRotation(ZAngleOfRotation(own.GetRotation())), local);
        body = rb->GetBody();
        return;
    }
    for (Transform* t = own.GetParent(); t != nullptr; t = t->GetParent())
    {
        Rigidbody2D* above = t->GetGameObject().QueryComponent<Rigidbody2D>();
        if (!Qualifies(above, ignored))
            continue;
        Vector3f p;
        Quaternionf q;
        t->GetPositionAndRotation(p, q);
        const float theta = ZAngleOfRotation(q);
        const float c = std::cos(theta), s = std::sin(theta);
        Matrix4x4f pose = InverseZRotation(theta);
        pose.Get(0, 3) = -(c * p.x + s * p.y);
        pose.Get(1, 3) = s * p.x - c * p.y;
        pose.Get(2, 3) = -p.z;
        relative = Multiply(pose, own.GetLocalToWorldMatrix());
        body = above->GetBody();
        return;
    }
    relative = own.GetLocalToWorldMatrix();
    body = m_Scene != nullptr ? m_Scene->groundBody : nullptr;
}

Rigidbody2D* Collider2D::GetAttachedRigidbody(bool search) const
{
    if (!m_Fixtures.empty())
        if (Rigidbody2D* rb = RigidbodyOfBody(m_Fixtures[0]->GetBody()))
            return rb;
    if (!search || GetGameObjectPtr() == nullptr)
        return nullptr;
    if (Rigidbody2D* own = GetGameObject().QueryComponent<Rigidbody2D>())
        return own;
    for (Transform* t = TransformOf(*this).GetParent(); t != nullptr; t = t->GetParent())
        if (Rigidbody2D* above = t->GetGameObject().QueryComponent<Rigidbody2D>())
            return above;
    return nullptr;
}

bool Collider2D::CreateFixtures(Rigidbody2D* ignored)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy() || !GetEnabled() || !IsAddedToManager() || m_Scene == nullptr ||
        m_Scene->world == nullptr)
        return false;
    b2Body* body = nullptr;
    Matrix4x4f relative;
    GetBodyAndRelativeTransform(body, relative, ignored);
    if (body == nullptr)
        return false;
    Rigidbody2D* rb = RigidbodyOfBody(body);
    if (ignored != nullptr)
        m_Composite = FindCompositeCollider(rb);
    const bool merged = IsMerged();
    const int capability = GetCompositeCapability();

    if (merged && capability == 2)
    {
        IntPaths paths(kMemTempAlloc);
        const bool made = CreateCompositePaths(paths, relative);
        GetComposite()->SetColliderPaths(*this, paths);
        if (!made)
            return false;
        m_RelativeTransform = relative;
        m_BodyScaleAtCreation = rb != nullptr ? rb->GetTransform().GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
        return true;
    }

    dynamic_array<b2Shape*> shapes(kMemTempAlloc);
    const bool made = CreateShapes(shapes, relative);
    if (merged)
        GetComposite()->AddColliderShapes(*this, made ? shapes : dynamic_array<b2Shape*>(kMemTempAlloc));
    if (!made || merged)
    {
        for (b2Shape* shape : shapes)
            DestroyShape(*m_Scene, shape);
        if (!made)
            return false;
        m_RelativeTransform = relative;
        m_BodyScaleAtCreation = rb != nullptr ? rb->GetTransform().GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
        return true;
    }

    float friction = 0.4f, bounciness = 0.0f;
    GetFrictionAndBounciness(friction, bounciness);
    const float density = rb != nullptr && rb->UseAutoMass() && rb->GetBodyType() == kRigidbodyDynamic ? m_Density : 1.0f;
    m_Fixtures.reserve(shapes.size());
    for (b2Shape* shape : shapes)
    {
        b2FixtureDef def;
        def.shape = shape;
        def.userData = this;
        def.friction = friction;
        def.restitution = bounciness;
        def.density = density;
        def.isSensor = m_IsTrigger;
        // Layers are filtered by the scene's contact filter, not by these bits.
        def.filter = b2Filter();
        if (b2Fixture* fixture = body->CreateFixture(&def, false))
            m_Fixtures.push_back(fixture);
    }
    if (!m_Fixtures.empty())
        body->ResetMassData();
    for (b2Shape* shape : shapes)
        DestroyShape(*m_Scene, shape);

    m_RelativeTransform = relative;
    m_BodyScaleAtCreation = rb != nullptr ? rb->GetTransform().GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
    return !m_Fixtures.empty();
}

void Collider2D::DestroyFixtures(int32_t mode, bool report)
{
    PhysicsContacts2D* contacts = ContactsOf(m_Scene);
    if (!m_Fixtures.empty())
    {
        if (mode == kDestroyForRebuild && contacts != nullptr)
            contacts->KeepColliderContacts(*this);
        b2Body* body = m_Fixtures[0]->GetBody();
        for (size_t i = m_Fixtures.size(); i-- > 0;)
            body->DestroyFixture(m_Fixtures[i], false);
        body->ResetMassData();
        m_Fixtures.clear_dealloc();
    }
    m_RelativeTransform = Matrix4x4f::identity;
    if (mode == kDestroyForRebuild)
        return;
    if (contacts != nullptr)
    {
        if (mode == kDestroyForDisable)
        {
            const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
            if (settings != nullptr && settings->GetCallbacksOnDisable())
                contacts->ReportContacts(this, report);
        }
        else
            contacts->RemoveColliderContacts(*this);
    }
    if (CompositeCollider2D* composite = GetComposite())
        if (composite->ListsCollider(*this))
            composite->RemoveCollider(*this);
    if (mode == kDestroyForRemoval)
        m_Composite = PPtr<CompositeCollider2D>();
}

void Collider2D::RecreateFixtures(Rigidbody2D* ignored)
{
    const int32_t mode = ignored != nullptr ? kDestroyForRigidbodyChange : kDestroyForRebuild;
    CompositeCollider2D* composite = GetComposite();
    if (IsMerged() && composite->ListsCollider(*this))
    {
        // The composite rebuilds once, when the new geometry arrives.
        composite->SetSuppressRegeneration(true);
        DestroyFixtures(mode, true);
        composite->SetSuppressRegeneration(false);
    }
    else
    {
        if (PhysicsContacts2D* contacts = ContactsOf(m_Scene))
            contacts->WakeColliderContacts(*this);
        DestroyFixtures(mode, true);
    }
    composite = GetComposite();
    if (!m_UsedByComposite && composite != nullptr && composite->ListsCollider(*this))
        composite->RemoveCollider(*this);
    if (!CreateFixtures(ignored))
    {
        if (PhysicsContacts2D* contacts = ContactsOf(m_Scene))
            contacts->RemoveColliderContacts(*this);
        return;
    }
    if (!m_Fixtures.empty())
        if (Rigidbody2D* rb = RigidbodyOfBody(m_Fixtures[0]->GetBody()))
            rb->SetAsleep(false);
}

void Collider2D::GetFrictionAndBounciness(float& friction, float& bounciness) const
{
    const PhysicsMaterial2D* material = m_Material.Get();
    if (material == nullptr)
        if (const Rigidbody2D* rb = GetAttachedRigidbody(true))
            material = rb->GetMaterial().Get();
    if (material == nullptr)
        if (const Physics2DSettings* settings = GetPhysics2DSettingsPtr())
            material = settings->GetDefaultMaterial().Get();
    friction = material != nullptr ? material->GetFriction() : 0.4f;
    bounciness = material != nullptr ? material->GetBounciness() : 0.0f;
}

void Collider2D::ApplyMaterial()
{
    if (m_Fixtures.empty())
        return;
    float friction, bounciness;
    GetFrictionAndBounciness(friction, bounciness);
    for (b2Fixture* fixture : m_Fixtures)
    {
        fixture->m_friction = friction;
        fixture->m_restitution = bounciness;
    }
    RefreshFixtureContacts();
}

void Collider2D::RefreshFixtureContacts()
{
    if (m_Fixtures.empty())
        return;
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
    b2Body& body = *m_Fixtures[0]->GetBody();
    WakeBodyForRefresh(body);
    for (b2ContactEdge* edge = body.GetContactList(); edge != nullptr; edge = edge->next)
    {
        b2Contact& contact = *edge->contact;
        contact.m_friction = std::sqrt(contact.GetFixtureA()->m_friction * contact.GetFixtureB()->m_friction);
        contact.m_restitution = std::max(contact.GetFixtureA()->m_restitution, contact.GetFixtureB()->m_restitution);
    }
}

void Collider2D::ReattachToRigidbody()
{
    const bool merged = IsMerged();
    const Collider2D* holder = merged ? static_cast<const Collider2D*>(GetComposite()) : this;
    Rigidbody2D* old = holder->m_Fixtures.empty() ? nullptr : RigidbodyOfBody(holder->m_Fixtures[0]->GetBody());
    Rigidbody2D* now = Rigidbody2D::FindAttachedRigidbody(GetGameObject(), nullptr);
    if (!merged && old == now)
        return;
    if (merged)
        GetComposite()->RemoveCollider(*this);
    m_Composite = FindCompositeCollider(now);
    RecreateFixtures(old != now ? old : nullptr);
}

void Collider2D::BindToRigidbody(Rigidbody2D* rigidbody)
{
    if (CompositeCollider2D* composite = GetComposite())
        composite->RemoveCollider(*this);
    m_Composite = FindCompositeCollider(rigidbody);
    if (GetEnabled())
        RecreateFixtures(nullptr);
}

void Collider2D::OnCompositeColliderAdded(CompositeCollider2D& composite)
{
    if (GetComposite() == &composite || IsComposite(*this) || GetAttachedRigidbody(true) != composite.GetAttachedRigidbody(true))
        return;
    if (!m_UsedByComposite)
    {
        m_Composite = &composite;
        return;
    }
    DestroyFixtures(kDestroyForRebuild, true);
    m_Composite = &composite;
    if (GetEnabled() && GetGameObject().IsActiveInHierarchy())
        CreateFixtures(nullptr);
}

void Collider2D::OnCompositeColliderRemoved(CompositeCollider2D& composite)
{
    if (IsComposite(*this) || GetAttachedRigidbody(true) != composite.GetAttachedRigidbody(true))
        return;
    if (m_UsedByComposite)
        DestroyFixtures(kDestroyForRebuild, true);
    m_Composite = PPtr<CompositeCollider2D>();
    if (m_Scene != nullptr && m_UsedByComposite && GetEnabled() && GetGameObject().IsActiveInHierarchy())
        CreateFixtures(nullptr);
}

Bounds2D Collider2D::GetBounds() const
{
    AutoSyncPhysics2DTransforms();
    const Vector3f p = TransformOf(*this).GetPosition();
    if (m_Fixtures.empty())
        return Bounds2D{p, Vector3f(0.0f, 0.0f, 0.0f)};
    b2AABB box{};
    bool first = true;
    for (b2Fixture* fixture : m_Fixtures)
    {
        const b2Shape& shape = *fixture->GetShape();
        for (int32_t child = 0; child < shape.GetChildCount(); ++child)
        {
            b2AABB childBox;
            shape.ComputeAABB(&childBox, fixture->GetBody()->GetTransform(), child, true);
            if (first)
                box = childBox;
            else
                box.Combine(childBox);
            first = false;
        }
    }
    return Bounds2D{Vector3f((box.lowerBound.x + box.upperBound.x) * 0.5f, (box.lowerBound.y + box.upperBound.y) * 0.5f, p.z),
                    Vector3f((box.upperBound.x - box.lowerBound.x) * 0.5f, (box.upperBound.y - box.lowerBound.y) * 0.5f, 0.0f)};
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    AutoSyncPhysics2DTransforms();
    for (b2Fixture* fixture : m_Fixtures)
        if (fixture->GetShape()->TestPoint(fixture->GetBody()->GetTransform(), b2Vec2(point.x, point.y)))
            return true;
    return false;
}

b2PolygonShape* Collider2D::ClonePolygonShape(PhysicsScene2D& scene, const b2PolygonShape* from)
{
    b2PolygonShape* shape = NewShape<b2PolygonShape>(scene);
    if (from != nullptr)
        *shape = *from;
    return shape;
}

b2ChainShape* Collider2D::CloneChainShape(PhysicsScene2D& scene, const b2ChainShape* from)
{
    b2ChainShape* shape = NewShape<b2ChainShape>(scene);
    if (from == nullptr)
        return shape;
    // Every chain frees its own vertices, so the clone takes a copy: a shared array would be freed twice.
    shape->CreateChain(from->m_vertices, from->m_count);
    shape->m_radius = from->m_radius;
    shape->m_prevVertex = from->m_prevVertex;
    shape->m_nextVertex = from->m_nextVertex;
    shape->m_hasPrevVertex = from->m_hasPrevVertex;
    shape->m_hasNextVertex = from->m_hasNextVertex;
    return shape;
}

b2CapsuleShape* Collider2D::CloneCapsuleShape(PhysicsScene2D& scene, const b2CapsuleShape* from)
{
    b2CapsuleShape* shape = NewShape<b2CapsuleShape>(scene);
    if (from != nullptr)
        *shape = *from;
    return shape;
}

b2CircleShape* Collider2D::CloneCircleShape(PhysicsScene2D& scene) { return NewShape<b2CircleShape>(scene); }

void Collider2D::DestroyShape(PhysicsScene2D& scene, b2Shape* shape)
{
    int32_t size = 0;
    switch (shape->GetType())
    {
        case b2Shape::e_circle: size = int32_t(sizeof(b2CircleShape)); break;
        case b2Shape::e_edge: size = int32_t(sizeof(b2EdgeShape)); break;
        case b2Shape::e_polygon: size = int32_t(sizeof(b2PolygonShape)); break;
        case b2Shape::e_chain: size = int32_t(sizeof(b2ChainShape)); break;
        case b2Shape::e_capsule: size = int32_t(sizeof(b2CapsuleShape)); break;
        default: return;
    }
    shape->~b2Shape();
    scene.world->GetBlockAllocator().Free(shape, size);
}

template <class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Density);
    TRANSFER(m_Material);
    TRANSFER(m_IsTrigger);
    TRANSFER(m_UsedByEffector);
    TRANSFER_WITH_FLAGS(m_UsedByComposite, kUsedByCompositeNodeFlags);
    transfer.Align();
    TRANSFER_WITH_FLAGS(m_Offset, kOffsetNodeFlags);
}
IMPLEMENT_OBJECT_SERIALIZE(Collider2D)
