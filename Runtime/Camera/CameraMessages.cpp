#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

void SendCameraEngineMessage(Camera& camera, CameraMessage message)
{
    static const EngineMessage* const kMessages[] = {&kPreCull, &kPreRender, &kPostRender};
    if (GameObject* go = camera.GetGameObjectPtr())
    {
        MessageData data;
        go->SendMessageAny(*kMessages[message], data);
    }
}

void InvokeManagedCameraHook(Camera& camera, CameraMessage message)
{
    const CoreModuleScriptingClassTable* table = PeekCoreModuleScriptingClassTable();
    if (table == nullptr)
        return;
    const ScriptingMethodPtr hooks[] = {table->camera_FireOnPreCull, table->camera_FireOnPreRender, table->camera_FireOnPostRender};
    if (!hooks[message])
        return;
    ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(&camera);
    if (wrapper == nullptr)
        return;
    ScriptingInvocation invocation(hooks[message]);
    invocation.arguments.AddObject(wrapper);
    invocation.Invoke();
}

void SendCameraMessage(Camera& camera, CameraMessage message)
{
    SendCameraEngineMessage(camera, message);
    InvokeManagedCameraHook(camera, message);
}
