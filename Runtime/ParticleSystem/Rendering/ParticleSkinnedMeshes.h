#pragma once
// Skinned mesh renderers as the shape module's mesh emission reads them: their mesh, bounds and
// one update's skin matrices, weights and blend shapes.
void InstallParticleSkinnedMeshes();
void UninstallParticleSkinnedMeshes();
