#pragma once
// Traces the opaque pixels of a sprite into a few closed outlines (outer boundaries
// counter-clockwise, holes clockwise, y up) that enclose every opaque pixel with a margin,
// with far fewer corners than the pixel staircase. Coordinates are pixel corners.
#include <cstdint>
#include <vector>
#include <cstddef>

// One bit per pixel corner; points outside read 0 and ignore writes.
class OutlineGrid
{
public:
    void Resize(int32_t width, int32_t height);
    bool Get(int32_t x, int32_t y) const;
    void Set(int32_t x, int32_t y);
    void Toggle(int32_t x, int32_t y);
    void Clear(int32_t x, int32_t y);
    // The first set point in index order (lowest y, then lowest x).
    bool FindFirst(int32_t& x, int32_t& y) const;
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }

private:
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_Width && y < m_Height; }
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    std::vector<uint32_t> m_Bits;
};

struct SpriteOutlinePoint
{
    float x, y;
    float nx, ny;
    int32_t sign = 0;
    float accumulatedCost = 0.0f;
    float removalCost = 0.0f; // -1: may not be removed
    float pushDistance = 0.0f;
};

struct SpriteOutline
{
    std::vector<SpriteOutlinePoint> points;
    int32_t blockWidth = 0;
    int32_t blockHeight = 0;
    int32_t kind = '+'; // '+' outer boundary, '-' hole
    float area = 0.0f;
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    std::vector<SpriteOutlinePoint> savedPoints;
    std::vector<int32_t> pendingIndices;
};

struct OutlineCorner
{
    int32_t x, y;
    bool operator==(const OutlineCorner&) const = default;
};

class SpriteOutlineGenerator
{
public:
    // Pixels are 4 bytes each, alpha in the fourth.
    void Generate(const uint8_t* pixels, int32_t width, int32_t height, uint32_t alphaTolerance, bool holeDetection, int32_t extrusion,
                  int32_t simplificationMode, float tolerance, float normalOffset);
    size_t GetOutlineCount() const { return m_Outlines.size(); }
    // A copy without repeated corners and corners on the line between their neighbours.
    SpriteOutline GetOutline(size_t index) const;

    // The steps of Generate, open to tests.
    void BuildGrids(const uint8_t* pixels, int32_t width, int32_t height, uint32_t alphaTolerance, int32_t extrusion);
    // Traces and consumes the next contour; false when no set point is left.
    bool TraceContour(std::vector<OutlineCorner>& contour, float& signedArea, bool& outer);
    static void BuildOutline(const std::vector<OutlineCorner>& contour, SpriteOutline& out, float normalOffset);
    static void Simplify(SpriteOutline& outline, float tolerance);
    static void ClipToBounds(SpriteOutline& outline);
    // Drops corners within 1e-4 of the segment joining their neighbours.
    static void RemoveStraightCorners(std::vector<SpriteOutlinePoint>& points);

private:
    std::vector<SpriteOutline> m_Outlines;
    OutlineGrid m_Reference;
    OutlineGrid m_Working;
};
