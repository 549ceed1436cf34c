#include "SpectralKernels.h"
#include "VectorBuilds.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
 #include <immintrin.h>
#endif

#if defined(__GNUC__) && ! defined(__clang__)
 // A multiply and an add stay two roundings unless the kernels fuse them
 // explicitly (mulAdd below): the compiler fuses nothing on its own, so that
 // builds that fuse give the same results as each other.
 #pragma GCC optimize ("fp-contract=off")
#elif defined(__clang__)
 #pragma clang fp contract(off)
#endif

namespace spectralkernels
{
#if defined(__GNUC__)
    // The kernels are written once for a vector of W floats and built three
    // times on x86-64: with 16-float AVX-512 registers, with 8-float AVX2
    // registers (both with fused multiply-add) and with 4-float registers, and
    // the widest the processor has runs. The resynthesis sums over the bins go
    // into 16-lane accumulators (bin k in lane k mod 16, bins in increasing
    // order): one 16-float register, two 8-float ones or four 4-float ones.
    // The 8- and 16-float builds do the same operations in the same order and
    // fuse the same multiply-adds, so they give identical results; the 4-float
    // build (for processors without FMA) does the same operations with the
    // multiply-adds rounded twice, within float rounding of theirs. The
    // phasors' turn is never fused: every build turns them exactly alike.
    typedef float Float4 __attribute__ ((vector_size (16)));
    typedef int Int4 __attribute__ ((vector_size (16)));
    typedef float Float8 __attribute__ ((vector_size (32)));
    typedef int Int8 __attribute__ ((vector_size (32)));
    typedef float Float16 __attribute__ ((vector_size (64)));
    typedef int Int16 __attribute__ ((vector_size (64)));
    typedef float Float2 __attribute__ ((vector_size (8)));
    typedef double Double2 __attribute__ ((vector_size (16)));
    typedef long long Long2 __attribute__ ((vector_size (16)));
    typedef double Double4 __attribute__ ((vector_size (32)));
    typedef long long Long4 __attribute__ ((vector_size (32)));
    typedef double Double8 __attribute__ ((vector_size (64)));
    typedef long long Long8 __attribute__ ((vector_size (64)));

    template <typename V> struct VectorTraits;
    // Half: the floats of half a register; Double, Long: those floats as
    // doubles and 64-bit integers (a whole register).
    template <> struct VectorTraits<Float4>
    {
        static constexpr int width = 4;
        using Int = Int4; using Half = Float2; using Double = Double2; using Long = Long2;
    };
    template <> struct VectorTraits<Float8>
    {
        static constexpr int width = 8;
        using Int = Int8; using Half = Float4; using Double = Double4; using Long = Long4;
    };
    template <> struct VectorTraits<Float16>
    {
        static constexpr int width = 16;
        using Int = Int16; using Half = Float8; using Double = Double8; using Long = Long8;
    };

   #define SPECTRAL_INLINE inline __attribute__ ((always_inline))

    // Vectors are only handled through references and macros: none is passed
    // or returned by value, so nothing depends on the vector calling
    // convention of the baseline target.
   #define SPECTRAL_LOAD(V, p)      (*reinterpret_cast<const V*> (p))
   #define SPECTRAL_STORE(V, p, v)  (*reinterpret_cast<V*> (p) = (v))
   #define SPECTRAL_SPLAT(V, x)     (V {} + (x))
   // Every lane set to x exactly (-0 stays -0): x + -0 is x, so this is a
   // plain broadcast.
   #define SPECTRAL_BROADCAST(V, x) (-V {} + (x))

    template <typename V>
    SPECTRAL_INLINE void absoluteInPlace (V& v) noexcept
    {
        using I = typename VectorTraits<V>::Int;
        v = (V) ((I) v & 0x7fffffff);
    }

    // r = a * b + c: rounded once in the 8- and 16-float builds (which only
    // run where the processor has FMA), twice in the 4-float build. The
    // builtins are expanded inside the builds' own functions, which carry
    // the instruction sets.
   #pragma GCC diagnostic push
   #pragma GCC diagnostic ignored "-Wpsabi"
    SPECTRAL_INLINE void mulAdd (Float4& r, const Float4& a, const Float4& b, const Float4& c) noexcept
    {
        r = a * b + c;
    }

   #if defined(__x86_64__)
    SPECTRAL_INLINE void mulAdd (Float8& r, const Float8& a, const Float8& b, const Float8& c) noexcept
    {
        r = (Float8) __builtin_ia32_vfmaddps256 (a, b, c);
    }

    SPECTRAL_INLINE void mulAdd (Float16& r, const Float16& a, const Float16& b, const Float16& c) noexcept
    {
        r = (Float16) __builtin_ia32_vfmaddps512_mask (a, b, c, (__mmask16) -1, _MM_FROUND_CUR_DIRECTION);
    }
   #else
    SPECTRAL_INLINE void mulAdd (Float8& r, const Float8& a, const Float8& b, const Float8& c) noexcept { r = a * b + c; }
    SPECTRAL_INLINE void mulAdd (Float16& r, const Float16& a, const Float16& b, const Float16& c) noexcept { r = a * b + c; }
   #endif
   #pragma GCC diagnostic pop

    // A group's constants (demodulator coefficient, rotation, resynthesis
    // weights) are held in registers where there are registers enough (32 in
    // the AVX-512 build). The AVX2 build has 16, too few for two groups'
    // state and constants: there every use reads the constant from its array,
    // so that the registers hold the state that changes every sample (a
    // spilled state costs a trip through memory on its dependency chain, a
    // constant read costs only a load). The values are the same either way.
    template <typename V>
    constexpr bool constantsFromMemory = VectorTraits<V>::width == 8;

    // p, hidden from the optimiser, so that a load through it is made where
    // it is written rather than hoisted out of the loop into a register.
    SPECTRAL_INLINE const float* opaque (const float* p) noexcept
    {
        asm ("" : "+r" (p));
        return p;
    }

    template <typename V>
    struct Constant
    {
        V value;
        const float* source;

        SPECTRAL_INLINE void load (const float* p) noexcept
        {
            source = p;
            if constexpr (! constantsFromMemory<V>)
                value = SPECTRAL_LOAD (V, p);
        }

        SPECTRAL_INLINE const V& get() const noexcept
        {
            if constexpr (constantsFromMemory<V>)
                return *reinterpret_cast<const V*> (opaque (source));
            else
                return value;
        }
    };

    // The state of W bins' demodulators, held in registers through a run.
    template <typename V>
    struct Group
    {
        V c, s, lre, lim, rre, rim;
        Constant<V> a, rc, rs;

        SPECTRAL_INLINE void load (const BinLanes& b, int k) noexcept
        {
            c = SPECTRAL_LOAD (V, b.phasorRe + k);
            s = SPECTRAL_LOAD (V, b.phasorIm + k);
            lre = SPECTRAL_LOAD (V, b.demodLRe + k);
            lim = SPECTRAL_LOAD (V, b.demodLIm + k);
            rre = SPECTRAL_LOAD (V, b.demodRRe + k);
            rim = SPECTRAL_LOAD (V, b.demodRIm + k);
            a.load (b.demodCoef + k);
            rc.load (b.rotCos + k);
            rs.load (b.rotSin + k);
        }

        SPECTRAL_INLINE void store (const BinLanes& b, int k) const noexcept
        {
            SPECTRAL_STORE (V, b.phasorRe + k, c);
            SPECTRAL_STORE (V, b.phasorIm + k, s);
            SPECTRAL_STORE (V, b.demodLRe + k, lre);
            SPECTRAL_STORE (V, b.demodLIm + k, lim);
            SPECTRAL_STORE (V, b.demodRRe + k, rre);
            SPECTRAL_STORE (V, b.demodRIm + k, rim);
        }

        // One demodulator step, z += (x p - z) a, as two multiply-adds.
        static SPECTRAL_INLINE void step (V& z, const V& x, const V& p, const V& coef) noexcept
        {
            V d;
            mulAdd (d, x, p, -z);
            mulAdd (z, d, coef, z);
        }

        // Demodulates one stereo sample (the phasor turns separately).
        SPECTRAL_INLINE void demodulate (const V& xl, const V& xr) noexcept
        {
            step (lre, xl, c, a.get());
            step (lim, xl, s, a.get());
            step (rre, xr, c, a.get());
            step (rim, xr, s, a.get());
        }

        // Never fused: the phasors turn the same in every build.
        SPECTRAL_INLINE void turn() noexcept
        {
            const V turnedRe = c * rc.get() - s * rs.get();
            s = s * rc.get() + c * rs.get();
            c = turnedRe;
        }
    };

    // A 16-lane accumulator: lane j collects the bins k with k mod 16 = j.
    template <typename V>
    struct Accumulator
    {
        static constexpr int width = VectorTraits<V>::width;
        static constexpr int parts = 16 / width;
        V part[parts];

        SPECTRAL_INLINE void clear() noexcept
        {
            for (int p = 0; p < parts; ++p)
                part[p] = SPECTRAL_SPLAT (V, 0.0f);
        }

        // Adds weight times value for the W bins from bin k on (k a multiple
        // of W).
        SPECTRAL_INLINE void add (const V& weight, const V& value, int k) noexcept
        {
            V& p = part[(k / width) % parts];
            mulAdd (p, weight, value, p);
        }

        SPECTRAL_INLINE float fold() const noexcept
        {
            float lane[16];
            for (int p = 0; p < parts; ++p)
                for (int j = 0; j < width; ++j)
                    lane[p * width + j] = part[p][j];
            const float low = ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
            const float high = ((lane[8] + lane[9]) + (lane[10] + lane[11])) + ((lane[12] + lane[13]) + (lane[14] + lane[15]));
            return low + high;
        }
    };

    // The weighted band components (c lre + s lim, half of each) of a group's
    // W bins at one sample, into the accumulators.
    template <typename V>
    SPECTRAL_INLINE void accumulateBands (const Group<V>& g, const Constant<V>& wl, const Constant<V>& wr, int k,
                                          Accumulator<V>& outL, Accumulator<V>& outR) noexcept
    {
        V bandL, bandR;
        mulAdd (bandL, g.c, g.lre, g.s * g.lim);
        mulAdd (bandR, g.c, g.rre, g.s * g.rim);
        outL.add (wl.get(), bandL, k);
        outR.add (wr.get(), bandR, k);
    }

    // Groups of W bins go through the whole run two side by side (two
    // independent dependency chains) with their state in registers; a last
    // group that has no partner goes alone.
    template <typename V>
    SPECTRAL_INLINE void advanceAndResynthesiseLanes (const BinLanes& b, const float* dL, const float* dR, int n,
                                                      float* outL, float* outR) noexcept
    {
        constexpr int W = VectorTraits<V>::width;
        alignas (64) Accumulator<V> acc[2][maxRunLength];

        n = n < maxRunLength ? n : maxRunLength;
        for (int q = 0; q < 2; ++q)
            for (int t = 0; t < n; ++t)
                acc[q][t].clear();

        int k = 0;
        for (; k + 2 * W <= b.count; k += 2 * W)
        {
            Group<V> g0, g1;
            g0.load (b, k);
            g1.load (b, k + W);
            Constant<V> wl0, wl1, wr0, wr1;
            wl0.load (b.weightL + k);
            wl1.load (b.weightL + k + W);
            wr0.load (b.weightR + k);
            wr1.load (b.weightR + k + W);

            for (int t = 0; t < n; ++t)
            {
                const V xl = SPECTRAL_BROADCAST (V, dL[t]), xr = SPECTRAL_BROADCAST (V, dR[t]);
                g0.demodulate (xl, xr);
                g1.demodulate (xl, xr);
                accumulateBands (g0, wl0, wr0, k, acc[0][t], acc[1][t]);
                accumulateBands (g1, wl1, wr1, k + W, acc[0][t], acc[1][t]);
                g0.turn();
                g1.turn();
            }

            g0.store (b, k);
            g1.store (b, k + W);
        }

        for (; k < b.count; k += W)
        {
            Group<V> g;
            g.load (b, k);
            Constant<V> wl, wr;
            wl.load (b.weightL + k);
            wr.load (b.weightR + k);

            for (int t = 0; t < n; ++t)
            {
                const V xl = SPECTRAL_BROADCAST (V, dL[t]), xr = SPECTRAL_BROADCAST (V, dR[t]);
                g.demodulate (xl, xr);
                accumulateBands (g, wl, wr, k, acc[0][t], acc[1][t]);
                g.turn();
            }

            g.store (b, k);
        }

        for (int t = 0; t < n; ++t)
        {
            outL[t] = acc[0][t].fold();
            outR[t] = acc[1][t].fold();
        }
    }

    template <typename V>
    SPECTRAL_INLINE void advanceLanes (const BinLanes& b, const float* dL, const float* dR, int n) noexcept
    {
        constexpr int W = VectorTraits<V>::width;

        int k = 0;
        for (; k + 2 * W <= b.count; k += 2 * W)
        {
            Group<V> g0, g1;
            g0.load (b, k);
            g1.load (b, k + W);

            for (int t = 0; t < n; ++t)
            {
                const V xl = SPECTRAL_BROADCAST (V, dL[t]), xr = SPECTRAL_BROADCAST (V, dR[t]);
                g0.demodulate (xl, xr);
                g1.demodulate (xl, xr);
                g0.turn();
                g1.turn();
            }

            g0.store (b, k);
            g1.store (b, k + W);
        }

        for (; k < b.count; k += W)
        {
            Group<V> g;
            g.load (b, k);
            for (int t = 0; t < n; ++t)
            {
                const V xl = SPECTRAL_BROADCAST (V, dL[t]), xr = SPECTRAL_BROADCAST (V, dR[t]);
                g.demodulate (xl, xr);
                g.turn();
            }
            g.store (b, k);
        }
    }

    // Natural logarithm of positive, finite, normal values (the classic
    // single-precision reduction: x = m 2^e with m in [sqrt(0.5), sqrt(2)), a
    // polynomial in m - 1 and the exponent added in two parts).
    template <typename V>
    SPECTRAL_INLINE void logInPlace (V& x) noexcept
    {
        using I = typename VectorTraits<V>::Int;
        const I bits = (I) x;
        I e = ((bits >> 23) & 0xff) - 126;
        V m = (V) ((bits & (int) 0x807fffff) | 0x3f000000);   // [0.5, 1)

        const I small = m < 0.707106781186547524f;   // -1 where true
        e += small;
        m = m - 1.0f + (V) ((I) m & small);

        const V z = m * m;
        V y = 7.0376836292e-2f * m - 1.1514610310e-1f;
        y = y * m + 1.1676998740e-1f;
        y = y * m - 1.2420140846e-1f;
        y = y * m + 1.4249322787e-1f;
        y = y * m - 1.6668057665e-1f;
        y = y * m + 2.0000714765e-1f;
        y = y * m - 2.4999993993e-1f;
        y = y * m + 3.3333331174e-1f;
        y = y * m * z;

        const V fe = __builtin_convertvector (e, V);
        y += -2.12194440e-4f * fe;
        y += -0.5f * z;
        x = (m + y) + 0.693359375f * fe;
    }

    // One step of an envelope follower, in place.
    template <typename V>
    SPECTRAL_INLINE void followEnvelope (V& e, const V& re, const V& im, const EnvelopeCoefficients& k) noexcept
    {
        using I = typename VectorTraits<V>::Int;

        // |z| = p / sqrt (p) with the fast reciprocal square root (one Newton
        // step, within 0.2 %).
        const V p = re * re + im * im;
        V y = (V) (0x5f3759df - ((I) p >> 1));
        y = y * (1.5f - 0.5f * p * y * y);
        const V m = p <= 1.0e-12f ? SPECTRAL_SPLAT (V, 0.0f) : 2.0f * (p * y) * k.scale;
        e = e > m ? e * k.releaseCoef + m * k.releaseGain
                  : e * k.attackCoef + m * k.attackGain;
    }

    template <typename V>
    SPECTRAL_INLINE void followLevelsLanes (const LevelLanes& b, const EnvelopeCoefficients& k) noexcept
    {
        constexpr int W = VectorTraits<V>::width;
        constexpr float dbPerNeper = 4.342944819f;   // 10 / ln 10: the mean of two 20 log10 levels

        for (int i = 0; i < b.count; i += W)
        {
            const V oldL = SPECTRAL_LOAD (V, b.envL + i);
            const V oldR = SPECTRAL_LOAD (V, b.envR + i);
            V eL = oldL, eR = oldR;
            followEnvelope (eL, SPECTRAL_LOAD (V, b.demodLRe + i), SPECTRAL_LOAD (V, b.demodLIm + i), k);
            followEnvelope (eR, SPECTRAL_LOAD (V, b.demodRRe + i), SPECTRAL_LOAD (V, b.demodRIm + i), k);

            const V floorL = eL < 0.00001f ? SPECTRAL_SPLAT (V, 0.00001f) : eL;
            const V floorR = eR < 0.00001f ? SPECTRAL_SPLAT (V, 0.00001f) : eR;
            V level = floorL * floorR;
            logInPlace (level);
            level *= dbPerNeper;

            const auto on = SPECTRAL_LOAD (V, b.activeMask + i) != 0.0f;
            SPECTRAL_STORE (V, b.envL + i, on ? eL : oldL);
            SPECTRAL_STORE (V, b.envR + i, on ? eR : oldR);
            SPECTRAL_STORE (V, b.levelDb + i, on ? level : SPECTRAL_SPLAT (V, -100.0f));
        }
    }

    template <typename V>
    SPECTRAL_INLINE void smoothGainsLanes (float* gainL, float* gainR, const float* target, const float* activeMask,
                                           int count, float smoothCoef, float returnCoef) noexcept
    {
        constexpr int W = VectorTraits<V>::width;

        for (int i = 0; i < count; i += W)
        {
            const V t = SPECTRAL_LOAD (V, target + i);
            V targetDistance = t - 1.0f;
            absoluteInPlace (targetDistance);
            const auto on = SPECTRAL_LOAD (V, activeMask + i) != 0.0f;

            for (float* g : { gainL, gainR })
            {
                const V v = SPECTRAL_LOAD (V, g + i);
                V distance = v - 1.0f;
                absoluteInPlace (distance);
                const V c = distance > targetDistance ? SPECTRAL_SPLAT (V, returnCoef) : SPECTRAL_SPLAT (V, smoothCoef);
                SPECTRAL_STORE (V, g + i, on ? v + (t - v) * c : SPECTRAL_SPLAT (V, 1.0f));
            }
        }
    }

    template <typename V>
    SPECTRAL_INLINE void gainLawLanes (const GainLawLanes& b, const GainLawSettings& k) noexcept
    {
        constexpr int W = VectorTraits<V>::width;
        const float ceiling = k.cutOnly ? 0.0f : std::numeric_limits<float>::infinity();

        for (int i = 0; i < b.count; i += W)
        {
            const V level = SPECTRAL_LOAD (V, b.levelDb + i);
            const V weight = SPECTRAL_LOAD (V, b.weight + i);
            const V excess = level - (SPECTRAL_LOAD (V, b.referenceDb + i) + k.offsetDb);
            V g = (excess > 0.0f ? SPECTRAL_LOAD (V, b.cutFactor + i) : SPECTRAL_LOAD (V, b.boostFactor + i)) * -excess;
            g = ceiling < g ? SPECTRAL_SPLAT (V, ceiling) : g;
            V magnitude = excess;
            absoluteInPlace (magnitude);
            const V x = magnitude / k.kneeDb;
            const V inKnee = g * (x * x);
            g = magnitude < k.kneeDb ? inKnee : g;
            g = g < -k.rangeDb ? SPECTRAL_SPLAT (V, -k.rangeDb) : (k.rangeDb < g ? SPECTRAL_SPLAT (V, k.rangeDb) : g);
            g = g * k.amount * k.amount;
            g = g * SPECTRAL_LOAD (V, b.fade + i);
            const V weighted = weight * g;
            const auto decided = (weight > 0.0f) & ~(level <= -70.0f);
            SPECTRAL_STORE (V, b.change + i, decided ? weighted : SPECTRAL_SPLAT (V, 0.0f));
        }
    }

    template <typename V>
    SPECTRAL_INLINE void meanGainDbLanes (const float* gainL, const float* gainR, const float* activeMask,
                                          float* out, int count) noexcept
    {
        constexpr int W = VectorTraits<V>::width;
        constexpr float dbPerNeper = 8.685889638f;   // 20 / ln 10

        for (int i = 0; i < count; i += W)
        {
            V g = (SPECTRAL_LOAD (V, gainL + i) + SPECTRAL_LOAD (V, gainR + i)) * 0.5f;
            g = g < 0.00001f ? SPECTRAL_SPLAT (V, 0.00001f) : g;
            logInPlace (g);
            const auto on = SPECTRAL_LOAD (V, activeMask + i) != 0.0f;
            SPECTRAL_STORE (V, out + i, on ? dbPerNeper * g : SPECTRAL_SPLAT (V, 0.0f));
        }
    }

    // out = e^x where the mask is 1, 1 elsewhere, for |x| up to 80. Each value
    // is evaluated in double precision (x = k ln 2 + r, |r| <= ln 2 / 2, a
    // degree-11 Taylor polynomial in r, times 2^k) and rounded once to float,
    // so the result is the correctly rounded e^x but in vanishingly rare
    // cases, the same in every build.
    template <typename V>
    SPECTRAL_INLINE void exponentialLanes (const float* x, const float* mask, float* out, int count) noexcept
    {
        using H = typename VectorTraits<V>::Half;
        using D = typename VectorTraits<V>::Double;
        using L = typename VectorTraits<V>::Long;
        constexpr int h = VectorTraits<V>::width / 2;

        for (int i = 0; i < count; i += h)
        {
            H in;
            std::memcpy (&in, x + i, sizeof in);
            D v = __builtin_convertvector (in, D);
            v = v < -80.0 ? SPECTRAL_SPLAT (D, -80.0) : (80.0 < v ? SPECTRAL_SPLAT (D, 80.0) : v);

            const D shifted = v * 1.4426950408889634 + 0x1.8p52;   // round to nearest
            const D k = shifted - 0x1.8p52;
            const D r = (v - k * 0x1.62e42fefa39efp-1) - k * 0x1.abc9e3b39803fp-56;

            D p = r * (1.0 / 39916800.0) + (1.0 / 3628800.0);
            p = p * r + (1.0 / 362880.0);
            p = p * r + (1.0 / 40320.0);
            p = p * r + (1.0 / 5040.0);
            p = p * r + (1.0 / 720.0);
            p = p * r + (1.0 / 120.0);
            p = p * r + (1.0 / 24.0);
            p = p * r + (1.0 / 6.0);
            p = p * r + 0.5;
            p = p * r + 1.0;
            p = p * r + 1.0;

            const L exponent = (__builtin_convertvector (k, L) + 1023) << 52;
            const D result = p * (D) exponent;
            H narrowed = __builtin_convertvector (result, H);

            H on;
            std::memcpy (&on, mask + i, sizeof on);
            narrowed = on != 0.0f ? narrowed : SPECTRAL_SPLAT (H, 1.0f);
            std::memcpy (out + i, &narrowed, sizeof narrowed);
        }
    }

    // The sum of weight (value - offset) over the lanes whose value is not at
    // or below floor, and the sum of their weights (weights 0 or 1: a sum and
    // a count), in 16 lane sums (bin k in sum k mod 16, bins in
    // increasing order) folded in a fixed tree: the same in every build.
    template <typename V>
    SPECTRAL_INLINE void gatedSumLanes (const float* value, const float* offset, const float* weight, float floor,
                                        int count, float& sum, int& n) noexcept
    {
        constexpr int W = VectorTraits<V>::width;
        constexpr int parts = 16 / W;
        V total[parts], counted[parts];
        for (int p = 0; p < parts; ++p)
            total[p] = counted[p] = SPECTRAL_SPLAT (V, 0.0f);

        for (int i = 0; i < count; i += W)
        {
            const V v = SPECTRAL_LOAD (V, value + i);
            const V w = SPECTRAL_LOAD (V, weight + i);
            const V weighted = w * (v - SPECTRAL_LOAD (V, offset + i));
            const V term = v <= floor ? SPECTRAL_SPLAT (V, -0.0f) : weighted;
            const V one = v <= floor ? SPECTRAL_SPLAT (V, 0.0f) : w;
            const int p = (i / W) % parts;
            total[p] += term;
            counted[p] += one;
        }

        float lane[16], counts[16];
        for (int p = 0; p < parts; ++p)
            for (int j = 0; j < W; ++j)
            {
                lane[p * W + j] = total[p][j];
                counts[p * W + j] = counted[p][j];
            }
        auto fold = [] (const float* l)
        {
            const float low = ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
            const float high = ((l[8] + l[9]) + (l[10] + l[11])) + ((l[12] + l[13]) + (l[14] + l[15]));
            return low + high;
        };
        sum = fold (lane);
        n = (int) fold (counts);
    }

    // Entry points: the build vectorbuilds chooses.
   #if defined(__x86_64__)
    #define SPECTRAL_DISPATCH(name, ...)                                  \
        switch (vectorbuilds::widthInUse())                              \
        {                                                                \
            case 16:  name##Widest (__VA_ARGS__); break;                 \
            case 8:   name##Wide (__VA_ARGS__); break;                   \
            default:  name##Lanes<Float4> (__VA_ARGS__); break;          \
        }

    #define SPECTRAL_WIDE(name, params, ...)                              \
        __attribute__ ((target ("avx2,fma"), noinline))                  \
        static void name##Wide params noexcept { name##Lanes<Float8> (__VA_ARGS__); } \
        __attribute__ ((target ("avx512f,fma"), noinline))               \
        static void name##Widest params noexcept { name##Lanes<Float16> (__VA_ARGS__); }
   #else
    #define SPECTRAL_DISPATCH(name, ...)  name##Lanes<Float4> (__VA_ARGS__);
    #define SPECTRAL_WIDE(name, params, ...)
   #endif

    SPECTRAL_WIDE (advanceAndResynthesise,
                   (const BinLanes& b, const float* dL, const float* dR, int n, float* outL, float* outR),
                   b, dL, dR, n, outL, outR)
    SPECTRAL_WIDE (advance, (const BinLanes& b, const float* dL, const float* dR, int n), b, dL, dR, n)
    SPECTRAL_WIDE (followLevels, (const LevelLanes& b, const EnvelopeCoefficients& k), b, k)
    SPECTRAL_WIDE (smoothGains,
                   (float* gainL, float* gainR, const float* target, const float* activeMask, int count, float smoothCoef, float returnCoef),
                   gainL, gainR, target, activeMask, count, smoothCoef, returnCoef)
    SPECTRAL_WIDE (gainLaw, (const GainLawLanes& b, const GainLawSettings& k), b, k)
    SPECTRAL_WIDE (meanGainDb, (const float* gainL, const float* gainR, const float* activeMask, float* out, int count),
                   gainL, gainR, activeMask, out, count)
    SPECTRAL_WIDE (exponential, (const float* x, const float* mask, float* out, int count), x, mask, out, count)
    SPECTRAL_WIDE (gatedSum, (const float* value, const float* offset, const float* weight, float floor, int count,
                              float& sum, int& n),
                   value, offset, weight, floor, count, sum, n)

    void advanceAndResynthesise (const BinLanes& b, const float* dL, const float* dR, int n,
                                 float* outL, float* outR) noexcept
    {
        SPECTRAL_DISPATCH (advanceAndResynthesise, b, dL, dR, n, outL, outR)
    }

    bool fusesMultiplyAdd() noexcept
    {
        return laneWidthInUse() > 4;
    }

    void advance (const BinLanes& b, const float* dL, const float* dR, int n) noexcept
    {
        SPECTRAL_DISPATCH (advance, b, dL, dR, n)
    }

    void followLevels (const LevelLanes& b, const EnvelopeCoefficients& k) noexcept
    {
        SPECTRAL_DISPATCH (followLevels, b, k)
    }

    void smoothGains (float* gainL, float* gainR, const float* target, const float* activeMask,
                      int count, float smoothCoef, float returnCoef) noexcept
    {
        SPECTRAL_DISPATCH (smoothGains, gainL, gainR, target, activeMask, count, smoothCoef, returnCoef)
    }

    void gainLaw (const GainLawLanes& b, const GainLawSettings& k) noexcept
    {
        SPECTRAL_DISPATCH (gainLaw, b, k)
    }

    void meanGainDb (const float* gainL, const float* gainR, const float* activeMask, float* out, int count) noexcept
    {
        SPECTRAL_DISPATCH (meanGainDb, gainL, gainR, activeMask, out, count)
    }

    void exponential (const float* x, const float* mask, float* out, int count) noexcept
    {
        SPECTRAL_DISPATCH (exponential, x, mask, out, count)
    }

    void gatedSum (const float* value, const float* offset, const float* weight, float floor, int count,
                   float& sum, int& n) noexcept
    {
        SPECTRAL_DISPATCH (gatedSum, value, offset, weight, floor, count, sum, n)
    }

    float naturalLog (float x) noexcept
    {
        Float4 v = SPECTRAL_SPLAT (Float4, x);
        logInPlace (v);
        return v[0];
    }

    const std::vector<int>& availableLaneWidths() noexcept
    {
        return vectorbuilds::availableWidths();
    }

    int laneWidthInUse() noexcept
    {
        return vectorbuilds::widthInUse();
    }

    int setLaneWidth (int lanes) noexcept
    {
        return vectorbuilds::setWidth (lanes);
    }
#else
    // Portable form: the same arithmetic lane by lane, multiply-adds rounded
    // twice.
    void advanceAndResynthesise (const BinLanes& b, const float* dL, const float* dR, int n,
                                 float* outL, float* outR) noexcept
    {
        float acc[2][maxRunLength][16] {};
        n = std::min (n, maxRunLength);

        for (int k = 0; k < b.count; k += 16)
        {
            for (int j = 0; j < 16 && k + j < b.count; ++j)
            {
                const int i = k + j;
                float c = b.phasorRe[i], s = b.phasorIm[i];
                float lre = b.demodLRe[i], lim = b.demodLIm[i], rre = b.demodRRe[i], rim = b.demodRIm[i];
                const float a = b.demodCoef[i];

                for (int t = 0; t < n; ++t)
                {
                    lre += (dL[t] * c - lre) * a;
                    lim += (dL[t] * s - lim) * a;
                    rre += (dR[t] * c - rre) * a;
                    rim += (dR[t] * s - rim) * a;
                    acc[0][t][j] += b.weightL[i] * (c * lre + s * lim);
                    acc[1][t][j] += b.weightR[i] * (c * rre + s * rim);
                    const float turnedRe = c * b.rotCos[i] - s * b.rotSin[i];
                    s = s * b.rotCos[i] + c * b.rotSin[i];
                    c = turnedRe;
                }

                b.phasorRe[i] = c; b.phasorIm[i] = s;
                b.demodLRe[i] = lre; b.demodLIm[i] = lim; b.demodRRe[i] = rre; b.demodRIm[i] = rim;
            }
        }

        auto total = [] (const float* v)
        {
            return (((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7])))
                 + (((v[8] + v[9]) + (v[10] + v[11])) + ((v[12] + v[13]) + (v[14] + v[15])));
        };
        for (int t = 0; t < n; ++t)
        {
            outL[t] = total (acc[0][t]);
            outR[t] = total (acc[1][t]);
        }
    }

    bool fusesMultiplyAdd() noexcept
    {
        return false;
    }

    void advance (const BinLanes& b, const float* dL, const float* dR, int n) noexcept
    {
        for (int i = 0; i < b.count; ++i)
        {
            float c = b.phasorRe[i], s = b.phasorIm[i];
            const float a = b.demodCoef[i];
            for (int t = 0; t < n; ++t)
            {
                b.demodLRe[i] += (dL[t] * c - b.demodLRe[i]) * a;
                b.demodLIm[i] += (dL[t] * s - b.demodLIm[i]) * a;
                b.demodRRe[i] += (dR[t] * c - b.demodRRe[i]) * a;
                b.demodRIm[i] += (dR[t] * s - b.demodRIm[i]) * a;
                const float turnedRe = c * b.rotCos[i] - s * b.rotSin[i];
                s = s * b.rotCos[i] + c * b.rotSin[i];
                c = turnedRe;
            }
            b.phasorRe[i] = c;
            b.phasorIm[i] = s;
        }
    }

    static float fastMagnitude (float p) noexcept
    {
        int32_t bits;
        std::memcpy (&bits, &p, sizeof bits);
        bits = 0x5f3759df - (bits >> 1);
        float y;
        std::memcpy (&y, &bits, sizeof y);
        y = y * (1.5f - 0.5f * p * y * y);
        return p * y;
    }

    void followLevels (const LevelLanes& b, const EnvelopeCoefficients& k) noexcept
    {
        for (int i = 0; i < b.count; ++i)
        {
            if (b.activeMask[i] == 0.0f)
            {
                b.levelDb[i] = -100.0f;
                continue;
            }
            auto follow = [&k] (float& e, float re, float im)
            {
                const float p = re * re + im * im;
                const float m = p <= 1.0e-12f ? 0.0f : 2.0f * fastMagnitude (p) * k.scale;
                e = e > m ? e * k.releaseCoef + m * k.releaseGain : e * k.attackCoef + m * k.attackGain;
                return std::max (e, 0.00001f);
            };
            const float eL = follow (b.envL[i], b.demodLRe[i], b.demodLIm[i]);
            const float eR = follow (b.envR[i], b.demodRRe[i], b.demodRIm[i]);
            b.levelDb[i] = 4.342944819f * std::log (eL * eR);
        }
    }

    void smoothGains (float* gainL, float* gainR, const float* target, const float* activeMask,
                      int count, float smoothCoef, float returnCoef) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            for (float* g : { gainL, gainR })
            {
                if (activeMask[i] == 0.0f)
                {
                    g[i] = 1.0f;
                    continue;
                }
                const float c = std::abs (g[i] - 1.0f) > std::abs (target[i] - 1.0f) ? returnCoef : smoothCoef;
                g[i] += (target[i] - g[i]) * c;
            }
        }
    }

    void gainLaw (const GainLawLanes& b, const GainLawSettings& k) noexcept
    {
        for (int i = 0; i < b.count; ++i)
        {
            const float level = b.levelDb[i];
            const float excess = level - (b.referenceDb[i] + k.offsetDb);
            float g = (excess > 0.0f ? b.cutFactor[i] : b.boostFactor[i]) * -excess;
            if (k.cutOnly)
                g = std::min (g, 0.0f);
            const float magnitude = std::abs (excess);
            if (magnitude < k.kneeDb)
            {
                const float x = magnitude / k.kneeDb;
                g *= x * x;
            }
            g = g < -k.rangeDb ? -k.rangeDb : (k.rangeDb < g ? k.rangeDb : g);
            g = g * k.amount * k.amount * b.fade[i];
            b.change[i] = b.weight[i] > 0.0f && ! (level <= -70.0f) ? b.weight[i] * g : 0.0f;
        }
    }

    void meanGainDb (const float* gainL, const float* gainR, const float* activeMask, float* out, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            out[i] = activeMask[i] == 0.0f ? 0.0f
                                           : 8.685889638f * std::log (std::max (0.00001f, (gainL[i] + gainR[i]) * 0.5f));
    }

    void exponential (const float* x, const float* mask, float* out, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            out[i] = mask[i] != 0.0f ? (float) std::exp ((double) std::max (-80.0f, std::min (x[i], 80.0f))) : 1.0f;
    }

    void gatedSum (const float* value, const float* offset, const float* weight, float floor, int count,
                   float& sum, int& n) noexcept
    {
        float lane[16] {}, counts[16] {};
        for (int i = 0; i < count; ++i)
        {
            const bool use = ! (value[i] <= floor);
            lane[i % 16] += use ? weight[i] * (value[i] - offset[i]) : -0.0f;
            counts[i % 16] += use ? weight[i] : 0.0f;
        }
        auto fold = [] (const float* l)
        {
            const float low = ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
            const float high = ((l[8] + l[9]) + (l[10] + l[11])) + ((l[12] + l[13]) + (l[14] + l[15]));
            return low + high;
        };
        sum = fold (lane);
        n = (int) fold (counts);
    }

    float naturalLog (float x) noexcept
    {
        return std::log (x);
    }

    const std::vector<int>& availableLaneWidths() noexcept
    {
        static const std::vector<int> widths { 4 };
        return widths;
    }

    int laneWidthInUse() noexcept
    {
        return 4;
    }

    int setLaneWidth (int) noexcept
    {
        return 4;
    }
#endif
}
