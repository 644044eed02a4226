#include "Runtime/Input/InputPlatform.h"

namespace
{
ITouchTable* s_TouchTable = nullptr;
ScreenHeightQuery* s_ScreenHeight = nullptr;
}

ITouchTable* GetITouchTable() { return s_TouchTable; }
void SetITouchTable(ITouchTable* table) { s_TouchTable = table; }

int32_t GetTouchCount() { return s_TouchTable ? s_TouchTable->GetTouchCount() : 0; }
int32_t GetPressedTouchCount() { return s_TouchTable ? s_TouchTable->GetPressedTouchCount() : 0; }
bool GetTouch(int32_t index, TouchRecord& out) { return s_TouchTable ? s_TouchTable->GetTouch(index, out) : false; }

void SetScreenHeightQuery(ScreenHeightQuery* query) { s_ScreenHeight = query; }
int32_t GetScreenHeight() { return s_ScreenHeight ? s_ScreenHeight() : 0; }
