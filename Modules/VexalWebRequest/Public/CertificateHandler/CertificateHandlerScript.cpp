#include "Modules/VexalWebRequest/Public/CertificateHandler/CertificateHandlerScript.h"
#include "Modules/VexalWebRequest/Public/HandlerReferences.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"

void CertificateHandler::Release() { ReleaseHandlerReference(this, m_RefCount); }

void CertificateHandlerBindings::Release(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseArgumentNullExceptionForBinding("_vexal_self");
    RequireNativeHandle<CertificateHandler>(self)->Release();
}
