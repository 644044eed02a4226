#include "Classes/UI/OrientationSupport.h"
#include <cmath>
#include "Classes/ShellAssert.h"

using namespace host::app;

AffineTransform TransformForOrientation(int orientation)
{
    switch (orientation)
    {
        case 2: return AffineTransform::Rotation(3.141592653589793);
        case 3: return AffineTransform::Rotation(1.5707963267948966);
        case 4: return AffineTransform::Rotation(-1.5707963267948966);
        default: return AffineTransform::Identity();
    }
}

AffineTransform TransformBetweenOrientations(int from, int to)
{
    return Concat(Invert(TransformForOrientation(from)), TransformForOrientation(to));
}

int ToInterfaceOrientation(int value)
{
    return value > 4 ? 1 : value;
}

int ToContentOrientation(int value)
{
    return value > 4 ? 1 : value;
}

int ComputeViewControllerOrientation(ViewController* controller)
{
    View* view = controller ? controller->GetView() : nullptr;
    Window* window = view ? view->GetWindow() : nullptr;
    const Screen& screen = window ? window->GetScreen() : GetMainScreen();
    const Point p = screen.ConvertOriginToFixedSpace();
    const double eps = 1.1920928955078125e-7;
    const bool x0 = std::fabs(p.x) < eps, y0 = std::fabs(p.y) < eps;
    if (x0 && y0)
        return 1;
    if (x0)
        return 4;
    if (y0)
        return 3;
    return 2;
}

int ViewControllerOrientation(ViewController* controller)
{
    const int o = ComputeViewControllerOrientation(controller);
    return o > 4 ? 1 : o;
}

int OrientationAfterTransform(int orientation, const AffineTransform& transform)
{
    const double angle = std::atan2((float)transform.b, (float)transform.a);
    const int rotDeg = (int)std::lround(angle * 57.29577951308232);
    if (rotDeg == 0)
        return orientation;
    if (rotDeg != 90 && rotDeg != -90 && rotDeg != 180 && rotDeg != -180)
    {
        ShellAssertionFailure("OrientationSupport", 101, "rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
        return orientation;
    }
    if (orientation < 1 || orientation > 4)
    {
        ShellPrint("rotation unhandled: %d\n", rotDeg);
        return orientation;
    }
    static const int kHalf[5] = {0, 2, 1, 4, 3};
    static const int kPlus90[5] = {0, 3, 4, 2, 1};
    static const int kMinus90[5] = {0, 4, 3, 1, 2};
    if (rotDeg == 90)
        return kPlus90[orientation];
    if (rotDeg == -90)
        return kMinus90[orientation];
    return kHalf[orientation];
}

void OrientView(ViewController* controller, View* view, int orientation)
{
    const AffineTransform m = TransformBetweenOrientations(ViewControllerOrientation(controller), orientation);
    const Size size = view->GetBounds().size;
    const AffineTransform n = Concat(Invert(view->GetTransform()), m);
    view->SetTransform(m);
    view->SetBounds({{0, 0}, {std::fabs(size.width * n.a + size.height * n.c), std::fabs(size.width * n.b + size.height * n.d)}});
}
