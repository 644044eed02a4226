#pragma once
// The reflections of a deferred render: every reflection probe of the registry drawn per pixel
// into "Deferred Reflections" as a box volume (or a screen quad when it holds the camera), the
// scene's default reflection first, smaller probes blended over larger ones; then the buffer
// is added into the light buffer.
#include <cstdint>

class RenderTexture;
class ReflectionProbe;
struct RenderLoopContext;

// Null when the temporary cannot be made.
RenderTexture* RenderDeferredReflections(RenderLoopContext& context, bool hdr);
// Only when the reflections shader has a second pass.
void CompositeDeferredReflections(RenderLoopContext& context, RenderTexture* reflections, RenderTexture* lightBuffer, bool hdr);
// True when a is drawn before b: lower importance first, then the larger box.
bool CompareReflectionProbes(const ReflectionProbe* a, const ReflectionProbe* b);
