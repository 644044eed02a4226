#include "Managed/Engine/Rect.h"
#include "Host/ManagedRuntime/CoreLib/Format.h"
#include "Managed/Engine/BoxedValues.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace VexalEngine
{
VX_REGISTER_AT_START(RectBoxing)
{
    RegisterBoxedValue<Rect>();
}

Rect Rect::OrderMinMax(Rect rect)
{
    if (rect.x > rect.x + rect.width)
    {
        float oldX = rect.x;
        rect.x = oldX + rect.width;
        rect.width = oldX - rect.x;
    }
    if (rect.y > rect.y + rect.height)
    {
        float oldY = rect.y;
        rect.y = oldY + rect.height;
        rect.height = oldY - rect.y;
    }
    return rect;
}

// Exact type test: a boxed Vector4 with the same numbers is not a rectangle.
bool Rect::Equals(vexrt::Object* other) const
{
    if (!other || other->GetClass() != vexrt::ClassOf<Rect>())
        return false;
    return Equals(vexrt::UnboxAs<Rect>(other));
}

vexrt::String* Rect::ToString() const
{
    return vexrt::String::Format(vexrt::NewStringUTF8("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})"), x, y, width, height);
}

vexrt::String* RectOffset::ToString()
{
    return vexrt::String::Format(vexrt::NewStringUTF8("RectOffset (l:{0} r:{1} t:{2} b:{3})"), get_left(), get_right(), get_top(), get_bottom());
}
} // namespace VexalEngine
