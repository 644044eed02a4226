#include "Runtime/Graphics/Mesh/Mesh.h"

void Mesh::StartStreamedLoad() {}
void Mesh::CompleteStreamedLoad() {}
AsyncUploadHandle Mesh::GetAsyncUploadRequest() const { return AsyncUploadHandle(); }
