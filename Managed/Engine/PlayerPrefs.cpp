#include "Managed/Engine/PlayerPrefs.h"

namespace VexalEngine
{
void PlayerPrefs::SetString(vexrt::String* key, vexrt::String* value)
{
    if (TrySetSetString(key, value))
        return;
    auto* exception = vexrt::New<PlayerPrefsException>();
    exception->Ctor(vexrt::NewStringUTF8("Could not store preference value"));
    vexrt::Raise(exception);
}
} // namespace VexalEngine
