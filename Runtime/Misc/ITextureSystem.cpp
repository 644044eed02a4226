#include "Runtime/Misc/ITextureSystem.h"

Slot<ITextureSystem> gTextureSystem("ITextureSystem");
Slot<void()> gAsyncUploadTimeSlicedUpdate("AsyncUploadTimeSlicedUpdate");
