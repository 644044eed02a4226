// The exception managed and native engine code raise for engine-level errors.
#pragma once
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine
{
#define VX_MEMBERS_VexalException(F, S, M, X) \
    M(".ctor", static_cast<void (VexalException::*)()>(&VexalException::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (VexalException::*)(vexrt::String*)>(&VexalException::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName)
class VexalException : public vexrt::Exception
{
    VX_CLASS(VexalException, vexrt::Exception, "VexalEngine", "VexalException", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)
    static constexpr int32_t kResult = -2147467261; // E_POINTER
    void Ctor() { Ctor(vexrt::NewStringUTF8("A Vexal exception has occurred.")); }
    void Ctor(vexrt::String* message)
    {
        _message = message;
        set_HResult(kResult);
    }
    static VexalException* Create(vexrt::String* message)
    {
        auto* e = vexrt::New<VexalException>();
        e->Ctor(message);
        return e;
    }
};
} // namespace VexalEngine
