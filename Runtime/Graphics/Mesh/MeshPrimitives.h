#pragma once
// The primitive shapes of the managed API, made of a built-in mesh, the default material and
// the shape's collider where the physics module has it; installed with the mesh renderer.

void InstallMeshPrimitives();
void UninstallMeshPrimitives();
