// Feeds arbitrary bytes to the mesh reader as the stored form of one mesh, then runs what
// loading runs after it: the CPU reads of bounds, normals and triangles.
#include <cstdint>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace
{
bool QuietConsole(int, const char*, va_list) { return true; }

void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RegisterBuild();
    RecordMainThread();
    GetMemoryManager().InitializeMainThread();
    SetConsoleOutputHook(&QuietConsole);
    InitializeObjectModel();
    AssignTypeIndices();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartOnce();
    Mesh* mesh = CreateObjectFromCode<Mesh>();
    DirectBinaryRead reader(kReadWriteFromSerializedFile);
    reader.GetCursor().Init(data, size);
    reader.Transfer(*mesh, "Base");
    mesh->RecalculateBounds();
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    mesh->GetAllTriangles(triangles);
    mesh->RecalculateNormals();
    DeleteObjectInternal(mesh);
    return 0;
}
