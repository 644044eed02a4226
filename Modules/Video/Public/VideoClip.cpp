#include "Modules/Video/Public/VideoClip.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

VX_IMPLEMENT_OBJECT(VideoClip, VideoClip, kTypeFlagsNone);

template <class TransferFunction>
void VideoClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    else
    {
        TRANSFER_WITH_FLAGS(m_OriginalPath, kHideInEditorMask);
        transfer.Align();
        TRANSFER_WITH_FLAGS(m_ProxyWidth, kHideInEditorMask);
        TRANSFER_WITH_FLAGS(m_ProxyHeight, kHideInEditorMask);
        TRANSFER_WITH_FLAGS(Width, kHideInEditorMask);
        TRANSFER_WITH_FLAGS(Height, kHideInEditorMask);
        TRANSFER_WITH_FLAGS(m_PixelAspecRatioNum, kHideInEditorMask);
        TRANSFER_WITH_FLAGS(m_PixelAspecRatioDen, kHideInEditorMask);
        TRANSFER_WITH_FLAGS(m_FrameRate, kHideInEditorMask);
        TRANSFER_WITH_FLAGS(m_FrameCount, kHideInEditorMask);
        TRANSFER_WITH_FLAGS(m_Format, kHideInEditorMask);
        TRANSFER_WITH_FLAGS(m_AudioChannelCount, kHideInEditorMask);
        transfer.Align();
        TRANSFER_WITH_FLAGS(m_AudioSampleRate, kHideInEditorMask);
        transfer.Align();
        TRANSFER_WITH_FLAGS(m_AudioLanguage, kHideInEditorMask);
        transfer.Align();
        TRANSFER(m_ExternalResources);
        TRANSFER(m_HasSplitAlpha);
    }
}
IMPLEMENT_OBJECT_SERIALIZE(VideoClip)
