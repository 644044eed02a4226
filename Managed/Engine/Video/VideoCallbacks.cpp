#include "Managed/Engine/Video/VideoCallbacks.h"

namespace VexalEngine::Video
{
VideoPlayer& VideoPlayer::Of(VideoPlayer* source)
{
    if (!source)
        vexrt::RaiseNullReference();
    return *source;
}
} // namespace VexalEngine::Video
