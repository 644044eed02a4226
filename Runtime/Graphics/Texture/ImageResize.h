#pragma once
// High-quality resize of a whole image into another of the same format (mode 3 blits).
#include "Runtime/Graphics/Texture/Image.h"

// Returns whether the resampler ran; formats outside its table leave the destination unchanged.
bool ResizeImage(const ImageReference& source, ImageReference& destination, bool sRGB);

// The non-negative Mitchell kernel used when half or float images shrink.
float PositiveMitchellKernel(float x);
