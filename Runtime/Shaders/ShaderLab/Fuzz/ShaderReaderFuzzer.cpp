// Feeds arbitrary bytes to the shader reader as the stored form of one Shader, looks up every
// entry of the program data it kept, then parses what was read into the runtime form on the
// recording device, which makes programs and constant buffers as a device would.
#include <cstdint>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabProgram.h"
#include "Tests/Fixtures/FuzzStartup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
// The sub-programs the device is handed go back to the shader system when it lets them go.
void FreeSubProgram(void* sub) { VX_DELETE(static_cast<ShaderLabSubProgram*>(sub), kMemShader); }

RecordingGfxDevice& StartDevice()
{
    static RecordingGfxDevice* device = new RecordingGfxDevice; // lives to exit
    device->SetRenderer(kGfxRendererMetal);
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    gDestroyShaderSubProgram.Install(&FreeSubProgram);
    return *device;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RecordingGfxDevice& device = []() -> RecordingGfxDevice& {
        StartObjectFuzzTargetOnce();
        InitializeFastPropertyNames();
        ShaderKeywordRegistry::Initialize();
        ShaderTagRegistry::Initialize();
        return StartDevice();
    }();
    Shader* shader = CreateObjectFromCode<Shader>();
    DirectBinaryRead reader(kReadWriteFromSerializedFile);
    reader.GetCursor().Init(data, size);
    reader.Transfer(*shader, "Base");
    const uint8_t* entry = nullptr;
    uint32_t length = 0;
    uint32_t sum = 0;
    for (uint32_t i = 0; shader->GetBlobEntry(i, entry, length); ++i)
        for (uint32_t b = 0; b < length; ++b)
            sum += entry[b];
    shader->Parse();
    shader->AnalyseRuntimeShader();
    shader->CleanupBeforeDestroy();
    DeleteObjectInternal(shader);
    device.ClearLog();
    return int(sum & 0);
}
