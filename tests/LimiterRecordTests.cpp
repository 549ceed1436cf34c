// The limiter's records driven directly: window search, gain laws, release
// stages, the Type 3 core and ride stage, the band stages and the reactive
// controller.

#include "dsp/LimiterStages.h"
#include "LimiterTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace limitertest;

namespace
{
    constexpr double rate = 48000.0;

    // Hot material with sparse big peaks, so the window maximum moves a lot.
    float hotSample (juce::Random& random)
    {
        // Uniform in ±1.3, and about one sample in 200 scaled to four times that, up to ±5.2.
        const float base = 1.3f * (2.0f * random.nextFloat() - 1.0f);
        return random.nextInt (200) == 0 ? base * 4.0f : base;
    }
}

//==============================================================================
// Window search

TEST (LimiterWindowSearch, PerChannelComputerEqualsThePlainScan)
{
    // Two identical rings, one searched fast and one scanned whole, through
    // true-peak marks at several delays, guard switches, lookahead changes,
    // plain-delay stretches and clears.
    LimiterShape shape;
    // Each case drives two identical rings at once, one through the fast window search and one
    // through the plain scan, and requires bit-identical results.
    shape.set (30.0f, 2.0f);

    struct Case { int lookahead; int markDelay; };
    // The mark delay ranges from zero to the full lookahead and one sample past it; a lookahead of
    // 1 is the smallest possible.
    const Case cases[] = { { 91, 45 }, { 91, 0 }, { 91, 91 }, { 91, 92 }, { 13, 60 }, { 4096, 37 }, { 1, 1 } };

    for (const auto& c : cases)
    {
        auto fast = std::make_unique<LookaheadRing>();
        auto plain = std::make_unique<LookaheadRing>();
        // The seed depends on the case, so each case gets its own signal.
        juce::Random random (c.lookahead * 31 + c.markDelay);
        int lookahead = c.lookahead;

        for (int i = 0; i < 40000; ++i)
        {
            if (i == 20000)
            {
                // Halfway through, the lookahead is halved (never below 1) and both rings are
                // cleared, testing that the search recovers after a reset.
                lookahead = std::max (1, lookahead / 2);
                fast->clear();
                plain->clear();
            }

            const float x = hotSample (random);
            // Samples 6501 to 6999 of every 7000 bypass the computer and only delay; both rings
            // must still give the same sample.
            if (i % 7000 > 6500)
            {
                // A stretch of plain delay, as the section-off path writes.
                ASSERT_EQ (fast->delaySample (x, lookahead), plain->delaySample (x, lookahead));
                continue;
            }

            // The true-peak guard switches on and off every 3000 samples and vintage every 11000,
            // so their changes fall at different times.
            const bool guard = (i / 3000) % 2 == 1;
            // With the guard on, the true-peak mark is up to 30 % above the sample peak; with it
            // off, the mark is zero.
            const float truePeak = guard ? std::abs (x) * (1.0f + 0.3f * random.nextFloat()) : 0.0f;
            const bool vintage = (i / 11000) % 2 == 1;
            // The two steps differ only in the last flag, which selects the plain scan.
            const LookaheadStep fastStep { shape, lookahead, c.markDelay, guard, vintage, false };
            const LookaheadStep plainStep { shape, lookahead, c.markDelay, guard, vintage, true };

            const float a = lookaheadChannelSample (*fast, fastStep, x, truePeak);
            const float b = lookaheadChannelSample (*plain, plainStep, x, truePeak);
            // Both the output sample and the ring's gain must match bit for bit.
            ASSERT_EQ (a, b) << "lookahead " << lookahead << ", mark delay " << c.markDelay << ", sample " << i;
            ASSERT_EQ (fast->gainDb, plain->gainDb);
        }
    }
}

// The linked search keeps its own WindowPeak next to each ring pair; index k of the arrays picks
// the fast pair (0) or the plain pair (1).
TEST (LimiterWindowSearch, LinkedComputerEqualsThePlainScan)
{
    LimiterShape shape;
    shape.set (0.0f, 3.0f);

    for (const int markDelay : { 0, 40, 91, 200 })
    {
        LookaheadRing rings[2][2];
        WindowPeak<LookaheadRing::size> search[2];
        juce::Random random (markDelay + 5);

        for (int i = 0; i < 30000; ++i)
        {
            const float l = hotSample (random), r = hotSample (random);
            const bool guard = (i / 2500) % 3 == 0;
            const float tp = guard ? std::max (std::abs (l), std::abs (r)) * 1.2f : 0.0f;

            // For 500 samples only the left rings advance, so the rings fall out of step and the
            // linked search must cope with that afterwards.
            if (i >= 10000 && i < 10500)
            {
                // The left rings fed alone for a while (the offline renderer
                // does this on a mono capture): the rings fall out of step.
                const LookaheadStep fastStep { shape, 91, markDelay, guard, false, false };
                const LookaheadStep plainStep { shape, 91, markDelay, guard, false, true };
                ASSERT_EQ (lookaheadChannelSample (rings[0][0], fastStep, l, tp),
                           lookaheadChannelSample (rings[1][0], plainStep, l, tp));
                continue;
            }

            float out[2][2];
            for (int k = 0; k < 2; ++k)
            {
                const LookaheadStep step { shape, 91, markDelay, guard, false, k == 1 };
                float dL, dR;
                // lookaheadLinkedGain returns one gain in dB for both channels and writes the
                // delayed samples to dL and dR; lookaheadLinkedFinish then commits that gain to
                // both rings before the next sample.
                const float g = lookaheadLinkedGain (rings[k][0], rings[k][1], search[k], step, l, r, tp, dL, dR, nullptr);
                lookaheadLinkedFinish (rings[k][0], rings[k][1], g);
                out[k][0] = dL * limiterlaw::dbToGain (g);
                out[k][1] = dR * limiterlaw::dbToGain (g);
            }
            // The gained outputs of the fast and plain pairs must match exactly.
            ASSERT_EQ (out[0][0], out[1][0]) << "mark delay " << markDelay << ", sample " << i;
            ASSERT_EQ (out[0][1], out[1][1]);
        }
    }
}

// The oversampled brick path with a fast search and a plain scan, each with its own release, run
// on identical blocks.
TEST (LimiterWindowSearch, OversampledBrickEqualsThePlainScan)
{
    LimiterShape shape;
    shape.set (50.0f, 1.0f);
    auto fast = std::make_unique<OversampledBrickPath>();
    auto plain = std::make_unique<OversampledBrickPath>();
    plain->plainScan = true;
    LimiterRelease releases[2];
    // Each release is prepared for four times the sample rate.
    releases[0].prepare (4 * rate);
    releases[1].prepare (4 * rate);
    releases[0].setReleaseMs (rate, 2.5f);
    releases[1].setReleaseMs (rate, 2.5f);

    juce::Random random (9);
    std::vector<float> a (2048), b (2048), c (2048), d (2048);
    for (int block = 0; block < 60; ++block)
    {
        // The lookahead changes at blocks 20 and 40, from 91 to 240 and then down to 1; dual
        // release is on every third block.
        const int lookahead = block < 20 ? 91 : (block < 40 ? 240 : 1);
        const bool dual = block % 3 == 0;
        for (size_t i = 0; i < a.size(); ++i)
        {
            a[i] = c[i] = hotSample (random);
            b[i] = d[i] = hotSample (random);
        }

        // Blocks 5, 15, 25 and so on only pass through, advancing the rings without limiting, as
        // the reactive path does.
        if (block % 10 == 5)
        {
            // The reactive limiter passes through the same rings.
            for (size_t i = 0; i < a.size(); ++i)
            {
                fast->passThrough (a[i], b[i]);
                plain->passThrough (c[i], d[i]);
            }
            continue;
        }

        // process limits the block in place and returns a gain that must also match between the
        // two paths.
        const float g1 = fast->process (a.data(), b.data(), (int) a.size(), lookahead, shape, releases[0], dual, 0.96605f);
        const float g2 = plain->process (c.data(), d.data(), (int) c.size(), lookahead, shape, releases[1], dual, 0.96605f);
        ASSERT_EQ (g1, g2);
        for (size_t i = 0; i < a.size(); ++i)
        {
            ASSERT_EQ (a[i], c[i]) << "block " << block << ", sample " << i;
            ASSERT_EQ (b[i], d[i]);
        }
    }
}

//==============================================================================
// Gain laws

TEST (LimiterGainLaw, SlewRateGrowsPastTheKneeUpToTheAttackCap)
{
    // Each row gives the slew in dB, knee, floor and cap, and the expected rate.
    struct Row { float slewDb, knee, floor, cap, expected; };
    // Within the knee the rate is the floor; past it the rate grows until it reaches the cap; a
    // cap below the floor takes precedence over the floor.
    const Row rows[] = {
        { 0.0f, 3.0f, 0.1f, 0.3f, 0.1f },          // inside the knee: the floor
        { -3.0f, 3.0f, 0.1f, 0.3f, 0.1f },
        { -13.0f, 3.0f, 0.1f, 0.3f, 0.2214f },     // 10 dB past the knee
        { -40.0f, 3.0f, 0.1f, 0.3f, 0.3f },        // capped
        { -13.0f, 3.0f, 0.2f, 0.3f, 0.3f },        // vintage floor, capped
        { 0.0f, 3.0f, 0.1f, 0.08f, 0.08f },        // a cap below the floor wins
    };
    for (const auto& row : rows)
        EXPECT_NEAR (limiterlaw::slewRate (row.slewDb, row.knee, row.floor, row.cap), row.expected, 1e-6f);

    // The two shape settings pin the extremes: full attack gives the 0.08 cap and a 0.5 knee, zero
    // attack the 0.3 cap and a 12 knee.
    LimiterShape shape;
    shape.set (100.0f, 0.2f);
    EXPECT_FLOAT_EQ (shape.attackCap, 0.08f);
    EXPECT_FLOAT_EQ (shape.knee, 0.5f);
    shape.set (0.0f, 20.0f);
    EXPECT_FLOAT_EQ (shape.attackCap, 0.3f);
    EXPECT_FLOAT_EQ (shape.knee, 12.0f);

    // The kernel weights sum to 1, so smoothing keeps a steady gain unchanged.
    float sum = 0.0f;
    for (float w : shape.kernel)
        sum += w;
    EXPECT_NEAR (sum, 1.0f, 1e-6f);
    // Weight 13 is 1/13 and weight 0 is zero.
    EXPECT_FLOAT_EQ (shape.kernel[13], 1.0f / 13.0f);
    EXPECT_FLOAT_EQ (shape.kernel[0], 0.0f);
}

TEST (LimiterGainLaw, FullAttackNeverSlewsFasterThanTheCapAndTheSafetyStillHolds)
{
    LimiterShape shape;
    shape.set (100.0f, 3.0f);
    auto ring = std::make_unique<LookaheadRing>();
    // Lookahead 91 with no mark delay, no guard and no vintage; the plain-scan flag keeps its
    // default.
    const LookaheadStep step { shape, 91, 0, false, false };

    float previous = 0.0f;
    float worst = 0.0f;
    for (int i = 0; i < 4000; ++i)
    {
        // 8.0 needs 20·log10(8) ≈ 18.06 dB of reduction to reach 1.0, far more than the capped
        // slew can cover during the lookahead.
        const float x = i >= 1000 && i < 3000 ? 8.0f : 0.1f;
        const float y = lookaheadChannelSample (*ring, step, x, 0.0f);
        EXPECT_LE (std::abs (y), 1.0f + 1e-6f) << i;
        // Even at full attack, the smoothed gain moves by no more than 0.08 dB per sample, while
        // the total gain must still bring every output under 1.0.
        EXPECT_LE (std::abs (ring->slewGainDb - previous), 0.08f + 1e-6f) << i;
        previous = ring->slewGainDb;
        worst = std::min (worst, ring->gainDb);
    }
    // 18 dB deep: only the safety step gets there in time.
    EXPECT_NEAR (worst, -18.06f, 0.01f);
}

TEST (LimiterGainLaw, UnderTheCeilingTheComputerIsAPureDelay)
{
    LimiterShape shape;
    for (const bool vintage : { false, true })
    {
        auto ring = std::make_unique<LookaheadRing>();
        // Noise within ±1 never exceeds the ceiling, so the computer must only delay it by the
        // 91-sample lookahead.
        const LookaheadStep step { shape, 91, 30, false, vintage };
        juce::Random random (3);
        std::vector<float> x (3000);
        for (auto& v : x)
            v = 2.0f * random.nextFloat() - 1.0f;

        for (int i = 0; i < (int) x.size(); ++i)
        {
            const float y = lookaheadChannelSample (*ring, step, x[(size_t) i], 0.0f);
            // Zeros come out while the ring fills, and the gain must stay exactly 0 dB throughout.
            ASSERT_EQ (y, i >= 91 ? x[(size_t) (i - 91)] : 0.0f);
            ASSERT_EQ (ring->gainDb, 0.0f);
        }
    }
}

TEST (LimiterGainLaw, ASingleHotSampleLeavesAtFullScaleAndCountsAnEventWhenTheSlewIsLate)
{
    // With 91 samples of lookahead the slew reaches -6 dB in time; with 20 it
    // cannot, and the safety step cuts the rest (an event).
    struct Case { int lookahead; bool event; };
    // The same 2.0 spike is given a 91-sample and a 20-sample lookahead.
    for (const auto& c : { Case { 91, false }, Case { 20, true } })
    {
        LimiterShape shape;
        LookaheadRing left, right;
        WindowPeak<LookaheadRing::size> search;
        const LookaheadStep step { shape, c.lookahead, 0, false, false };
        std::atomic<int> events { 0 };

        float peak = 0.0f;
        float deepest = 0.0f;
        int firstReduction = -1;
        for (int i = 0; i < 400; ++i)
        {
            // A lone 2.0 at sample 100 needs about -6.02 dB.
            const float x = i == 100 ? 2.0f : 0.0f;
            float dL, dR;
            const float g = lookaheadLinkedGain (left, right, search, step, x, 0.0f, 0.0f, dL, dR, &events);
            lookaheadLinkedFinish (left, right, g);
            peak = std::max (peak, std::abs (dL * limiterlaw::dbToGain (g)));
            // Records the first sample with any reduction, which must be the spike's own input
            // sample.
            if (g < 0.0f && firstReduction < 0)
                firstReduction = i;
            deepest = std::min (deepest, g);
        }

        EXPECT_LE (peak, 1.0f + 1e-6f);
        // The gain must reach the full -6.02 dB in both cases; only the event count tells the
        // slewed case from the safety step.
        EXPECT_LE (deepest, -6.02f);
        EXPECT_EQ (firstReduction, 100);     // the gain starts falling as the sample enters the window
        EXPECT_EQ (events.load() > 0, c.event) << c.lookahead;
    }
}

//==============================================================================
// Release stages

TEST (LimiterRelease, SingleReleaseFollowsItsTimeConstant)
{
    LimiterRelease release;
    release.prepare (rate);
    release.setReleaseMs (rate, 10.0f);

    // Attack is instant: the first call returns the target unchanged.
    EXPECT_FLOAT_EQ (release.process (-12.0f, false, false), -12.0f);   // instant attack
    // Ten milliseconds at 48 kHz is 480 samples.
    const int tau = (int) (rate * 0.010);
    float env = 0.0f;
    for (int i = 0; i < tau; ++i)
        env = release.process (0.0f, false, false);
    // After one time constant, a one-pole release from -12 dB stands at -12·e⁻¹ ≈ -4.41 dB.
    EXPECT_NEAR (env, -12.0f * std::exp (-1.0f), 0.05f);

    // LF decoupling without dual release hands the gain straight on.
    EXPECT_FLOAT_EQ (release.process (-3.0f, false, true), -3.0f);
}

TEST (LimiterRelease, DualReleaseIsFastAfterShortPeaksAndSlowUnderHeldReduction)
{
    // One-pole coefficients for 40 ms and 200 ms; the expected fraction of the remaining gap
    // closed per sample.
    const float c40 = 1.0f - std::exp (-1.0f / (0.040f * (float) rate));
    const float c200 = 1.0f - std::exp (-1.0f / (0.200f * (float) rate));

    struct Case { float heldDb; float dipDb; float releaseTo; float expectedCoef; };
    const Case cases[] = {
        { -6.0f, -6.0f, -5.0f, c200 },          // at or above its average: 200 ms
        { 0.0f, -12.0f, -4.0f, c40 },            // 4 dB under the average after a short dip: 40 ms
    };

    for (const auto& c : cases)
    {
        LimiterRelease release;
        release.prepare (rate);
        // A second of held reduction fills the slow average before the measured step.
        for (int i = 0; i < (int) rate; ++i)
            release.process (c.heldDb, true, false);
        // Attack is instant, so the fast stage jumps straight to the dip.
        release.process (c.dipDb, true, false);     // fast follows at once
        const float before = release.fastDb;
        release.process (c.releaseTo, true, false);
        // The fraction of the gap toward the release target closed in one step, compared with the
        // chosen coefficient to within 2 %.
        const float coef = (release.fastDb - before) / (c.releaseTo - before);
        EXPECT_NEAR (coef, c.expectedCoef, c.expectedCoef * 0.02f);
    }
}

//==============================================================================
// Type 3 core

namespace
{
    // Per-sample outputs and returned gains from one pass through a core.
    struct CoreRun
    {
        std::vector<float> out, gains;
    };

    CoreRun runCore (Type3Core& core, const std::vector<float>& in)
    {
        CoreRun run;
        for (float x : in)
        {
            // processSample returns the gain and replaces s with the output sample.
            float s = x;
            run.gains.push_back (core.processSample (x, s));
            run.out.push_back (s);
        }
        return run;
    }

    // Capacity is ceil(0.01·rate) + 8, i.e. 488 samples at 48 kHz, enough for the windows used
    // here.
    std::unique_ptr<Type3Core> makeCore (int window, bool clean)
    {
        auto core = std::make_unique<Type3Core>();
        core->prepare (rate, (int) std::ceil (0.01 * rate) + 8);
        core->ceiling = 0.96605f;
        core->setWindow (window);
        core->setCleanMode (clean);
        return core;
    }
}

TEST (Type3Core, UnderTheCeilingThePlainPathIsAPureDelay)
{
    auto core = makeCore (53, false);
    // A 0.9 sine stays under the 0.96605 ceiling, so the core should only delay it by the window.
    const auto x = sine (4000, rate, 440.0, 0.9f).left;

    const auto run = runCore (*core, x);
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_EQ (run.out[i], i >= 53 ? x[i - 53] : 0.0f) << i;
        ASSERT_EQ (run.gains[i], 1.0f);
    }
}

TEST (Type3Core, AHotSampleGetsASymmetricDipAndLeavesAtTheCeiling)
{
    auto core = makeCore (53, false);
    std::vector<float> x (400, 0.5f);
    // Twice the ceiling: the dip must halve this sample exactly.
    x[200] = 2.0f * 0.96605f;
    const auto run = runCore (*core, x);

    // The hot sample leaves the core one window later, at 253.
    const int at = 200 + 53;
    EXPECT_FLOAT_EQ (run.out[(size_t) at], 0.96605f);
    // The dip starts before the sample and ends after it, symmetric about it.
    EXPECT_LT (run.gains[(size_t) (at - 20)], 1.0f);
    EXPECT_LT (run.gains[(size_t) (at + 20)], 1.0f);
    // Gains on each side of the peak match within 1e-5 across the whole window.
    for (int k = 1; k < 53; ++k)
        EXPECT_NEAR (run.gains[(size_t) (at - k)], run.gains[(size_t) (at + k)], 1e-5f) << k;
    // Sixty samples away the gain is back to unity, so the dip spans about one window on each
    // side.
    EXPECT_NEAR (run.gains[(size_t) (at - 60)], 1.0f, 1e-6f);
    EXPECT_NEAR (run.gains[(size_t) (at + 60)], 1.0f, 1e-6f);
}

TEST (Type3Core, BypassSwitchesLeaveTheCapOrAPureDelay)
{
    juce::Random random (4);
    std::vector<float> x (3000);
    for (auto& v : x)
        v = 1.6f * (2.0f * random.nextFloat() - 1.0f);

    {
        auto core = makeCore (40, false);
        // With the dips bypassed, only the per-sample cap remains: every delayed sample over the
        // ceiling is scaled to exactly the ceiling, with its sign kept.
        core->bypassDips = true;
        const auto run = runCore (*core, x);
        for (size_t i = 40; i < x.size(); ++i)
        {
            const float d = x[i - 40];
            const float expected = std::abs (d) > 0.96605f ? d * (0.96605f / (std::abs (d) + 1e-12f)) : d;
            ASSERT_NEAR (run.out[i], expected, 1e-6f) << i;
        }
    }
    {
        auto core = makeCore (40, false);
        // With the cap bypassed as well, the output is the plain 40-sample delay.
        core->bypassDips = core->bypassCap = true;
        const auto run = runCore (*core, x);
        for (size_t i = 40; i < x.size(); ++i)
            ASSERT_EQ (run.out[i], x[i - 40]);
    }
}

TEST (Type3Core, AWindowChangeClearsTheHistory)
{
    auto core = makeCore (53, false);
    // Fills the history with 0.5 at window 53.
    runCore (*core, std::vector<float> (1000, 0.5f));
    core->setWindow (30);
    const auto run = runCore (*core, std::vector<float> (100, 0.5f));
    // After the change, the first 30 outputs are zero, so none of the old history comes out; the
    // new input appears at sample 30.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ (run.out[(size_t) i], 0.0f);
    EXPECT_EQ (run.out[30], 0.5f);
}

TEST (Type3Core, CleanModeDelaysByTwoMoreMillisecondsAndHoldsTheCeiling)
{
    auto core = makeCore (53, true);
    // At 48 kHz the clean stage adds 96 samples, 2 ms.
    EXPECT_EQ (core->getCleanDelay(), 96);

    std::vector<float> x (4000, 0.0f);
    x[1000] = 0.5f;
    const auto quiet = runCore (*core, x);
    // A quiet impulse at 1000 comes out unchanged at 1000 + 53 + 96 = 1149.
    EXPECT_EQ (quiet.out[1000 + 53 + 96], 0.5f);

    // Noise at ±3 is well over the ceiling; clean mode must still hold every output under it.
    auto hot = makeCore (53, true);
    juce::Random random (8);
    std::vector<float> y (20000);
    for (auto& v : y)
        v = 3.0f * (2.0f * random.nextFloat() - 1.0f);
    const auto run = runCore (*hot, y);
    EXPECT_LE (peakOf (run.out), 0.96605f);

    // Character 0.001 (0.04 ms) leaves release smoothing off.
    hot->setCharacter (0.001f);
    EXPECT_FALSE (hot->releaseSmoothingOn);
    hot->setCharacter (0.5f);
    EXPECT_TRUE (hot->releaseSmoothingOn);
}

//==============================================================================
// Type 3 ride stage

TEST (Type3RideStage, DelaysByItsWindowAndNeverRidesDeeperThanItsCap)
{
    struct Case { float capDb; bool smart; float deepestAllowed; };
    // A cap of -3 dB, a positive cap (which leaves the ride uncapped, so the floor of -100 dB
    // never binds), and a smart ride capped at -1.5 dB.
    const Case cases[] = { { -3.0f, false, -3.0f }, { 1.0f, false, -100.0f }, { -1.5f, true, -1.5f } };

    for (const auto& c : cases)
    {
        Type3RideStage ride;
        ride.prepare (rate, (int) std::ceil (0.01 * rate) + 8);
        ride.ceiling = 0.96605f;
        ride.setWindow (53);
        ride.capDb = c.capDb;
        ride.smart = c.smart;

        float deepest = 0.0f;
        for (int i = 0; i < 48000; ++i)
        {
            // A 100 Hz sine at 4.0 against the 0.96605 ceiling needs about 12.3 dB.
            float s = 4.0f * (float) std::sin (2.0 * pi * 100.0 * i / rate);
            const float db = ride.processSample (s, s);
            deepest = std::min (deepest, db);
        }
        EXPECT_GE (deepest, c.deepestAllowed);
        // Only the uncapped case is required to ride deeper than 3 dB.
        if (c.capDb > 0.0f)
        {
            EXPECT_LT (deepest, -3.0f);    // uncapped: 70 % of 12.3 dB
        }
    }

    Type3RideStage ride;
    ride.prepare (rate, 500);
    ride.setWindow (53);
    // Bypassed, the ride returns 0 dB even with a first argument ten times the second, and the
    // second comes out as a plain 53-sample delay.
    ride.bypassed = true;
    for (int i = 0; i < 200; ++i)
    {
        float s = (float) i;
        EXPECT_EQ (ride.processSample (s * 10.0f, s), 0.0f);
        EXPECT_EQ (s, i >= 53 ? (float) (i - 53) : 0.0f);
    }
}

TEST (Type3RideStage, SmartModeRaisesTheShareTowards85Percent)
{
    Type3RideStage ride;
    ride.prepare (rate, 500);
    ride.setWindow (53);
    ride.smart = true;
    // A positive cap leaves the ride uncapped, so the smart share alone sets its depth.
    ride.capDb = 1.0f;
    ride.ceiling = 1.0f;

    float db = 0.0f;
    for (int i = 0; i < 5 * 48000; ++i)
    {
        // Constant 2.0 against a ceiling of 1.0 needs 6.02 dB at every sample.
        float s = 2.0f;     // constant overs: need -6.02 dB
        db = ride.processSample (s, s);
    }
    EXPECT_NEAR (ride.activity, 1.0f, 1e-3f);
    // With activity fully up, the ride takes 85 % of the need: about -5.12 dB.
    EXPECT_NEAR (db, -6.0206f * 0.85f, 0.01f);
}

//==============================================================================
// Band stages

TEST (LimiterCrossover, SplitsAtItsFrequencyAndSumsToAnAllPass)
{
    // Runs one second of sine through channel 0 and returns the low, high and summed levels,
    // measured over the second half, after the filters settle.
    auto bandLevels = [] (LimiterCrossover& x, double hz)
    {
        // State is cleared so each frequency starts from rest.
        x.clearState();
        std::vector<float> low, high, sum;
        const int n = 48000;
        for (int i = 0; i < n; ++i)
        {
            float l, h;
            x.split (0, (float) std::sin (2.0 * pi * hz * i / rate), l, h);
            low.push_back (l);
            high.push_back (h);
            sum.push_back (l + h);
        }
        return std::array<double, 3> { toneLevelDb (low, 24000, 24000, rate, hz),
                                       toneLevelDb (high, 24000, 24000, rate, hz),
                                       toneLevelDb (sum, 24000, 24000, rate, hz) };
    };

    LimiterCrossover x;
    x.design (rate, 120.0f);
    // The summed bands stay at 0 dB within 0.01 dB from 40 Hz to 5 kHz.
    for (const double hz : { 40.0, 120.0, 500.0, 5000.0 })
        EXPECT_NEAR (bandLevels (x, hz)[2], 0.0, 0.01) << hz;

    // At the crossover frequency each band is down 6.02 dB.
    const auto atCross = bandLevels (x, 120.0);
    EXPECT_NEAR (atCross[0], -6.02, 0.05);
    EXPECT_NEAR (atCross[1], -6.02, 0.05);
    // 480 Hz is two octaves above 120 Hz and 30 Hz two octaves below, so a 24 dB per octave slope
    // puts each above 47 dB down.
    EXPECT_LT (bandLevels (x, 480.0)[0], -47.0);   // 24 dB per octave
    EXPECT_LT (bandLevels (x, 30.0)[1], -47.0);

    // Limits of the design frequency, and the 0.5 Hz hysteresis.
    LimiterCrossover low, high;
    low.design (rate, 10.0f);
    high.design (rate, 40.0f);
    // Designs at 10 Hz and 40 Hz give the same coefficient, so low design frequencies are clamped.
    EXPECT_EQ (low.lowPass.b0, high.lowPass.b0);
    const float b0 = x.lowPass.b0;
    // A 0.5 Hz move keeps the coefficients, a 1 Hz move redesigns.
    x.follow (rate, 120.5f);
    EXPECT_EQ (x.lowPass.b0, b0);
    x.follow (rate, 121.0f);
    EXPECT_NE (x.lowPass.b0, b0);
    LimiterCrossover top;
    top.design (8000.0, 300.0f);
    // After redesign at a 600 Hz rate, the frequency is capped at 270 Hz and the pole coefficient
    // stays below 1.
    top.design (600.0, 300.0f);   // capped at 0.45 x 600 = 270 Hz: stays stable
    EXPECT_LT (std::abs (top.lowPass.a2), 1.0f);
}

TEST (MultibandPreStage, UnderFullScaleItOnlySplitsAndSumsAndSolosItsBands)
{
    juce::Random random (12);
    std::vector<float> l (4000), r (4000);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = 0.4f * (2.0f * random.nextFloat() - 1.0f);
        r[i] = 0.4f * (2.0f * random.nextFloat() - 1.0f);
    }

    LimiterShape shape;
    // Each run uses a fresh stage; the gain callback always returns 1, so no band gain is ever
    // applied.
    auto run = [&] (LimiterSolo solo, std::vector<float> a, std::vector<float> b)
    {
        MultibandPreStage stage;
        stage.prepare (rate);
        stage.configure (rate, 120.0f, 5.0f, 1.0f, 13.0f, 10.0f);
        LimiterBrickStage brick;
        float lowMin, highMin;
        stage.process (a.data(), b.data(), (int) a.size(), [] (int) { return 1.0f; }, solo, brick, shape, 0.96605f,
                       nullptr, lowMin, highMin);
        // With no reduction, both band minima stay at 0 dB.
        EXPECT_EQ (lowMin, 0.0f);
        EXPECT_EQ (highMin, 0.0f);
        return std::make_pair (a, b);
    };

    LimiterCrossover reference;
    reference.design (rate, 120.0f);
    const auto plain = run ({}, l, r);
    // Solo flags are low, high and limited; with both low and high set the low band is output.
    const auto lowSolo = run ({ true, true, false }, l, r);    // both solos: the low band wins
    const auto limitedSolo = run ({ true, false, true }, l, r);
    for (size_t i = 0; i < l.size(); ++i)
    {
        float lowL, highL, lowR, highR;
        reference.split (0, l[i], lowL, highL);
        reference.split (1, r[i], lowR, highR);
        // The unsoloed output is exactly the sum of the reference bands, channel by channel.
        ASSERT_EQ (plain.first[i], lowL + highL);
        ASSERT_EQ (plain.second[i], lowR + highR);
        // A low solo outputs the low band scaled by the ceiling.
        ASSERT_EQ (lowSolo.first[i], lowL * 0.96605f);
        // A limited solo comes 64 samples later.
        if (i >= 64)
        {
            // A limited solo matches the plain low solo shifted by 64 samples, the brick stage's
            // delay.
            ASSERT_EQ (limitedSolo.first[i], lowSolo.first[i - 64]);
        }
    }
}

TEST (LimiterBrickStage, Delays64SamplesAndKeepsHotPairsAtFullScale)
{
    LimiterShape shape;
    LimiterBrickStage brick;
    brick.setReleaseMs (rate, 2.0f);
    std::atomic<int> events { 0 };
    juce::Random random (2);

    float peak = 0.0f;
    for (int i = 0; i < 20000; ++i)
    {
        const float a = hotSample (random), b = hotSample (random);
        float l, r;
        // brick.process writes the outputs first and takes the inputs after them.
        brick.process (l, r, a, b, shape, &events);
        peak = std::max ({ peak, std::abs (l), std::abs (r) });
    }
    // Hot pairs leave at or under full scale and count at least one event.
    EXPECT_LE (peak, 1.0f + 1e-6f);
    EXPECT_GT (events.load(), 0);

    LimiterBrickStage quiet;
    quiet.setReleaseMs (rate, 2.0f);
    for (int i = 0; i < 200; ++i)
    {
        float l, r;
        quiet.process (l, r, i == 10 ? 0.5f : 0.0f, 0.0f, shape, nullptr);
        // A quiet 0.5 at sample 10 comes out unchanged at 74, a 64-sample delay.
        EXPECT_EQ (l, i == 74 ? 0.5f : 0.0f);
    }
}

TEST (LfDecoupleStage, FullLinkMakesBothBandsFollowTheLinkEnvelope)
{
    LimiterShape shape;
    LfDecoupleStage stage;
    stage.prepare (rate);
    // The 5 ms and 150 ms passed to configure reappear below as the hand envelope's attack and
    // release.
    stage.configure (rate, 120.0f, 150.0f, 5.0f, 8.0f, 100.0f);
    LimiterBrickStage brick, referenceBrick;
    brick.setReleaseMs (rate, 2.0f);
    referenceBrick.setReleaseMs (rate, 2.0f);
    LimiterCrossover reference;
    reference.design (rate, 120.0f);

    // The link envelope, followed by hand: both bands take it, so the output
    // is the all-pass sum times that one gain.
    const float lowAtk = limiterAttackCoefficient (rate, 5.0f), lowRel = limiterTimeCoefficient (rate, 150.0f);
    float linkEnv = 0.0f;
    juce::Random random (6);
    for (int i = 0; i < 6000; ++i)
    {
        const float gainDb = (i / 1000) % 2 == 0 ? -6.0f : 0.0f;
        const float a = 0.8f * (2.0f * random.nextFloat() - 1.0f), b = 0.8f * (2.0f * random.nextFloat() - 1.0f);
        float l, r;
        stage.process (l, r, a, b, gainDb, {}, brick, shape, 1.0f, nullptr);

        // The envelope attacks when falling to a deeper target and releases when rising; the gain
        // alternates between -6 and 0 dB every 1000 samples.
        linkEnv += (gainDb - linkEnv) * (linkEnv > gainDb ? lowAtk : lowRel);
        float lowL, highL, lowR, highR;
        reference.split (0, a, lowL, highL);
        reference.split (1, b, lowR, highR);
        const float g = limiterlaw::dbToGain (linkEnv);
        float el, er;
        // The reference applies the single link gain to both bands of each channel and then runs
        // its own brick stage, so both paths pass through the same brick delay.
        referenceBrick.process (el, er, lowL * g + highL * g, lowR * g + highR * g, shape, nullptr);
        ASSERT_NEAR (l, el, 1e-5f) << i;
        ASSERT_NEAR (r, er, 1e-5f) << i;
    }
}

//==============================================================================
// Reactive Type I controller

TEST (ReactiveLimiter, DiscreteModeIsASlewLimiterAndJerkBoundsTheChangeOfSlope)
{
    // Discrete mode, with no jerk limit and with the full jerk setting.
    for (const float jerk : { 0.0f, 100.0f })
    {
        ReactiveLimiter limiter;
        ReactiveLimiter::Parameters p;
        p.modeIndex = 0;
        p.jerkPercent = jerk;
        p.attackMs = 1.0f;
        limiter.configure (rate, p);
        const float slope = limiter.settings.attackSlope;   // 20 dB per attack time
        // 20 dB per attack time at four times the rate: 1 ms at 192 kHz is 192 steps, about 0.104
        // dB each.
        EXPECT_NEAR (slope, 20.0f / (0.001f * 4.0f * (float) rate), 1e-6f);

        ReactiveLimiter::ControllerState state;
        float previous = 0.0f, previousStep = 0.0f;
        for (int i = 0; i < 50; ++i)
        {
            // A level of 100 against 1 needs -40 dB, more than 50 steps can reach, so the gain
            // slews throughout.
            const float g = limiter.softKneeLimiterGain (state, 1.0f, 100.0f);   // needs -40 dB
            // Without jerk each step equals the slope; with it, consecutive steps may differ by no
            // more than slope/81.
            const float step = g - previous;
            if (jerk == 0.0f)
                EXPECT_NEAR (step, -slope, 1e-5f) << i;
            else
                EXPECT_LE (std::abs (step - previousStep), slope / 81.0f + 1e-6f) << i;
            previous = g;
            previousStep = step;
        }
    }
}

TEST (ReactiveLimiter, SoftKneeTargetAroundFullScale)
{
    ReactiveLimiter limiter;
    ReactiveLimiter::Parameters p;
    p.modeIndex = 1;
    p.kneePercent = 100.0f;     // 6 dB wide
    p.attackMs = 0.5f;
    p.releaseMs = 1.0f;
    p.anticipation = 0.0f;
    limiter.configure (rate, p);
    EXPECT_FLOAT_EQ (limiter.settings.kneeWidthDb, 6.0f);

    struct Row { float levelDb, targetDb; };
    // The rows fit a quadratic knee 6 dB wide centred on full scale: at -3 dB no reduction, at 0
    // dB (0 + 3)²/(2·6) = 0.75 dB, and from +3 dB up, the full overshoot.
    const Row rows[] = { { -3.0f, 0.0f }, { 0.0f, -0.75f }, { 3.0f, -3.0f }, { 9.0f, -9.0f } };
    for (const auto& row : rows)
    {
        ReactiveLimiter::ControllerState state;
        float g = 0.0f;
        for (int i = 0; i < 20000; ++i)
            g = limiter.softKneeLimiterGain (state, 1.0f, std::pow (10.0f, row.levelDb / 20.0f));
        EXPECT_NEAR (g, row.targetDb, 1e-3f) << row.levelDb;
    }
}
