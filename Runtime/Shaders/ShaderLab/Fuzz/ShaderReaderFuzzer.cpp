// Feeds arbitrary bytes to the shader reader as the stored form of one Shader, looks up every
// entry of the program data it kept, then parses what was read into the runtime form.
#include <cstdint>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Tests/Fixtures/FuzzStartup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        StartObjectFuzzTargetOnce();
        InitializeFastPropertyNames();
        ShaderKeywordRegistry::Initialize();
        ShaderTagRegistry::Initialize();
        return true;
    }();
    (void)started;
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
    return int(sum & 0);
}
