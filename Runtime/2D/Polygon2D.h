#pragma once
// The shape container of the 2D world: an ordered list of closed paths of 2D points (the last
// point joins the first), kept by the 2D colliders and read back to build physics shapes.
// Serialized as "Polygon2D" with one field "m_Paths".
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/DynamicArray.h"

class Sprite;
class GameObject;
struct AABB;

class Polygon2D
{
public:
    typedef dynamic_array<Vector2f> Path;
    typedef dynamic_array<Path> Paths;

    // Paths and their points take the owner's label.
    explicit Polygon2D(MemLabelId label = kMemDefault);
    ~Polygon2D() = default; // the list frees every path's points, then itself, unless borrowed

    // No paths and no capacity; owned storage is freed.
    void Clear();
    // New paths are empty; the capacity grows to exactly the count when it is exceeded.
    void SetPathCount(size_t count);
    size_t GetPathCount() const { return m_Paths.size(); }
    const Path& GetPath(size_t index) const { return m_Paths[index]; }
    const Paths& GetPaths() const { return m_Paths; }
    MemLabelId GetMemoryLabel() const { return m_Label; }

    // Replaces one path; index 0 of an empty polygon makes the first path. A bad index logs
    // "Failed setting path. Index is out of bounds." and changes nothing.
    void SetPath(int32_t index, const Vector2f* points, size_t count);
    // Non-finite points become (0, 0).
    Polygon2D& SanitizePoints();
    // The sprite's physics shape, else its outline, moved by offset; no paths without a sprite service.
    void GenerateFromSprite(const Sprite& sprite, const Vector2f& offset, uint8_t alphaTolerance, bool holeDetection, float detail);
    // One path of n corners, the first straight above the centre, counter-clockwise.
    void SetRegularPolygon(int32_t n, const Vector2f& radius, const Vector2f& centre);
    // One path (-1, -1), (1, -1), (1, 1), (-1, 1); for an empty polygon.
    void SetDefaultSquare();

    DECLARE_SERIALIZE(Polygon2D)

private:
    MemLabelId m_Label;
    Paths m_Paths;
};

// The bounds of the game object's first renderer in its transform's local space; false with
// the zero box when it has no renderer or the renderer's bounds are empty.
bool GetRendererLocalBounds(GameObject& gameObject, AABB& out);
