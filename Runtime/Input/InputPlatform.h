#pragma once
// What the input manager reads of the application shell and the screen: the shell's touch
// table and the screen height. Each slot answers "nothing there" until its owner installs it.
#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/Slot.h"

struct TouchRecord
{
    enum Phase : int32_t
    {
        kBegan = 0,
        kMoved = 1,
        kStationary = 2,
        kEnded = 3,
        kCancelled = 4,
    };
    enum Type : int32_t
    {
        kDirect = 0,
        kIndirect = 1,
        kPencil = 2,
    };

    Vector2f position;
    int32_t tapCount = 0;
    int32_t phase = kBegan;
    int32_t type = kDirect;
};

class ITouchTable
{
public:
    virtual ~ITouchTable() = default;
    virtual int32_t GetTouchCount() = 0;
    // Records neither ended nor cancelled, not indirect, still holding a platform touch.
    virtual int32_t GetPressedTouchCount() = 0;
    // False when the index is beyond the count.
    virtual bool GetTouch(int32_t index, TouchRecord& out) = 0;
};

extern Slot<ITouchTable> gITouchTable;
inline ITouchTable* GetITouchTable() { return gITouchTable.Get(); }

// Without a touch table: no touches.
int32_t GetTouchCount();
int32_t GetPressedTouchCount();
bool GetTouch(int32_t index, TouchRecord& out);

// Current screen height in pixels; 0 until the screen owner installs its query.
typedef int32_t ScreenHeightQuery();
extern Slot<ScreenHeightQuery> gScreenHeightQuery;
int32_t GetScreenHeight();
