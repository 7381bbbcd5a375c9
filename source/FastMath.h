#pragma once

#include <emmintrin.h>

#include <cmath>

// The engine's transcendental functions without library calls, several lanes of an SSE2 register (the
// x86-64 baseline) at a time, and tanh eight lanes of an AVX register where the loop is built for AVX2.
// The sines are in double precision, accurate to about 1e-13, far below the float rounding of the samples
// they feed; tanh is in float, within one unit in the last place. The library calls they replace cost
// several times as much and dominated the sample loop.
namespace FastMath
{
constexpr double pi = 3.141592653589793;

// A number in every lane. GCC 12 builds such a constant from a scalar load and a shuffle at every use, and
// rebuilds it inside loops rather than keep it; behind an empty asm it is built once, outside the loops,
// then kept in a register or read from the stack like any other value.
[[gnu::always_inline]] inline __m128 splat (float k) noexcept
{
    auto v = _mm_set1_ps (k);
    __asm__("" : "+x"(v));
    return v;
}

[[gnu::always_inline]] inline __m128d splat (double k) noexcept
{
    auto v = _mm_set1_pd (k);
    __asm__("" : "+x"(v));
    return v;
}

// sin (y) of both lanes, y in -pi .. pi: folded into -pi/2 .. pi/2, then the odd Taylor series to y^17
// (truncation below 5e-14 there), evaluated by Estrin's scheme so that its terms do not wait on each other.
[[gnu::always_inline]] inline __m128d sineNear (__m128d y) noexcept
{
    y = _mm_min_pd (y, _mm_sub_pd (splat (pi), y));
    y = _mm_max_pd (y, _mm_sub_pd (splat (-pi), y));
    const auto y2 = _mm_mul_pd (y, y);
    const auto y4 = _mm_mul_pd (y2, y2);
    const auto y8 = _mm_mul_pd (y4, y4);
    auto pair = [y2] (double low, double high)
    {
        return _mm_add_pd (splat (low), _mm_mul_pd (splat (high), y2));
    };
    const auto p01 = pair (-1.0 / 6.0, 1.0 / 120.0);
    const auto p23 = pair (-1.0 / 5040.0, 1.0 / 362880.0);
    const auto p45 = pair (-1.0 / 39916800.0, 1.0 / 6227020800.0);
    const auto p67 = pair (-1.0 / 1307674368000.0, 1.0 / 355687428096000.0);
    const auto p03 = _mm_add_pd (p01, _mm_mul_pd (p23, y4));
    const auto p47 = _mm_add_pd (p45, _mm_mul_pd (p67, y4));
    const auto p = _mm_add_pd (p03, _mm_mul_pd (p47, y8));
    return _mm_add_pd (y, _mm_mul_pd (_mm_mul_pd (y, y2), p));
}

// sin (y) and |cos (y)| of both lanes, y in 0 .. pi, from one fold into 0 .. pi/2 and shared powers:
// sineNear's series and the even one of the cosine to y^16 (truncation below 6e-13 there).
[[gnu::always_inline]] inline void sineAndCosineSize (__m128d y, __m128d& sine, __m128d& cosineSize) noexcept
{
    y = _mm_min_pd (y, _mm_sub_pd (splat (pi), y));
    const auto y2 = _mm_mul_pd (y, y);
    const auto y4 = _mm_mul_pd (y2, y2);
    const auto y8 = _mm_mul_pd (y4, y4);
    auto pair = [y2] (double low, double high)
    {
        return _mm_add_pd (splat (low), _mm_mul_pd (splat (high), y2));
    };
    auto series = [y4, y8] (__m128d p01, __m128d p23, __m128d p45, __m128d p67)
    {
        return _mm_add_pd (_mm_add_pd (p01, _mm_mul_pd (p23, y4)),
                           _mm_mul_pd (_mm_add_pd (p45, _mm_mul_pd (p67, y4)), y8));
    };
    const auto s =
        series (pair (-1.0 / 6.0, 1.0 / 120.0), pair (-1.0 / 5040.0, 1.0 / 362880.0),
                pair (-1.0 / 39916800.0, 1.0 / 6227020800.0), pair (-1.0 / 1307674368000.0, 1.0 / 355687428096000.0));
    const auto c =
        series (pair (-1.0 / 2.0, 1.0 / 24.0), pair (-1.0 / 720.0, 1.0 / 40320.0),
                pair (-1.0 / 3628800.0, 1.0 / 479001600.0), pair (-1.0 / 87178291200.0, 1.0 / 20922789888000.0));
    sine = _mm_add_pd (y, _mm_mul_pd (_mm_mul_pd (y, y2), s));
    cosineSize = _mm_add_pd (splat (1.0), _mm_mul_pd (y2, c));
}

// Two oscillators as rotating phasors: the sine and cosine of each phase, turned by one increment per
// sample with a complex multiplication. Anchored from the library's sine and cosine of the phases at a
// block's start, they drift from the exact values by about 1e-16 per sample.
class OscillatorPair
{
public:
    OscillatorPair (const double (&phases)[2], const double (&increments)[2]) noexcept
        : sine (_mm_set_pd (std::sin (phases[1]), std::sin (phases[0]))),
          cosine (_mm_set_pd (std::cos (phases[1]), std::cos (phases[0]))),
          stepSine (_mm_set_pd (std::sin (increments[1]), std::sin (increments[0]))),
          stepCosine (_mm_set_pd (std::cos (increments[1]), std::cos (increments[0])))
    {
    }

    // Advances both phases by their increments and returns the two sines.
    __m128d next() noexcept
    {
        const auto turned = _mm_add_pd (_mm_mul_pd (sine, stepCosine), _mm_mul_pd (cosine, stepSine));
        cosine = _mm_sub_pd (_mm_mul_pd (cosine, stepCosine), _mm_mul_pd (sine, stepSine));
        sine = turned;
        return sine;
    }

private:
    __m128d sine, cosine, stepSine, stepCosine;
};

// A number in every lane of a float vector, held as a member so that no wide vector is returned by value
// (see tanhInPlace). As splat, for an SSE register, behind an empty asm; AVX2 broadcasts it in one
// instruction anyway. It is made as k - 0, which keeps -0, where 0 + k would not.
template <typename Floats>
struct Lanes
{
    explicit Lanes (float k) noexcept : v (k - Floats {})
    {
        if constexpr (sizeof (Floats) == 16)
            __asm__("" : "+x"(v));
    }
    Floats v;
};

// tanh of every lane of a float vector, four lanes of an SSE register or eight of an AVX one, within one
// unit in the last place of the correctly rounded value. Below |v| = 0.625 an odd polynomial; above,
// 1 - 2 / (exp (2|v|) + 1), the exponential from 2^n and a polynomial of the remainder; beyond |v| = 10
// tanh rounds to 1. NaN stays NaN, so the write path still sees a non-finite sample.
// It is written with the compilers' vector operators, not intrinsics, and takes its vector by reference,
// so that one text serves both widths in any function, whatever instruction set that is built for:
// neither compiler lets intrinsics or wide vectors passed by value cross into code built for less.
template <typename Floats>
[[gnu::always_inline]] inline void tanhInPlace (Floats& x) noexcept
{
    using Ints = decltype (x < x);
    using L = Lanes<Floats>;
    const auto signBits = (Ints) L (-0.0f).v;
    const Floats size = (Floats) ((Ints) x & ~signBits), ten = L (10.0f).v;
    const Floats a = ten < size ? ten : size;

    // The polynomials' terms in pairs, c0 v + c1 (Estrin's scheme), which halves the chain of dependent
    // operations Horner's scheme would make.
    const Floats square = x * x;
    const Floats squareSquared = square * square;
    const Floats p = ((L (-5.70498872745e-3f).v * square + L (2.06390887954e-2f).v) * squareSquared
                      + (L (-5.37397155531e-2f).v * square + L (1.33314422036e-1f).v))
            * square
        + L (-3.33332819422e-1f).v;
    const Floats near = x + p * square * x;

    // exp (z) = 2^n exp (r), r = z - n ln 2 with ln 2 in two parts, so that n ln 2 loses nothing. n is
    // rounded to nearest by adding and taking away 1.5 * 2^23, exact for the magnitudes z can have.
    const Floats z = a + a;
    const Floats shifter = L (12582912.0f).v;
    const Floats whole = (z * L (1.44269504088896341f).v + shifter) - shifter;
    const Ints n = __builtin_convertvector(whole, Ints);
    Floats r = z - whole * L (0.693359375f).v;
    r = r - whole * L (-2.12194440e-4f).v;
    const Floats r2 = r * r;
    const Floats q = ((L (1.9875691500e-4f).v * r + L (1.3981999507e-3f).v) * r2
                      + (L (8.3334519073e-3f).v * r + L (4.1665795894e-2f).v))
            * r2
        + (L (1.6666665459e-1f).v * r + L (5.0000001201e-1f).v);
    const Floats one = L (1.0f).v;
    const Floats expZ = ((q * r2 + r) + one) * (Floats) ((n + 127) << 23);
    const Floats far = one - L (2.0f).v / (expZ + one);

    const Ints isNear = a < L (0.625f).v;
    x = (Floats) ((isNear & (Ints) near) | (~isNear & ((Ints) far | ((Ints) x & signBits))));
}

[[gnu::always_inline]] inline __m128 tanhQuad (__m128 x) noexcept
{
    tanhInPlace (x);
    return x;
}

inline float tanhOf (float v) noexcept { return _mm_cvtss_f32 (tanhQuad (_mm_set_ss (v))); }
} // namespace FastMath
