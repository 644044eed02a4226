// Mathematical functions of the core library (System.Math) with the platform's rounding rules
// and errors; the engine's float maths builds on these.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include "Host/ManagedRuntime/Exceptions.h"

namespace vexrt
{

#define VX_VALUES_MidpointRounding(V) V(ToEven, 0) V(AwayFromZero, 1)
VX_ENUM(MidpointRounding, int32_t, "System", "MidpointRounding", "mscorlib.dll")

struct Math
{
    static constexpr double PI = 3.14159265358979323846;
    static constexpr double E = 2.7182818284590452354;

    template <class T>
    static T Abs(T value)
    {
        if constexpr (std::is_floating_point_v<T>)
            return std::fabs(value);
        else
        {
            if constexpr (std::is_signed_v<T>)
                if (value == std::numeric_limits<T>::min())
                    RaiseAbsOverflow();
            return value < 0 ? T(-value) : value;
        }
    }
    // NaN wins, as the platform's Min and Max of floating values do.
    template <class T>
    static T Min(T a, T b)
    {
        if constexpr (std::is_floating_point_v<T>)
            if (a != a)
                return a;
        return a < b ? a : b;
    }
    template <class T>
    static T Max(T a, T b)
    {
        if constexpr (std::is_floating_point_v<T>)
            if (a != a)
                return a;
        return a > b ? a : b;
    }
    // ArgumentException when min > max.
    template <class T>
    static T Clamp(T value, T min, T max)
    {
        if (min > max)
            RaiseClampOrder();
        return value < min ? min : value > max ? max
                                               : value;
    }
    // NaN: ArithmeticException.
    template <class T>
    static int32_t Sign(T value)
    {
        if constexpr (std::is_floating_point_v<T>)
            if (value != value)
                RaiseSignOfNaN();
        return value < 0 ? -1 : value > 0 ? 1
                                          : 0;
    }

    static double Sqrt(double x) { return std::sqrt(x); }
    static double Pow(double x, double y) { return std::pow(x, y); }
    static double Exp(double x) { return std::exp(x); }
    static double Log(double x) { return std::log(x); }
    static double Log(double x, double newBase);
    static double Log10(double x) { return std::log10(x); }
    static double Sin(double x) { return std::sin(x); }
    static double Cos(double x) { return std::cos(x); }
    static double Tan(double x) { return std::tan(x); }
    static double Asin(double x) { return std::asin(x); }
    static double Acos(double x) { return std::acos(x); }
    static double Atan(double x) { return std::atan(x); }
    static double Atan2(double y, double x) { return std::atan2(y, x); }
    static double Sinh(double x) { return std::sinh(x); }
    static double Cosh(double x) { return std::cosh(x); }
    static double Tanh(double x) { return std::tanh(x); }
    static double Floor(double x) { return std::floor(x); }
    static double Ceiling(double x) { return std::ceil(x); }
    static double Truncate(double x) { return std::trunc(x); }
    // Half to even unless asked otherwise; digits 0-15, else ArgumentOutOfRangeException.
    static double Round(double x, MidpointRounding mode = MidpointRounding::ToEven);
    static double Round(double x, int32_t digits, MidpointRounding mode = MidpointRounding::ToEven);
    static double IEEERemainder(double x, double y) { return std::remainder(x, y); }
    static int64_t BigMul(int32_t a, int32_t b) { return int64_t(a) * b; }
    // DivideByZeroException for a zero divisor.
    static int32_t DivRem(int32_t a, int32_t b, int32_t& remainder);
    static int64_t DivRem(int64_t a, int64_t b, int64_t& remainder);

    [[noreturn]] static void RaiseAbsOverflow();
    [[noreturn]] static void RaiseClampOrder();
    [[noreturn]] static void RaiseSignOfNaN();
};

} // namespace vexrt
