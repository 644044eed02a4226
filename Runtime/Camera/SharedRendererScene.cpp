#include "Runtime/Camera/SharedRendererScene.h"

SharedRendererScene::SharedRendererScene(MemLabelId label) : ThreadSharedObject<SharedRendererScene>(label) {}

SharedRendererScene::~SharedRendererScene() = default;
