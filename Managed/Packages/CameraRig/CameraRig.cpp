#include "Managed/Packages/CameraRig/CameraRig.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Transform.h"

namespace Framix
{
using VexalEngine::Object;

namespace
{
// Hidden in the hierarchy and the inspector, and never saved.
constexpr int32_t kHiddenOwnerFlags = 1 | 2 | 4 | 8 | 16;
} // namespace

void FramixVirtualCamera::Ctor()
{
    MonoBehaviour::Ctor();
    m_Lens = LensSettings::Default();
}

VirtualCameraList* FramixVirtualCamera::Live()
{
    if (!s_Live)
        s_Live = vexrt::New<VirtualCameraList>();
    return s_Live;
}

void FramixVirtualCamera::OnEnable()
{
    if (!Live()->Contains(this))
        Live()->Add(this);
}

void FramixVirtualCamera::OnDisable() { Live()->Remove(this); }

FramixVirtualCamera* FramixVirtualCamera::Highest()
{
    FramixVirtualCamera* best = nullptr;
    VirtualCameraList* live = Live();
    for (int32_t i = 0; i < live->get_Count(); ++i)
    {
        vexrt::Ref<FramixVirtualCamera> camera = live->get_Item(i);
        // A camera of an unloaded scene may still be listed.
        if (Object::op_Implicit(camera) && (!best || camera->m_Priority > best->m_Priority))
            best = camera;
    }
    return best;
}

void FramixBrain::LateUpdate()
{
    liveCamera = FramixVirtualCamera::Highest();
    if (!liveCamera)
        return;
    auto* own = static_cast<VexalEngine::Transform*>(get_transform());
    auto* from = static_cast<VexalEngine::Transform*>(liveCamera->get_transform());
    own->set_position(from->get_position());
    own->set_rotation(from->get_rotation());
    if (VexalEngine::Camera* camera = GetComponent<VexalEngine::Camera>())
        camera->set_orthographicSize(liveCamera->m_Lens.OrthographicSize);
}
VexalEngine::Transform* FramixVirtualCamera::ComponentOwner()
{
    if (!Object::op_Implicit(m_ComponentOwner))
    {
        auto* owner = vexrt::New<VexalEngine::GameObject>();
        owner->CtorNamed(vexrt::NewStringUTF8("cm"));
        owner->set_hideFlags(VexalEngine::HideFlags(kHiddenOwnerFlags));
        m_ComponentOwner = owner->get_transform();
        m_ComponentOwner->SetParent(static_cast<VexalEngine::Transform*>(get_transform()), false);
        InvalidatePipeline();
    }
    return m_ComponentOwner;
}

PipelineArray* FramixVirtualCamera::ComponentPipeline()
{
    if (m_ComponentPipeline)
        return m_ComponentPipeline;
    // Read as plain objects: the array the engine hands back is typed by the managed class only.
    vexrt::Array* found = OwnerObject()->GetComponentsInternal(VexalEngine::GameObject::TypeOf<FramixComponentBase>(), true, false, true, false, nullptr);
    const uint32_t count = found ? found->Length() : 0;
    m_ComponentPipeline = PipelineArray::New(count);
    auto* elements = static_cast<vexrt::Object**>(found ? found->Data() : nullptr);
    for (uint32_t i = 0; i < count; ++i)
        m_ComponentPipeline->Elements()[i] = VexalEngine::CastManaged<FramixComponentBase>(elements[i]);
    return m_ComponentPipeline;
}

void FramixVirtualCamera::Retire(FramixComponentBase* stage)
{
    vexrt::Ref(stage)->set_enabled(false);
    Object::DestroyImmediate(stage);
}

vexrt::Object* FramixExtension::FindState(FramixVirtualCamera* camera)
{
    if (!m_States)
    {
        m_StateCameras = vexrt::New<VirtualCameraList>();
        m_States = vexrt::New<vexrt::List<vexrt::Object*>>();
    }
    const int32_t at = m_StateCameras->IndexOf(camera);
    return at < 0 ? nullptr : m_States->get_Item(at);
}

vexrt::RuntimeFieldInfo* RigReflection::FindNonPublicField(vexrt::Class* type, vexrt::Object* object, vexrt::String* name)
{
    if (!name || name->Length() == 0 || !type)
        return nullptr;
    const vexrt::BindingFlags where = object ? vexrt::BindingFlags::Instance : vexrt::BindingFlags::Static;
    return vexrt::Type::GetField(type, name, vexrt::BindingFlags::NonPublic | where);
}

vexrt::String* RigReflection::FieldPath(vexrt::Expression* expression)
{
    if (!expression || expression->get_NodeType() != vexrt::ExpressionType::MemberAccess)
        vexrt::Raise<vexrt::ArgumentException>("The expression is not a member access.");
    auto* names = vexrt::New<vexrt::List<vexrt::String*>>();
    for (auto* access = static_cast<vexrt::MemberExpression*>(expression); access;)
    {
        names->Insert(0, access->get_Member()->get_Name());
        vexrt::Expression* inner = access->get_Expression();
        access = inner && inner->get_NodeType() == vexrt::ExpressionType::MemberAccess ? static_cast<vexrt::MemberExpression*>(inner) : nullptr;
    }
    return vexrt::String::Join(vexrt::NewStringUTF8("."), names->ToArray());
}
} // namespace Framix

VX_CAMERA_RIG_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
