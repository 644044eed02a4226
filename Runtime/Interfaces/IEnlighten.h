#pragma once
// What the engine asks of the realtime global-illumination module, reached through
// GetIEnlighten(); absent until the module installs itself.
#include "Runtime/Math/Vector4.h"

class Renderer;

class IEnlighten
{
public:
    virtual ~IEnlighten() = default;
    // An animated emission colour of a renderer with a realtime lightmap.
    virtual void UpdateRendererEmission(Renderer& renderer, const Vector4f& emission) = 0;
};
