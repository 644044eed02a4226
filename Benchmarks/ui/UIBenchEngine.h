// The engine started once for the UI benchmarks: the object model, the natives of game objects,
// components, behaviours and rect transforms, and a scripting manager over the core module.
#pragma once

namespace uibench
{
void StartEngineOnce();
// The canvas module's classes and the natives of canvases, renderers, meshes and materials.
void StartCanvasModuleOnce();
} // namespace uibench
