#pragma once

#include "Simd.h"

#include <cmath>

// The engine's transcendental functions without library calls, several lanes at a time.
// The sines are in double precision, accurate to about 1e-13, far below the float rounding of the samples
// they feed; tanh is in float, within one unit in the last place. The library calls they replace cost
// several times as much and dominated the sample loop.
namespace FastMath
{
constexpr double pi = 3.141592653589793;

using Simd::Double2;

// sin (y) and |cos (y)| of every lane, two lanes or four, y in 0 .. pi, from one fold into 0 .. pi/2 and
// shared powers: the odd Taylor series of the sine to y^17 and the even one of the cosine to y^16 (truncation
// below 6e-13 there), their terms in pairs by Estrin's scheme, so that they do not wait on each other.
template <typename V>
[[gnu::always_inline]] inline void sineAndCosineSize (V y, V& sine, V& cosineSize) noexcept
{
    y = Simd::min (y, Simd::broadcast<V> (pi) - y);
    const auto y2 = y * y;
    const auto y4 = y2 * y2;
    const auto y8 = y4 * y4;
    auto pair = [y2] (double low, double high)
    {
        return Simd::broadcast<V> (low) + Simd::broadcast<V> (high) * y2;
    };
    auto series = [y4, y8] (V p01, V p23, V p45, V p67)
    {
        return (p01 + p23 * y4) + (p45 + p67 * y4) * y8;
    };
    const auto s =
        series (pair (-1.0 / 6.0, 1.0 / 120.0), pair (-1.0 / 5040.0, 1.0 / 362880.0),
                pair (-1.0 / 39916800.0, 1.0 / 6227020800.0), pair (-1.0 / 1307674368000.0, 1.0 / 355687428096000.0));
    const auto c =
        series (pair (-1.0 / 2.0, 1.0 / 24.0), pair (-1.0 / 720.0, 1.0 / 40320.0),
                pair (-1.0 / 3628800.0, 1.0 / 479001600.0), pair (-1.0 / 87178291200.0, 1.0 / 20922789888000.0));
    sine = y + (y * y2) * s;
    cosineSize = Simd::broadcast<V> (1.0) + y2 * c;
}

// Two oscillators as rotating phasors: the sine and cosine of each phase, turned by one increment per
// sample with a complex multiplication by the increment's sine and cosine. The phasors carry over from
// block to block in a State, so that a short block takes no library sine; each turn rounds, drifting them
// from the exact values by about 1e-16 per sample, so they are anchored again from the library's sine and
// cosine of the phases once they have turned anchorInterval times, and whenever they have not followed
// the phases.
class OscillatorPair
{
public:
    static constexpr int anchorInterval = 1 << 16;

    struct State
    {
        double sine[2] {};
        double cosine[2] {};
        int turnsSinceAnchor = anchorInterval;
    };

    OscillatorPair (State& state, const double (&phases)[2], const double (&stepSines)[2],
                    const double (&stepCosines)[2]) noexcept
        : stepSine { stepSines[0], stepSines[1] },
          stepCosine { stepCosines[0], stepCosines[1] }
    {
        if (state.turnsSinceAnchor >= anchorInterval)
        {
            for (int k = 0; k < 2; ++k)
            {
                state.sine[k] = std::sin (phases[k]);
                state.cosine[k] = std::cos (phases[k]);
            }
            state.turnsSinceAnchor = 0;
        }
        sine = Simd::load<Double2> (state.sine);
        cosine = Simd::load<Double2> (state.cosine);
    }

    // Advances both phases by their increments and returns the two sines.
    Double2 next() noexcept
    {
        const auto turned = sine * stepCosine + cosine * stepSine;
        cosine = cosine * stepCosine - sine * stepSine;
        sine = turned;
        return sine;
    }

    // Keeps the phasors for the next block, after `turns` calls of next.
    void keep (State& state, int turns) const noexcept
    {
        Simd::store (state.sine, sine);
        Simd::store (state.cosine, cosine);
        state.turnsSinceAnchor += turns;
    }

private:
    Double2 sine, cosine, stepSine, stepCosine;
};

// tanh of every lane of a float vector, four lanes or eight, within one
// unit in the last place of the correctly rounded value. Below |v| = 0.625 an odd polynomial; above,
// 1 - 2 / (exp (2|v|) + 1), the exponential from 2^n and a polynomial of the remainder; beyond |v| = 10
// tanh rounds to 1. NaN stays NaN, so the write path still sees a non-finite sample.
template <typename Floats>
[[gnu::always_inline]] inline void tanhInPlace (Floats& x) noexcept
{
    using Ints = decltype (x < x);
    auto L = [](float k) __attribute__ ((always_inline)) { return Simd::broadcast<Floats> (k); };
    const Floats signBits = L (-0.0f);
    const Floats size = Simd::abs (x), ten = L (10.0f);
    const Floats a = Simd::min (ten, size);

    // The polynomials' terms in pairs, c0 v + c1 (Estrin's scheme), which halves the chain of dependent
    // operations Horner's scheme would make.
    const Floats square = x * x;
    const Floats squareSquared = square * square;
    const Floats p = ((L (-5.70498872745e-3f) * square + L (2.06390887954e-2f)) * squareSquared
                      + (L (-5.37397155531e-2f) * square + L (1.33314422036e-1f)))
            * square
        + L (-3.33332819422e-1f);
    const Floats near = x + p * square * x;

    // exp (z) = 2^n exp (r), r = z - n ln 2 with ln 2 in two parts, so that n ln 2 loses nothing. n is
    // rounded to nearest by adding and taking away 1.5 * 2^23, exact for the magnitudes z can have.
    const Floats z = a + a;
    const Floats shifter = L (12582912.0f);
    const Floats whole = (z * L (1.44269504088896341f) + shifter) - shifter;
    const Ints n = Simd::convert<Ints> (whole);
    Floats r = z - whole * L (0.693359375f);
    r = r - whole * L (-2.12194440e-4f);
    const Floats r2 = r * r;
    const Floats q =
        ((L (1.9875691500e-4f) * r + L (1.3981999507e-3f)) * r2 + (L (8.3334519073e-3f) * r + L (4.1665795894e-2f)))
            * r2
        + (L (1.6666665459e-1f) * r + L (5.0000001201e-1f));
    const Floats one = L (1.0f);
    const Floats expZ = ((q * r2 + r) + one) * (Floats) ((n + 127) << 23);
    const Floats far = one - L (2.0f) / (expZ + one);

    const Ints isNear = a < L (0.625f);
    x = Simd::select (isNear, near, Simd::bitOr (far, Simd::bitAnd (x, signBits)));
}

inline float tanhOf (float v) noexcept
{
    Simd::Float4 x { v };
    tanhInPlace (x);
    return x[0];
}
} // namespace FastMath
