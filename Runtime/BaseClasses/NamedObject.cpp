#include "Runtime/BaseClasses/NamedObject.h"
#include <cstring>

VX_IMPLEMENT_OBJECT(EditorExtension, EditorExtension, kTypeAbstract);
VX_IMPLEMENT_OBJECT(NamedObject, NamedObject, kTypeAbstract);

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (std::strcmp(name, m_Name.c_str()) == 0)
        return;
    m_Name.assign(name, GetMemoryLabel());
}
