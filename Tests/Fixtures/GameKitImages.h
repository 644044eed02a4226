#pragma once
// A photo or image as the scriptable social-gaming kit hands it over: a PNG of a gradient whose
// red channel rises across each row, so a test can read back what arrived in a texture.
#include <memory>
#include "Host/GameKit/GameKit.h"
#include "Runtime/Graphics/ImageDecoding/Tests/EncodeImages.h"

namespace gamekittests
{
// Points past the pixel count are truncated by the service.
inline host::gamekit::Image PngImage(int width, int height, double extraPoints = 0)
{
    auto image = std::make_shared<host::gamekit::UIImage>();
    image->widthPoints = width + extraPoints;
    image->heightPoints = height;
    encode_images::PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.pixels = encode_images::Gradient(width, height);
    image->png = encode_images::WritePng(layout);
    return image;
}
} // namespace gamekittests
