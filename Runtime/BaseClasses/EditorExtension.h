#pragma once
// The layer between Object and the named assets, game objects, components and managers.
#include "Runtime/BaseClasses/Object.h"

class EditorExtension : public Object
{
    VX_DECLARE_OBJECT(EditorExtension, Object)
public:
    EditorExtension(MemLabelId label, CreationMode mode) : Object(label, mode) {}
};
