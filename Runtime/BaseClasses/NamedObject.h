#pragma once
// The base of every asset that carries a name.
#include "Runtime/BaseClasses/ConstantString.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ObjectSerializeDeclare.h"

class NamedObject : public EditorExtension
{
    VX_DECLARE_OBJECT(NamedObject, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    NamedObject(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}

    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;

protected:
    ConstantString m_Name;
};
