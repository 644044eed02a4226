#include "Managed/Packages/PostProcessing/PostProcessing.h"

namespace PostProcessing
{
using VexalEngine::Rendering::CommandBuffer;

EffectList* PostProcessBehaviour::Effects()
{
    if (!effects)
        effects = vexrt::New<EffectList>();
    return effects;
}

CommandBuffer* PostProcessBehaviour::AddBuffer(vexrt::Object* type, int32_t cameraEvent, vexrt::String* name)
{
    if (!buffers)
    {
        bufferTypes = vexrt::New<vexrt::List<vexrt::Object*>>();
        bufferEvents = vexrt::New<vexrt::List<int32_t>>();
        buffers = vexrt::New<CommandBufferList>();
    }
    CommandBuffer* buffer = CommandBuffer::Make();
    buffer->set_name(name);
    bufferTypes->Add(type);
    bufferEvents->Add(cameraEvent);
    buffers->Add(buffer);
    targetCamera->AddCommandBuffer(cameraEvent, buffer);
    return buffer;
}

CommandBuffer* PostProcessBehaviour::GetBuffer(vexrt::Object* type, int32_t cameraEvent, vexrt::String* name)
{
    const int32_t at = bufferTypes ? bufferTypes->IndexOf(type) : -1;
    if (at >= 0 && bufferEvents->get_Item(at) == cameraEvent)
        return buffers->get_Item(at);
    if (at >= 0)
        RemoveBuffer(type);
    return AddBuffer(type, cameraEvent, name);
}

void PostProcessBehaviour::RemoveBuffer(vexrt::Object* type)
{
    const int32_t at = bufferTypes ? bufferTypes->IndexOf(type) : -1;
    if (at < 0)
        return;
    vexrt::Ref<CommandBuffer> buffer = buffers->get_Item(at);
    targetCamera->RemoveCommandBuffer(bufferEvents->get_Item(at), buffer);
    bufferTypes->RemoveAt(at);
    bufferEvents->RemoveAt(at);
    buffers->RemoveAt(at);
    buffer->Dispose();
}
} // namespace PostProcessing
