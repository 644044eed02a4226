#include "Managed/Engine/Application.h"
#include <mutex>

namespace VexalEngine
{
bool Application::get_isMobilePlatform()
{
    switch (get_platform())
    {
        case 18:
        case 19:
        case 20:
            return icalls::SystemInfo_GetDeviceType() == 1; // handheld
        case 8:
        case 11:
            return true;
        default:
            return false;
    }
}

void Application::CallLowMemory()
{
    if (LowMemoryCallback* handlers = lowMemoryHandlers)
        handlers->Invoke();
}

void Application::CallLogCallback(vexrt::String* logString, vexrt::String* stackTrace, LogType type, bool invokedOnMainThread)
{
    if (invokedOnMainThread)
        if (LogCallback* handlers = logHandlersMainThread)
            handlers->Invoke(logString, stackTrace, type);
    if (LogCallback* handlers = logHandlersAnyThread)
        handlers->Invoke(logString, stackTrace, type);
}

bool Application::Internal_ApplicationWantsToQuit()
{
    WantsToQuitCallback* handlers = wantsToQuitHandlers;
    if (!handlers)
        return true;
    for (int32_t i = 0, n = handlers->InvocationCount(); i < n; ++i)
    {
        // The field's C++ type already fixes every entry's signature, so no cast can fail.
        vexrt::Delegate* entry = handlers->InvocationAt(i);
        try
        {
            if (!static_cast<WantsToQuitCallback*>(entry)->Invoke())
                return false;
        }
        catch (const vexrt::ManagedException& e)
        {
            // A failing handler does not veto quitting.
            Debug::LogException(e.Get());
        }
    }
    return true;
}

void Application::Internal_ApplicationQuit()
{
    if (QuittingCallback* handlers = quittingHandlers)
        handlers->Invoke();
}

void Application::InvokeOnBeforeRender() { BeforeRenderHelper::Invoke(); }

void Application::InvokeFocusChanged(bool focus)
{
    if (FocusChangedCallback* handlers = focusChangedHandlers)
        handlers->Invoke(focus);
}

vexrt::List<OrderBlock>* BeforeRenderHelper::Blocks()
{
    static std::once_flag once;
    std::call_once(once, [] { s_OrderBlocks = vexrt::List<OrderBlock>::Create(); });
    return s_OrderBlocks;
}

void BeforeRenderHelper::Invoke()
{
    vexrt::List<OrderBlock>* blocks = Blocks();
    vexrt::MonitorScope lock(blocks);
    // The count is read again each step: a block added by a callback runs in this walk.
    for (int32_t i = 0; i < blocks->get_Count(); ++i)
        if (vexrt::Action<>* callback = blocks->get_Item(i).callback)
            callback->Invoke();
}

void BootConfigData::Ctor(void* nativeHandle)
{
    if (!nativeHandle)
        vexrt::Raise<vexrt::ArgumentException>("A boot configuration needs a native handle.");
    m_Ptr = nativeHandle;
}

BootConfigData* BootConfigData::WrapBootConfigData(void* nativeHandle)
{
    auto* data = static_cast<BootConfigData*>(vexrt::NewObject(vexrt::ClassOf<BootConfigData>()));
    data->Ctor(nativeHandle);
    return data;
}
} // namespace VexalEngine
