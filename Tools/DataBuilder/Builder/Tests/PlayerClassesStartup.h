#pragma once
// The classes set up as at player start-up, for the data tests that load what the tool wrote
// in a process of their own: managers, every class and its message handlers, and (for scenes)
// the transform hierarchy and the renderer scene.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Transform/Transform.h"

inline void StartClassesAsThePlayerDoes()
{
    GetManagerContext().InitializeClasses();
    GetMessageHandlerTable().Initialize(Object::GetTypeStatic());
    InitializeAllClasses();
    PostInitializeAllClasses();
    GetMessageHandlerTable().Build();
}

inline void StartSceneClassesAsThePlayerDoes()
{
    StartClassesAsThePlayerDoes();
    Transform::InstallGameObjectHierarchy();
    CreateRendererScene();
}
