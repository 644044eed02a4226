#include "Runtime/Graphics/Texture/SphericalHarmonicsProjection.h"
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/Texture/PixelFormats.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const float kOutputScale[9] = {0.2820948f, -0.325735f, 0.325735f, -0.325735f, 0.2731371f, -0.2731371f, 0.0788479f, -0.2731371f, 0.1365685f};

float GammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

void Basis(const Vector3f& d, float* b)
{
    const float x = d.x, y = d.y, z = d.z;
    b[0] = 0.2820948f;
    b[1] = 0.4886025f * -y;
    b[2] = 0.4886025f * z;
    b[3] = 0.4886025f * -x;
    b[4] = 1.092548f * x * y;
    b[5] = 1.092548f * -y * z;
    b[6] = 0.946175f * (z * z - 1.0f / 3.0f);
    b[7] = 1.092548f * -x * z;
    b[8] = 0.54627424f * (x * x - y * y);
}
} // namespace

void AddCubemapFaceToSphericalHarmonics(float* sh, const ImageReference& face, int faceIndex, const Vector3f& axisU,
                                        const Vector3f& axisV, const Vector3f& centre, bool convertToLinear)
{
    const TextureFormat format = face.GetFormat();
    if ((format != kTexFormatARGB32 && format != kTexFormatARGBFloat) || !face.GetImageData())
        return;
    // The face is walked as N by N texels: any other shape would read past its rows.
    if (face.GetWidth() != face.GetHeight())
    {
        ErrorString(Format("Spherical harmonics need a square cubemap face, got %d x %d.", face.GetWidth(), face.GetHeight()).c_str());
        return;
    }
    const int n = face.GetWidth();
    float local[27] = {};
    float weightSum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const uint8_t* row = face.GetRowPtr(i);
        const float v = float(2 * i + 1) / float(n) - 1.0f;
        for (int j = 0; j < n; ++j)
        {
            const float u = float(2 * j + 1) / float(n) - 1.0f;
            const float t = 1.0f + u * u + v * v;
            const float w = 4.0f / (t * std::sqrt(t));
            const Vector3f direction = Normalize(centre + axisU * u + axisV * v);
            float rgb[3];
            if (format == kTexFormatARGB32)
                for (int c = 0; c < 3; ++c)
                    rgb[c] = float(row[j * 4 + 1 + c]) / 255.0f;
            else
                std::memcpy(rgb, row + j * 16 + 4, 12);
            if (convertToLinear)
                for (float& c : rgb)
                    c = GammaToLinear(c);
            float b[9];
            Basis(direction, b);
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 9; ++k)
                    local[c * 9 + k] += rgb[c] * w * b[k];
            weightSum += w;
        }
    }
    if (weightSum <= 0.0f)
        return;
    const float norm = 4.0f * 3.14159265358979f / weightSum / 6.0f;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k)
            sh[c * 9 + k] += local[c * 9 + k] * kOutputScale[k] * norm;
}
