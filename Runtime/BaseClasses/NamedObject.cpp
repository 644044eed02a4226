#include "Runtime/BaseClasses/NamedObject.h"
#include <cstring>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"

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

template <class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Name);
}
IMPLEMENT_OBJECT_SERIALIZE(NamedObject)
