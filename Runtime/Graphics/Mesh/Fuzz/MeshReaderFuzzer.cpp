// Feeds arbitrary bytes to the mesh reader as the stored form of one mesh, then runs what
// loading runs after it: the CPU reads of bounds, normals and triangles.
#include <cstdint>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Fixtures/FuzzStartup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectFuzzTargetOnce();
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
