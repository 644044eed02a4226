#include "Host/ManagedRuntime/CoreLib/Math.h"

namespace vexrt
{

double Math::Log(double x, double newBase)
{
    if (newBase != newBase || x != x)
        return NAN;
    if (newBase == 1 || (x != 1 && (newBase == 0 || std::isinf(newBase))))
        return NAN;
    return std::log(x) / std::log(newBase);
}

double Math::Round(double x, MidpointRounding mode)
{
    if (mode == MidpointRounding::AwayFromZero)
        return std::round(x);
    return std::nearbyint(x); // the default rounding mode is half to even
}

double Math::Round(double x, int32_t digits, MidpointRounding mode)
{
    if (digits < 0 || digits > 15)
        Raise(CreateArgumentException(ClassOf<ArgumentOutOfRangeException>(), "Rounding digits must be between 0 and 15, inclusive.", "digits"));
    if (int32_t(mode) < 0 || int32_t(mode) > 1)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "The value is not a valid MidpointRounding value.", "mode"));
    if (std::fabs(x) >= 1e16)
        return x;
    double power = std::pow(10.0, digits);
    double scaled = x * power;
    if (std::isinf(scaled))
        return x;
    return Round(scaled, mode) / power;
}

int32_t Math::DivRem(int32_t a, int32_t b, int32_t& remainder)
{
    if (b == 0)
        Raise<DivideByZeroException>("Attempted to divide by zero.");
    if (b == -1)
    {
        remainder = 0;
        if (a == INT32_MIN)
            Raise<OverflowException>("Arithmetic operation resulted in an overflow.");
        return -a;
    }
    remainder = a % b;
    return a / b;
}

int64_t Math::DivRem(int64_t a, int64_t b, int64_t& remainder)
{
    if (b == 0)
        Raise<DivideByZeroException>("Attempted to divide by zero.");
    if (b == -1)
    {
        remainder = 0;
        if (a == INT64_MIN)
            Raise<OverflowException>("Arithmetic operation resulted in an overflow.");
        return -a;
    }
    remainder = a % b;
    return a / b;
}

void Math::RaiseAbsOverflow()
{
    Raise<OverflowException>("Negating the minimum value of a twos complement number is invalid.");
}

void Math::RaiseClampOrder()
{
    Raise<ArgumentException>("'min' cannot be greater than max.");
}

void Math::RaiseSignOfNaN()
{
    Raise<ArithmeticException>("Function does not accept floating point Not-a-Number values.");
}

} // namespace vexrt
