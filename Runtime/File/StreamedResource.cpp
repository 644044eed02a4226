#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

template <class TransferFunction>
void StreamedResource::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Source, "m_Source", kHideInEditorMask);
    transfer.Transfer(m_Offset, "m_Offset", kHideInEditorMask);
    transfer.Transfer(m_Size, "m_Size", kHideInEditorMask);
}
INSTANTIATE_TEMPLATE_TRANSFER(StreamedResource)
