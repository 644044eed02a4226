#include "Runtime/Misc/CursorState.h"
#include "Runtime/BaseClasses/Object.h"

namespace
{
CursorState* s_Cursor = nullptr;
}

CursorState* GetCursorStatePtr() { return s_Cursor; }

void SetDefaultCursor(Object* texture, const Vector2f& hotspot)
{
    // Static storage: the state lives to process exit, outside the labelled allocators
    // that the runtime's clean-up closes.
    static CursorState s_Storage;
    s_Cursor = &s_Storage;
    if (texture == nullptr)
        return;
    s_Cursor->current.textureID = texture->GetInstanceID();
    s_Cursor->current.hotspot = hotspot;
    s_Cursor->current.mode = 0;
    s_Cursor->defaultCursor = s_Cursor->current;
    s_Cursor->needsUpdate = true;
}
