#pragma once
// The scene classes set up as at player start-up, for the data tests that load what the tool
// wrote in a process of their own: every class with its message handlers, the transform
// hierarchy and the renderer scene.
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

inline void StartSceneClassesAsThePlayerDoes()
{
    InitializeClassesAsTheEngineDoes();
    Transform::InstallGameObjectHierarchy();
    CreateRendererScene();
}
