#pragma once
// Reads an object from the stored form of an older layout: a small struct that transfers
// only the fields that layout had, written with its own type tree.
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"

template <class Form>
void ReadOldForm(Object& object, Form& form)
{
    TypeTree tree;
    TypeTreeBuildTransfer builder(tree, 0, &form, sizeof(form));
    builder.Transfer(form, "Base");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    DirectBinaryWrite writer;
    writer.GetCursor().InitWrite(bytes);
    writer.Transfer(form, "Base");
    writer.GetCursor().CompleteWriting();
    ReadObjectConverting(object, tree, bytes);
}
