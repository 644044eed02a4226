#pragma once
// The one cursor state of the player: the cursor shown now and the default cursor the
// player settings name, as texture instance IDs with their hotspots. The platform's
// cursor code picks a change up through the update mark.
#include <cstdint>
#include "Runtime/Math/Vector2.h"

class Object;

struct CursorState
{
    struct Cursor
    {
        int32_t textureID = 0;
        Vector2f hotspot = Vector2f(0.0f, 0.0f);
        int32_t mode = 0; // 0: the automatic (default) cursor mode
    };
    Cursor current;
    Cursor defaultCursor;
    bool needsUpdate = false;
};

// Null until the first SetDefaultCursor creates the state.
CursorState* GetCursorStatePtr();
// A texture becomes the current and the default cursor; null changes nothing.
void SetDefaultCursor(Object* texture, const Vector2f& hotspot);
