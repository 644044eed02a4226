#pragma once
// A property name id as the files store it: its name string ("<noninit>" for -1), resolved to
// an id again on reading.
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"

template <class TransferFunction>
void TransferPropertyName(TransferFunction& transfer, FastPropertyName& name, const char* field)
{
    core::string text(kMemString);
    if constexpr (!TransferFunction::IsReading())
        text = name.GetName();
    transfer.Transfer(text, field);
    if constexpr (TransferFunction::IsReading())
        if (ReadLastField(transfer))
            name = ResolveFastPropertyName(text.c_str());
}
