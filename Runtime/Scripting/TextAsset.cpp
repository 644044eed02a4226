#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"

VX_IMPLEMENT_OBJECT(TextAsset, TextAsset, kTypeFlagsNone);

template <class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script", 0x4000001);
}
IMPLEMENT_OBJECT_SERIALIZE(TextAsset)
