#include "Runtime/Input/InputPlatform.h"

Slot<ITouchTable> gITouchTable("ITouchTable");
Slot<ScreenHeightQuery> gScreenHeightQuery("ScreenHeightQuery");

int32_t GetTouchCount()
{
    ITouchTable* table = GetITouchTable();
    return table ? table->GetTouchCount() : 0;
}
int32_t GetPressedTouchCount()
{
    ITouchTable* table = GetITouchTable();
    return table ? table->GetPressedTouchCount() : 0;
}
bool GetTouch(int32_t index, TouchRecord& out)
{
    ITouchTable* table = GetITouchTable();
    return table ? table->GetTouch(index, out) : false;
}

int32_t GetScreenHeight()
{
    ScreenHeightQuery* query = gScreenHeightQuery.Get();
    return query ? query() : 0;
}
