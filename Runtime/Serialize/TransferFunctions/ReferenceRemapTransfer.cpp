#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"

ReferenceRemapTransfer::ReferenceRemapTransfer(uint32_t flags, bool writeBack) : TransferBase(flags), m_WriteBack(writeBack), m_MetaFlags(kMemSerialization)
{
    m_MetaFlags.reserve(4);
    m_MetaFlags.push_back(0);
}
