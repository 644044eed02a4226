#include "Managed/Engine/CommandBuffer.h"
#include <algorithm>
#include <string>
#include "Host/ManagedRuntime/CoreLib/Cloneable.h"
#include "Host/ManagedRuntime/CoreLib/Enum.h"
#include "Managed/Engine/BoxedValues.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/SystemInfo.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace VexalEngine::Rendering
{
VX_REGISTER_AT_START(RenderTargetIdentifierBoxing) { RegisterBoxedValue<RenderTargetIdentifier>(); }

namespace
{
std::string Utf8(vexrt::String* text)
{
    char buffer[256];
    vexrt::StringToUTF8(text, buffer, sizeof buffer);
    return buffer;
}

[[noreturn]] void RaiseArgument(const std::string& message)
{
    vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(), message.c_str(), nullptr));
}
} // namespace

void RenderTargetIdentifier::Ctor(Texture* texture)
{
    if (!VexalEngine::Object::IsNativeObjectAlive(texture))
    {
        *this = Make(BuiltinRenderTextureType::None, -1, 0);
        return;
    }
    const bool renderTexture = AsManaged<VexalEngine::RenderTexture>(texture) != nullptr;
    *this = Make(renderTexture ? BuiltinRenderTextureType::RenderTexture : BuiltinRenderTextureType::BindableTexture, -1, texture->GetInstanceID());
}

vexrt::String* RenderTargetIdentifier::ToString() const
{
    const std::string text = "Type " + [this] {
        vexrt::String* name = vexrt::Enum::GetName(vexrt::ClassOf<BuiltinRenderTextureType>(), int64_t(m_Type));
        return name != nullptr ? Utf8(name) : std::to_string(int32_t(m_Type));
    }() + " NameID " + std::to_string(m_NameID) +
                             " InstanceID " + std::to_string(m_InstanceID);
    return vexrt::NewStringUTF8(text.c_str());
}

bool RenderTargetIdentifier::Equals(vexrt::Object* other) const
{
    if (other == nullptr || other->GetClass() != vexrt::ClassOf<RenderTargetIdentifier>())
        return false;
    return Equals(vexrt::UnboxAs<RenderTargetIdentifier>(other));
}

void CommandBuffer::Finalize()
{
    struct Base
    {
        CommandBuffer* self;
        ~Base() { self->vexrt::Object::Finalize(); }
    } base{this};
    Dispose(false);
}

void CommandBuffer::Dispose()
{
    Dispose(true);
    vexrt::GC::SuppressFinalize(this);
}

void CommandBuffer::Dispose(bool)
{
    icalls::CommandBuffer_ReleaseBuffer(this);
    m_Ptr = nullptr;
}

void CommandBuffer::DrawMesh(Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t submeshIndex, int32_t shaderPass, MaterialPropertyBlock* properties)
{
    if (!VexalEngine::Object::op_Implicit(mesh))
        vexrt::RaiseArgumentNull("mesh");
    const int32_t count = mesh->get_subMeshCount();
    if (submeshIndex < 0 || submeshIndex >= count)
    {
        // Without submeshes no index is in range: nothing can be drawn.
        if (count == 0)
        {
            Debug::LogWarning(vexrt::NewStringUTF8("CommandBuffer.DrawMesh: the mesh has no submeshes, nothing is drawn"));
            return;
        }
        submeshIndex = std::clamp(submeshIndex, 0, count - 1);
        Debug::LogWarning(vexrt::NewStringUTF8(("CommandBuffer.DrawMesh: submesh index out of range, submesh " + std::to_string(submeshIndex) + " is drawn").c_str()));
    }
    if (!VexalEngine::Object::op_Implicit(material))
        vexrt::RaiseArgumentNull("material");
    icalls::CommandBuffer_Internal_DrawMesh_Injected(this, ToScripting(mesh), reinterpret_cast<const Matrix4x4f*>(&matrix), ToScripting(material), submeshIndex,
                                                     shaderPass, ToScripting(properties));
}

void CommandBuffer::SetRenderTarget(RenderTargetIdentifierArray* colors, RenderTargetIdentifier depth)
{
    if (colors == nullptr)
        vexrt::RaiseNullReference();
    const int32_t count = int32_t(colors->Length());
    if (count < 1)
        RaiseArgument("Invalid number of color render targets: " + std::to_string(count) + ", at least one is needed");
    const int32_t supported = SystemInfo::get_supportedRenderTargetCount();
    if (count > supported)
        RaiseArgument("Too many color render targets: " + std::to_string(count) + ", the device supports " + std::to_string(supported));
    icalls::CommandBuffer_SetRenderTargetMulti_Internal_Injected(this, reinterpret_cast<ScriptingArrayPtr>(colors), depth.Native(), nullptr, nullptr, 0, 0);
}
} // namespace VexalEngine::Rendering
