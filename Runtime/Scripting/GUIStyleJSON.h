#pragma once
// The JSON form of an immediate-mode GUI style and its eight states, over the stored part of
// the GUI module's native style.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/GUIStyleData.h"
#include "Runtime/Serialize/TransferFunctions/JSONRead.h"
#include "Runtime/Serialize/TransferFunctions/JSONWrite.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"

namespace guistylejson
{
inline bool BeginNamed(JSONWrite& writer, const char* name, const char*) { return writer.BeginMember(name, 0); }
inline bool BeginNamed(JSONRead& reader, const char* name, const char* typeName) { return reader.BeginMember(name, typeName, 0); }

// True for JSON true, a "true" text in any letter case, or a number other than zero.
bool IsTrueNode(const JSONValue* node);

inline void TransferBool(JSONWrite& writer, bool& value, const char* name)
{
    if (!writer.BeginMember(name, 0))
        return;
    writer.WriteBool(value);
    writer.EndMember();
}
inline void TransferBool(JSONRead& reader, bool& value, const char* name)
{
    if (!reader.BeginMember(name, "bool", 0))
        return;
    value = IsTrueNode(reader.GetCurrentNode());
    reader.EndMember();
}

// The raw instance ID under "instanceID", whatever the writer's flags; a present member
// without it, or one that is not an object, reads as 0.
template <class Transfer>
void TransferReference(Transfer& transfer, int32_t& instanceID, const char* name, const char* typeName)
{
    if (!BeginNamed(transfer, name, typeName))
        return;
    int32_t value = instanceID;
    transfer.Transfer(value, "instanceID");
    if constexpr (Transfer::IsReading())
        if (!transfer.m_FieldFound)
            value = 0;
    instanceID = value;
    transfer.EndMember();
}

template <class Transfer, class Target>
void TransferReference(Transfer& transfer, PPtr<Target>& reference, const char* name, const char* typeName)
{
    int32_t instanceID = reference.GetInstanceID();
    TransferReference(transfer, instanceID, name, typeName);
    reference.SetInstanceID(instanceID);
}

template <class Transfer>
void TransferOffset(Transfer& transfer, RectOffsetData& offset, const char* name)
{
    if (!BeginNamed(transfer, name, "RectOffset"))
        return;
    transfer.Transfer(offset.left, "m_Left");
    transfer.Transfer(offset.right, "m_Right");
    transfer.Transfer(offset.top, "m_Top");
    transfer.Transfer(offset.bottom, "m_Bottom");
    transfer.EndMember();
}

template <class Transfer>
void TransferState(Transfer& transfer, GUIStyleStateData& state, const char* name)
{
    if (!BeginNamed(transfer, name, "GUIStyleState"))
        return;
    TransferReference(transfer, state.m_Background, "m_Background", "PPtr<Texture2D>");
    transfer.Transfer(state.m_TextColor, "m_TextColor");
    transfer.EndMember();
}

// The style's members at the current node; members missing from the JSON keep their values.
template <class Transfer>
void TransferGUIStyleMembers(Transfer& transfer, GUIStyleData& style)
{
    transfer.Transfer(style.m_Name, "m_Name");
    for (int32_t i = 0; i < GUIStyleData::kStateCount; ++i)
        TransferState(transfer, style.m_States[i], GUIStyleData::kStateNames[i]);
    TransferOffset(transfer, style.m_Border, "m_Border");
    TransferOffset(transfer, style.m_Margin, "m_Margin");
    TransferOffset(transfer, style.m_Padding, "m_Padding");
    TransferOffset(transfer, style.m_Overflow, "m_Overflow");
    TransferReference(transfer, style.m_Font, "m_Font", "PPtr<Font>");
    transfer.Transfer(style.m_FontSize, "m_FontSize");
    transfer.Transfer(style.m_FontStyle, "m_FontStyle");
    transfer.Transfer(style.m_Alignment, "m_Alignment");
    TransferBool(transfer, style.m_WordWrap, "m_WordWrap");
    TransferBool(transfer, style.m_RichText, "m_RichText");
    transfer.Transfer(style.m_TextClipping, "m_TextClipping");
    transfer.Transfer(style.m_ImagePosition, "m_ImagePosition");
    transfer.Transfer(style.m_ContentOffset, "m_ContentOffset");
    transfer.Transfer(style.m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(style.m_FixedHeight, "m_FixedHeight");
    TransferBool(transfer, style.m_StretchWidth, "m_StretchWidth");
    TransferBool(transfer, style.m_StretchHeight, "m_StretchHeight");
}

// One member `name` holding the style; false when the member is absent (reading).
template <class Transfer>
bool TransferGUIStyle(Transfer& transfer, GUIStyleData& style, const char* name, uint32_t metaFlags)
{
    bool begun;
    if constexpr (Transfer::IsReading())
        begun = transfer.BeginMember(name, "GUIStyle", metaFlags);
    else
        begun = transfer.BeginMember(name, metaFlags);
    if (!begun)
        return false;
    TransferGUIStyleMembers(transfer, style);
    transfer.EndMember();
    return true;
}
} // namespace guistylejson
