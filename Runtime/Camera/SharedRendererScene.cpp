#include "Runtime/Camera/SharedRendererScene.h"

SharedRendererScene::SharedRendererScene(MemLabelId label)
    : ThreadSharedObject<SharedRendererScene>(label), renderNodeQueue(label), commandBufferNodeQueue(label)
{
}

// Jobs still reading the nodes finish before the queues release what the nodes hold.
SharedRendererScene::~SharedRendererScene()
{
    nodeLightProbeLists.Sync();
    renderNodeQueue.WaitForJobs();
    commandBufferNodeQueue.WaitForJobs();
}
