#pragma once

#include <emmintrin.h>

#include <cmath>

// The engine's transcendental functions, in double precision without library calls, two at a time in
// one SSE2 register (the x86-64 baseline). Each is accurate to about 1e-12 relative, far below the float
// rounding of the samples it feeds, so rounded to float it almost always gives the correctly rounded
// value; the library calls it replaces cost several times as much and dominated the sample loop.
namespace FastMath
{
constexpr double pi = 3.141592653589793;

// sin (y) of both lanes, y in -pi .. pi: folded into -pi/2 .. pi/2, then the odd Taylor series to y^17
// (truncation below 5e-14 there), evaluated by Estrin's scheme so that its terms do not wait on each other.
[[gnu::always_inline]] inline __m128d sineNear (__m128d y) noexcept
{
    y = _mm_min_pd (y, _mm_sub_pd (_mm_set1_pd (pi), y));
    y = _mm_max_pd (y, _mm_sub_pd (_mm_set1_pd (-pi), y));
    const auto y2 = _mm_mul_pd (y, y);
    const auto y4 = _mm_mul_pd (y2, y2);
    const auto y8 = _mm_mul_pd (y4, y4);
    auto pair = [y2] (double low, double high)
    {
        return _mm_add_pd (_mm_set1_pd (low), _mm_mul_pd (_mm_set1_pd (high), y2));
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
    y = _mm_min_pd (y, _mm_sub_pd (_mm_set1_pd (pi), y));
    const auto y2 = _mm_mul_pd (y, y);
    const auto y4 = _mm_mul_pd (y2, y2);
    const auto y8 = _mm_mul_pd (y4, y4);
    auto pair = [y2] (double low, double high)
    {
        return _mm_add_pd (_mm_set1_pd (low), _mm_mul_pd (_mm_set1_pd (high), y2));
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
    cosineSize = _mm_add_pd (_mm_set1_pd (1.0), _mm_mul_pd (y2, c));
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

// tanh of both lanes. Beyond |v| = 10 tanh rounds to 1 in float. Below that, expm1 (2|v|) is found as
// 2^(n/16) (expm1 (r) + 1) - 1 with |r| <= ln 2 / 32, 2^(n/16) from the exponent bits and a table, expm1 (r)
// by its Taylor series to r^7 (Estrin's scheme); tanh = expm1 (2|v|) / (expm1 (2|v|) + 2), which loses
// nothing to cancellation near 0. NaN stays NaN, so the write path still sees a non-finite sample.
[[gnu::always_inline]] inline __m128d tanhPair (__m128d x) noexcept
{
    static constexpr double sixteenthPowers[16] = {
        1.0,
        1.0442737824274138403219664787399,
        1.0905077326652576592070106557607,
        1.1387886347566916537038302838415,
        1.1892071150027210667174999705605,
        1.2418578120734840485936774687266,
        1.2968395546510096659337541177925,
        1.3542555469368927282980147401407,
        1.4142135623730950488016887242097,
        1.4768261459394993113869089812676,
        1.5422108254079408236122918620907,
        1.6104903319492543081795206673574,
        1.6817928305074290860622509524664,
        1.7562521603732994831121606193753,
        1.8340080864093424634870831895883,
        1.9152065613971472938726112702958,
    };
    constexpr double sixteenthLn2 = 0.6931471805599453 / 16.0;
    const auto roundingShift = _mm_set1_pd (6755399441055744.0); // 1.5 * 2^52: adding it rounds to a whole number
    const auto signBits = _mm_set1_pd (-0.0);

    const auto magnitude = _mm_andnot_pd (signBits, x);
    const auto a = _mm_min_pd (_mm_set1_pd (10.0), magnitude);
    const auto z = _mm_add_pd (a, a);
    const auto shifted = _mm_add_pd (_mm_mul_pd (z, _mm_set1_pd (1.0 / sixteenthLn2)), roundingShift);
    const auto n = _mm_sub_pd (shifted, roundingShift);
    const auto r = _mm_sub_pd (z, _mm_mul_pd (n, _mm_set1_pd (sixteenthLn2)));

    // expm1 (r) = r + r^2 (1/2 + r/6 + r^2/24 + r^3/120 + r^4/720 + r^5/5040)
    const auto r2 = _mm_mul_pd (r, r);
    const auto r4 = _mm_mul_pd (r2, r2);
    auto pair = [r] (double low, double high)
    {
        return _mm_add_pd (_mm_set1_pd (low), _mm_mul_pd (_mm_set1_pd (high), r));
    };
    const auto p = _mm_add_pd (_mm_add_pd (pair (0.5, 1.0 / 6.0), _mm_mul_pd (pair (1.0 / 24.0, 1.0 / 120.0), r2)),
                               _mm_mul_pd (pair (1.0 / 720.0, 1.0 / 5040.0), r4));
    const auto expm1R = _mm_add_pd (r, _mm_mul_pd (r2, p));

    // The low bits of the shifted value hold n: n / 16 goes into the exponent field, n % 16 picks the table.
    const auto bits = _mm_castpd_si128 (shifted);
    const auto exponent = _mm_add_epi64 (_mm_srli_epi64 (bits, 4), _mm_set1_epi64x (1023));
    const auto whole = _mm_castsi128_pd (_mm_slli_epi64 (exponent, 52));
    const int low = _mm_cvtsi128_si32 (bits) & 15;
    const int high = _mm_cvtsi128_si32 (_mm_unpackhi_epi64 (bits, bits)) & 15;
    const auto scale = _mm_mul_pd (whole, _mm_set_pd (sixteenthPowers[high], sixteenthPowers[low]));

    const auto expm1Z = _mm_add_pd (_mm_mul_pd (scale, expm1R), _mm_sub_pd (scale, _mm_set1_pd (1.0)));
    const auto t = _mm_div_pd (expm1Z, _mm_add_pd (expm1Z, _mm_set1_pd (2.0)));
    return _mm_or_pd (t, _mm_and_pd (x, signBits));
}

inline float tanhOf (float v) noexcept { return (float) _mm_cvtsd_f64 (tanhPair (_mm_set1_pd (v))); }
} // namespace FastMath
