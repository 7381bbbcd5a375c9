#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

// The engine's vectors, written once with the compilers' vector operators for every width: four lanes
// are SSE2 on x86-64 and NEON on aarch64, eight lanes AVX2, which x86-64 processors may have and the loop
// checks for at run time. This is the only file that knows the instruction sets: what the compilers do
// not find from the operators alone is spelled out here for each, with a portable form for the rest.
//
// Why not a SIMD library: on the engine's read-and-drive kernel the operators came within 6 % of the
// fastest of xsimd 8.1, Highway 1.0.3 and SIMDe at the same width and instruction set, give the scalar
// engine's results to the bit on both architectures, and need no new dependency. xsimd divides on NEON by
// a reciprocal estimate, so its results differ there, and its AVX2 code needs whole files built for AVX2.
// Highway's lowest x86 vector target needs SSSE3 (below it, scalar code four to seven times slower) and brings
// a run-time library. SIMDe keeps a separate text for each width.
namespace Simd
{
using Float4 = float __attribute__ ((vector_size (16)));
using Float8 = float __attribute__ ((vector_size (32)));
using Int4 = std::int32_t __attribute__ ((vector_size (16)));
using Double2 = double __attribute__ ((vector_size (16)));
using Double4 = double __attribute__ ((vector_size (32)));

template <typename V>
using Lane = std::remove_cv_t<std::remove_reference_t<decltype (V {}[0])>>;
// A comparison's result: every bit of a lane set where it holds.
template <typename V>
using Mask = decltype (V {} < V {});

// Whether the machine can have eight-lane registers, and the attribute that builds a function for them.
// Clang rejects eight-lane vectors passed between functions built for different instruction sets, as the
// lambdas of the loop are, so its builds keep to four lanes.
#if defined(__x86_64__) && ! defined(__clang__)
#define DEDE_WIDE_BUILD 1
#define DEDE_WIDE_TARGET __attribute__ ((target ("avx2")))
// The same eight lanes with AVX-512's encodings, which address 32 vector registers instead of 16: the loop
// keeps more of its values in them and fewer on the stack (1 to 15 % faster by style on AMD Zen 4, with
// the same results). Lanes stay eight: sixteen would need a loop of another shape.
#define DEDE_MORE_REGISTERS_TARGET __attribute__ ((target ("avx2,avx512f,avx512vl,avx512dq,avx512bw")))
#else
#define DEDE_WIDE_BUILD 0
#define DEDE_WIDE_TARGET
#define DEDE_MORE_REGISTERS_TARGET
#endif
inline constexpr bool wideBuild = DEDE_WIDE_BUILD;

// Whether this processor and its system run eight-lane code, and the build has it.
inline bool wideRegistersAvailable() noexcept
{
#if DEDE_WIDE_BUILD
    static const bool available = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    return available;
#else
    return false;
#endif
}

// Whether this processor and its system also run the eight-lane code built with AVX-512's encodings.
inline bool moreRegistersAvailable() noexcept
{
#if DEDE_WIDE_BUILD
    static const bool available = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512vl") != 0
            && __builtin_cpu_supports ("avx512dq") != 0 && __builtin_cpu_supports ("avx512bw") != 0;
    }();
    return available && wideRegistersAvailable();
#else
    return false;
#endif
}

// Hides a value from the optimiser. GCC 12 rebuilds a constant vector from a scalar at every use, inside
// loops too, and turns comparisons with constants into longer sequences than min and max; behind an empty
// asm the vector is made once, outside the loops, and kept like any other value. Eight-lane vectors only
// occur in code built for AVX2, where they fit one register (clang, which builds no such code, checks the
// constraint before it would know).
template <typename V>
[[gnu::always_inline]] inline void opaque (V& v) noexcept
{
#if defined(__x86_64__)
    if constexpr (sizeof (V) == 16 || wideBuild)
        __asm__("" : "+x"(v));
#elif defined(__aarch64__)
    if constexpr (sizeof (V) == 16)
        __asm__("" : "+w"(v));
#endif
}

// Both halves side by side.
template <typename Half>
[[gnu::always_inline]] inline auto join (Half low, Half high) noexcept
{
    if constexpr (sizeof (Half) == 16 && sizeof (Lane<Half>) == 4)
        return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
    else
        return __builtin_shufflevector (low, high, 0, 1, 2, 3);
}

// join for code built for AVX2: one insertion, where GCC's shuffle adds a copy of each half.
#if DEDE_WIDE_BUILD
DEDE_WIDE_TARGET inline Float8 joinWide (Float4 low, Float4 high) noexcept
{
    return (Float8) _mm256_insertf128_ps (_mm256_castps128_ps256 ((__m128) low), (__m128) high, 1);
}
#else
inline Float8 joinWide (Float4 low, Float4 high) noexcept { return join (low, high); }
#endif

[[gnu::always_inline]] inline Float4 lowHalf (Float8 v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
[[gnu::always_inline]] inline Float4 highHalf (Float8 v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }

#if DEDE_WIDE_BUILD
// Eight lanes of k in one instruction: GCC 12 fills k - 0 one lane at a time.
DEDE_WIDE_TARGET inline Float8 broadcastWide (float k) noexcept { return (Float8) _mm256_set1_ps (k); }
#else
inline Float8 broadcastWide (float k) noexcept { return k - Float8 {}; }
#endif

// k in every lane, made as k - 0, which keeps -0 where 0 + k would not.
template <typename V>
[[gnu::always_inline]] inline V broadcast (Lane<V> k) noexcept
{
    V v;
    if constexpr (std::is_same_v<V, Float8>)
        v = broadcastWide (k);
    else
        v = k - V {};
    opaque (v);
    return v;
}

// The four lanes of v in both halves of an eight-lane vector, or v itself.
template <typename V>
[[gnu::always_inline]] inline V repeat (Float4 v) noexcept
{
    if constexpr (std::is_same_v<V, Float8>)
        return joinWide (v, v);
    else
        return v;
}

template <typename V>
[[gnu::always_inline]] inline V load (const Lane<V>* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void store (Lane<V>* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

// As the SSE instructions: b where either is NaN, so that a clamp min (hi, max (lo, x)) keeps a NaN x.
template <typename V>
[[gnu::always_inline]] inline V min (V a, V b) noexcept
{
    return a < b ? a : b;
}

template <typename V>
[[gnu::always_inline]] inline V max (V a, V b) noexcept
{
    return a > b ? a : b;
}

// The lanes' bits and, or, exclusive or, and (not a) and b. x86 has these for float and double lanes as such:
// the integer forms the operators would give cost a bypass delay each way on many processors, which
// Lo-Fi's long chain of dependent operations feels.
template <typename V>
[[gnu::always_inline]] inline V bitAnd (V a, V b) noexcept
{
#if defined(__x86_64__)
    if constexpr (std::is_same_v<V, Float4>)
        return (V) _mm_and_ps ((__m128) a, (__m128) b);
    if constexpr (std::is_same_v<V, Double2>)
        return (V) _mm_and_pd ((__m128d) a, (__m128d) b);
#endif
    return (V) ((Mask<V>) a & (Mask<V>) b);
}

template <typename V>
[[gnu::always_inline]] inline V bitOr (V a, V b) noexcept
{
#if defined(__x86_64__)
    if constexpr (std::is_same_v<V, Float4>)
        return (V) _mm_or_ps ((__m128) a, (__m128) b);
    if constexpr (std::is_same_v<V, Double2>)
        return (V) _mm_or_pd ((__m128d) a, (__m128d) b);
#endif
    return (V) ((Mask<V>) a | (Mask<V>) b);
}

template <typename V>
[[gnu::always_inline]] inline V bitXor (V a, V b) noexcept
{
#if defined(__x86_64__)
    if constexpr (std::is_same_v<V, Float4>)
        return (V) _mm_xor_ps ((__m128) a, (__m128) b);
    if constexpr (std::is_same_v<V, Double2>)
        return (V) _mm_xor_pd ((__m128d) a, (__m128d) b);
#endif
    return (V) ((Mask<V>) a ^ (Mask<V>) b);
}

template <typename V>
[[gnu::always_inline]] inline V bitAndNot (V a, V b) noexcept
{
#if defined(__x86_64__)
    if constexpr (std::is_same_v<V, Float4>)
        return (V) _mm_andnot_ps ((__m128) a, (__m128) b);
    if constexpr (std::is_same_v<V, Double2>)
        return (V) _mm_andnot_pd ((__m128d) a, (__m128d) b);
#endif
    return (V) (~(Mask<V>) a & (Mask<V>) b);
}

template <typename V>
[[gnu::always_inline]] inline V select (Mask<V> m, V ifTrue, V ifFalse) noexcept
{
    return bitOr (bitAnd ((V) m, ifTrue), bitAndNot ((V) m, ifFalse));
}

// v where m is set, 0 elsewhere.
template <typename V>
[[gnu::always_inline]] inline V keepWhere (Mask<V> m, V v) noexcept
{
    return bitAnd ((V) m, v);
}

template <typename V>
[[gnu::always_inline]] inline V abs (V v) noexcept
{
    return bitAndNot (broadcast<V> (-0.0), v);
}

template <typename V>
[[gnu::always_inline]] inline V clamp (V v, Lane<V> low, Lane<V> high) noexcept
{
    return min (broadcast<V> (high), max (broadcast<V> (low), v));
}

// The largest whole number not above each lane, exact for |v| < 2^51: adding and taking away 1.5 * 2^52
// rounds to nearest, and a rounding up is taken back.
template <typename V>
[[gnu::always_inline]] inline V floor (V v) noexcept
{
    static_assert (std::is_same_v<Lane<V>, double>);
    const auto shifter = broadcast<V> (6755399441055744.0);
    const V nearest = (v + shifter) - shifter;
    return nearest - keepWhere (nearest > v, broadcast<V> (1.0));
}

// The same in one instruction, where there is one: four doubles in AVX, two in NEON.
#if DEDE_WIDE_BUILD
DEDE_WIDE_TARGET inline Double4 floor (Double4 v) noexcept
{
    return (Double4) _mm256_round_pd ((__m256d) v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}
#elif defined(__aarch64__)
[[gnu::always_inline]] inline Double2 floor (Double2 v) noexcept { return vrndmq_f64 (v); }
#endif

template <typename To, typename From>
[[gnu::always_inline]] inline To convert (From v) noexcept
{
    return __builtin_convertvector(v, To);
}

// The lanes of two pairs of doubles as four 32-bit integers (truncated) or four floats (rounded).
[[gnu::always_inline]] inline Int4 toInts (Double2 low, Double2 high) noexcept
{
#if defined(__x86_64__)
    return (Int4) _mm_unpacklo_epi64 (_mm_cvttpd_epi32 ((__m128d) low), _mm_cvttpd_epi32 ((__m128d) high));
#else
    return convert<Int4> (join (low, high));
#endif
}

[[gnu::always_inline]] inline Float4 toFloats (Double2 low, Double2 high) noexcept
{
#if defined(__x86_64__)
    return (Float4) _mm_movelh_ps (_mm_cvtpd_ps ((__m128d) low), _mm_cvtpd_ps ((__m128d) high));
#else
    return convert<Float4> (join (low, high));
#endif
}

// Whether a comparison holds in any of the first `lanes` lanes, or in all four.
[[gnu::always_inline]] inline bool any (Int4 m, int lanes = 4) noexcept
{
#if defined(__x86_64__)
    return (_mm_movemask_ps ((__m128) m) & ((1 << lanes) - 1)) != 0;
#else
    const Int4 first { 0, 1, 2, 3 };
    m = m & (first < lanes);
#if defined(__aarch64__)
    return vmaxvq_u32 ((uint32x4_t) m) != 0;
#else
    return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
#endif
}

[[gnu::always_inline]] inline bool all (Int4 m) noexcept
{
#if defined(__x86_64__)
    return _mm_movemask_ps ((__m128) m) == 0xf;
#else
    return ! any (~m);
#endif
}

// Four separately stored values in one vector, each read on its own: a whole-vector load of values just
// stored one by one would wait for the stores.
[[gnu::always_inline]] inline Float4 gather (const float (&values)[4]) noexcept
{
#if defined(__x86_64__)
    return (Float4) _mm_unpacklo_ps (_mm_unpacklo_ps (_mm_load_ss (&values[0]), _mm_load_ss (&values[2])),
                                     _mm_unpacklo_ps (_mm_load_ss (&values[1]), _mm_load_ss (&values[3])));
#else
    return Float4 { values[0], values[1], values[2], values[3] };
#endif
}

// The largest of four lanes, none of them NaN.
[[gnu::always_inline]] inline float largestLane (Float4 v) noexcept
{
    const auto pairs = max (v, __builtin_shufflevector (v, v, 2, 3, 0, 1));
    return max (pairs, __builtin_shufflevector (pairs, pairs, 1, 0, 3, 2))[0];
}
} // namespace Simd
