#include "Runtime/Graphics/Texture/PixelFormatLayout.h"

namespace
{
struct Row
{
    int32_t format;
    PixelFormatLayout layout;
};

constexpr PixelFormatLayout kDefaultLayout{0x00010009, 0, 0, 0xff, 0, 0, 0};

constexpr Row kRows[] = {
    {2, {0x02108011, 0x00443004, 0, 0xf000, 0x0f00, 0x00f0, 0x000f}},
    {3, {0x04200019, 0x20800008, 0, 0, 0xff, 0xff00, 0xff0000}},
    {4, {0x04210021, 0x20806008, 0, 0xff000000, 0xff, 0xff00, 0xff0000}},
    {5, {0x04210021, 0x31040008, 0, 0xff, 0xff00, 0xff0000, 0xff000000}},
    {6, {0x00842082, 0x06208001, 0, 1, 2, 4, 8}},
    {7, {0x03140011, 0x00558005, 0, 0, 0xf800, 0x07e0, 0x001f}},
    {8, {0x04200019, 0x00880008, 0, 0, 0xff0000, 0xff00, 0xff}},
    {9, {0x00400011, 0, 0, 0, 0xffff, 0, 0}},
    {13, {0x02108011, 0x08860004, 0, 0x000f, 0xf000, 0x0f00, 0x00f0}},
    {14, {0x04210021, 0x00886008, 0, 0xff000000, 0xff0000, 0xff00, 0xff}},
    {15, {0x00040014, 0, 0, 0, 1, 0, 0}},
    {16, {0x00840024, 0x00100000, 0, 0, 1, 2, 0}},
    {17, {0x00842044, 0x04100c01, 0, 8, 1, 2, 4}},
    {18, {0x00040022, 0, 0, 0, 1, 0, 0}},
    {19, {0x00840042, 0x00100000, 0, 0, 1, 2, 0}},
    {20, {0x00842082, 0x04100c01, 0, 8, 1, 2, 4}},
    {21, {0x00000010, 0, 0, 0, 0, 0, 0}},
    {22, {0x04a40020, 0x24900009, 0, 0, 0x1ff, 0x3fe00, 0x7fc0000}},
    {23, {0x00840062, 0x04100001, 0, 0, 1, 2, 4}},
    {62, {0x04200011, 0x00800000, 0, 0, 0xff, 0xff00, 0}},
    {63, {0x00200009, 0, 0, 0, 0xff, 0, 0}},
    {1000, {0x04210021, 0x110c0008, 0, 0xff, 0xff000000, 0xff0000, 0xff00}},
    {1002, {0x02942011, 0x00553c05, 0, 0x8000, 0x7c00, 0x03e0, 0x001f}},
};
} // namespace

const PixelFormatLayout& GetPixelFormatLayout(TextureFormat format)
{
    for (const Row& row : kRows)
        if (row.format == int32_t(format))
            return row.layout;
    return kDefaultLayout;
}
