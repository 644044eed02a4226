#include "Managed/Engine/Rect.h"
#include "Host/ManagedRuntime/CoreLib/Format.h"

namespace VexalEngine
{
vexrt::String* RectOffset::ToString()
{
    return vexrt::String::Format(vexrt::NewStringUTF8("RectOffset (l:{0} r:{1} t:{2} b:{3})"), get_left(), get_right(), get_top(), get_bottom());
}
} // namespace VexalEngine
