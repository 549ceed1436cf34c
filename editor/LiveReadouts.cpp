// The refresh steps that bring the window alive while audio plays: latency,
// bypass veil, dependent controls and lamps; the digital screen, the meters
// tile and the meters window's feed; the gain-reduction meters, numbers and
// bubble, the input meter, the limiter read-outs and the Spectral curve.
// Message thread only: every processor value read here is an atomic, a hold
// taken by exchange, or a copy made under the lock its writer only tries.

#include "OrvelleBeta3Editor.h"
#include "plugin/AutoMasterLink.h"
#include "plugin/ProcessorLink.h"
#include "plugin/OrvelleBeta3Processor.h"

#include <algorithm>
#include <cmath>

using namespace orvelle::ui;

namespace
{
    // A missing parameter reads as zero, so an option under an unknown id counts as off.
    float rawParam (OrvelleBeta3Processor& p, const char* id)
    {
        auto* raw = p.parameters.getRawParameterValue (id);
        return raw != nullptr ? raw->load() : 0.0f;
    }

    // Loudness verdicts of the digital screen.
    constexpr juce::uint32 blue = 0xff4fc4ff, amber = 0xffe8c84a, red = 0xffff5a3a, slate = 0xff8fb8d8;

    void loudnessVerdict (float lufs, juce::String& word, juce::Colour& colour)
    {
        // Checked from silence upward. For example, -7 LUFS is above -8 but not above -6, so LOUD;
        // exactly -16 is QUIET, and -90 or below is SILENT.
        if (lufs <= -90.0f)      { word = "SILENT";    colour = juce::Colour (slate); }
        else if (lufs > -6.0f)   { word = "VERY LOUD"; colour = juce::Colour (red); }
        else if (lufs > -8.0f)   { word = "LOUD";      colour = juce::Colour (amber); }
        else if (lufs > -16.0f)  { word = "GOOD";      colour = juce::Colour (blue); }
        else                     { word = "QUIET";     colour = juce::Colour (blue); }
    }

    juce::String screenNumber (float v)
    {
        // Values at -99 or below print as -inf; all others print with one decimal.
        return v <= -99.0f ? juce::String ("-inf") : juce::String (v, 1);
    }

    // The Spectral display's vertical law: +-6 dB reach the edges, small
    // changes are magnified around the middle.
    float compressedGain (float g) noexcept
    {
        // For example, +1.5 dB maps to sqrt(0.25) * 6 = 3. Anything beyond 6 dB either way is
        // clamped to +-6 first.
        const float m = std::min (std::abs (g), 6.0f);
        return (g < 0.0f ? -1.0f : 1.0f) * std::sqrt (m / 6.0f) * 6.0f;
    }

    // Linear interpolation over ascending frequencies; outside the table the
    // nearest end's value.
    float interpolateAt (const float* freqs, const float* values, int n, float f) noexcept
    {
        // An empty table gives 0. The frequencies must ascend for upper_bound to work.
        if (n <= 0)
            return 0.0f;
        if (f <= freqs[0])
            return values[0];
        if (f >= freqs[n - 1])
            return values[n - 1];
        // f lies strictly between the ends here, so hi falls between 1 and n - 1. For example,
        // frequencies 100 and 200 with values 0 and 6 give 3 at 150 Hz.
        const int hi = (int) (std::upper_bound (freqs, freqs + n, f) - freqs);
        const int lo = hi - 1;
        const float span = freqs[hi] - freqs[lo];
        // Two equal frequencies give a zero span, and the lower entry's value is used.
        const float t = span > 0.0f ? (f - freqs[lo]) / span : 0.0f;
        return values[lo] + (values[hi] - values[lo]) * t;
    }
}

double OrvelleBeta3Editor::liveNow() const
{
    // liveClock, when set, replaces the high-resolution millisecond counter as the frame clock.
    return liveClock ? liveClock() : juce::Time::getMillisecondCounterHiRes();
}

//==============================================================================
// Window state and section lamps.
void OrvelleBeta3Editor::refreshWindowState (bool b)
{
    // Latency read-out.
    {
        // With no sample rate yet, the latency is shown against 48 kHz; 480 samples at 48000 Hz
        // reads 10.0 ms.
        const double rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;
        const auto text = juce::String ((double) processor.getLatencySamples() * 1000.0 / rate, 1) + " ms";
        // Comparing the text means the screen repaints only when the shown number changes.
        if (text != latencyScreen.valueText)
        {
            latencyScreen.valueText = text;
            latencyScreen.repaint();
        }
    }

    // Window options.
    {
        // The hands are hidden when the option reads below one half.
        const bool hideHands = rawParam (processor, "uiShowHands") < 0.5f;
        if (controlsView.overlayHidden != hideHands)
        {
            controlsView.overlayHidden = hideHands;
            controlsView.repaint();
        }
        const bool white = rawParam (processor, "uiBgWhite") > 0.5f;
        if (contentView.whiteBackground != white)
        {
            contentView.whiteBackground = white;
            contentView.repaint();
        }
        updateVersionBadges();
    }

    // Bypass veil.
    {
        // Each refresh moves the veil 18 percent of the way toward 0.72 when bypassed, or toward 0
        // otherwise, and snaps it once within 0.002. From 0, the first bypassed step reaches
        // 0.1296.
        const float target = b ? 0.72f : 0.0f;
        const float v = contentView.dimAmount;
        float next = v + (target - v) * 0.18f;
        if (std::abs (next - target) < 0.002f)
            next = target;
        contentView.dimAmount = next;
        // Steps of 0.002 or less are stored without a repaint.
        if (std::abs (next - v) > 0.002f)
            contentView.repaint();
    }

    // Input VU (fed although the face does not show it).
    {
        const float l = link::meters (processor).inputPeakDb[0].load(), r = link::meters (processor).inputPeakDb[1].load();
        // A change of 0.05 dB or less on both channels is not repainted.
        if (std::abs (l - vuMeter.levelLeft) > 0.05f || std::abs (r - vuMeter.levelRight) > 0.05f)
        {
            vuMeter.levelLeft = l;
            vuMeter.levelRight = r;
            vuMeter.repaint();
        }
    }

    // Controls that depend on a section switch are usable only while it is on
    // and nothing is bypassed.
    for (auto [control, id] : { std::pair<juce::Component*, const char*> { &bassMonoButton, "stereoOn" }, { &limTruePeakButton, "limOn" },
                                { &limCleanButton, "limOn" }, { &lowLatencyRadio, "spectralOn" }, { &highQualityRadio, "spectralOn" } })
    {
        // For example, bass mono is usable only while stereoOn is on and the window is not
        // bypassed. A disabled control is dimmed to 45 percent opacity.
        const bool want = ! b && rawParam (processor, id) > 0.5f;
        if (control->isEnabled() != want)
        {
            control->setEnabled (want);
            control->setAlpha (want ? 1.0f : 0.45f);
        }
    }

    // Analog lamps: a steady glow while the section drives, and a pulse that
    // follows the low band.
    {
        constexpr float floorDb = -17.34f, rangeDb = 16.56f, curve = 1.03f, attack = 6.0f, release = 6.66f, glowLevel = 1.0f, pulseGain = 0.76f;
        // The lamps go dark under bypass, with the analog switch off, or with drive at 0.05 or
        // below.
        const bool on = ! b && analogOnButton.getToggleState();
        const float drive = rawParam (processor, "drive");
        const bool active = on && drive > 0.05f;

        const float glowTarget = active ? glowLevel : 0.0f;
        // The glow eases 5 percent of the way per refresh toward its target, and drops to zero
        // below 0.002 when fading out.
        float g = live.analogGlow + (glowTarget - live.analogGlow) * 0.05f;
        if (glowTarget <= 0.0f && g < 0.002f)
            g = 0.0f;
        live.analogGlow = g;

        float pulse = 0.0f;
        if (active)
        {
            // Drive times 0.01, clamped to 0..1, scales the pulse.
            const float dn = juce::jlimit (0.0f, 1.0f, drive * 0.01f);
            // The low band level maps to 0..1 over 16.56 dB above the floor, then is raised to the
            // curve exponent.
            float x = juce::jlimit (0.0f, 1.0f, (link::meters (processor).lowBandLevelDb.load() - floorDb) / std::max (rangeDb, 1.0f));
            x = std::pow (x, std::max (curve, 0.2f));
            // Attack and release become time constants in sixtieths of a second. At 6 ms that is
            // 0.36, not above 1, so the coefficient stays -1 and the envelope moves 1 - e^-1,
            // about 63 percent of the gap, per refresh. Release at 6.66 ms behaves the same.
            const float ta = attack * 60.0f * 0.001f, tr = release * 60.0f * 0.001f;
            const float ca = ta > 1.0f ? -1.0f / ta : -1.0f, cr = tr > 1.0f ? -1.0f / tr : -1.0f;
            const float e = live.analogEnvelope;
            float next = e + (x - e) * (1.0f - std::exp (x > e ? ca : cr));
            if (next < 0.002f && x <= 0.0f)
                next = 0.0f;
            live.analogEnvelope = next;
            // The pulse is drive times envelope times 0.76, clamped to 0..1.
            pulse = juce::jlimit (0.0f, 1.0f, dn * next * pulseGain);
        }
        else
            live.analogEnvelope = 0.0f;

        // A lamp repaints for a change above 0.003, and always when it has to reach exactly zero.
        for (auto [lamp, value] : { std::pair<LampOverlay*, float> { &analogGlowLamp, g }, { &analogPulseLamp, pulse } })
            if (std::abs (lamp->opacity - value) > 0.003f || (value == 0.0f && lamp->opacity != 0.0f))
            {
                lamp->opacity = value;
                lamp->repaint();
            }
    }
}

//==============================================================================
// Level and loudness read-outs, the meters tile and the meters window's feed.
void OrvelleBeta3Editor::refreshLevelReadouts()
{
    // Each reading is taken once at the start, so the screen, the meters window and the held peak
    // all see the same values.
    const auto& m = link::meters (processor);
    const float st = m.shortTermLufs.load(), integ = m.integratedLufs.load();
    const bool tp = rawParam (processor, "limTruePeak") > 0.5f;
    const float pl = m.samplePeakDb[0].load(), pr = m.samplePeakDb[1].load(), truePeak = m.truePeakDb.load();

    // The meters window counts as shown only when its panel and window both exist and the window
    // is visible; the processor is told on every refresh.
    const bool shown = metersPanel != nullptr && metersWindow != nullptr && metersWindow->isVisible();
    link::setMetersPanelVisible (processor, shown);
    // However the window went away (its own close button included), the stereo
    // bands stop and no audition outlives it; however it came back, they run.
    if (shown != live.metersWereShown)
    {
        live.metersWereShown = shown;
        // Runs only on a change of shown state, so the bands and the audition are switched once
        // per transition.
        link::setPanBandsEnabled (processor, shown);
        if (! shown)
            link::setAudition (processor, false, 0.0f);
    }

    // The spectrum the tile and the meters window draw, copied once.
    SpectrumSnapshot spectrum;
    {
        // The snapshot is copied under the engine's lock and drawn from the copy, so the lock is
        // held only for the copy.
        auto& engine = link::analysisEngine (processor);
        const juce::ScopedLock lock (engine.snapshotMutex);
        spectrum = engine.snapshot;
    }

    // Held peak, correlation, loudness history; the window's cells, bar meter,
    // stereo bands and spectrum only while it is shown.
    if (metersPanel != nullptr)
    {
        kestrum::MeterTickInput in;
        in.shortTermLufs = st;
        in.integratedLufs = integ;
        in.samplePeakLeftDb = pl;
        in.samplePeakRightDb = pr;
        in.truePeakDb = truePeak;
        in.rmsLeftDb = m.rmsDb[0].load();
        in.rmsRightDb = m.rmsDb[1].load();
        in.correlation = m.correlation.load();
        // Taken on every tick: while the window is hidden they are let go, so
        // its maxima count only what played while it was shown.
        in.samplePeakMaxDb = kestrum::gainToMaxDb (link::takeSamplePeakMax (processor));
        in.truePeakMaxDb = kestrum::gainToMaxDb (link::takeTruePeakMax (processor));
        in.auditionActive = link::auditionActive (processor);
        // The held peak is fed every block's peak too, not only the decaying
        // reading this tick happens to see.
        in.heldPeakSourceDb = tp ? std::max (truePeak, in.truePeakMaxDb) : std::max ({ pl, pr, in.samplePeakMaxDb });
        in.windowShown = shown;

        // Bands are read only while the window is shown; when it is hidden, the tick gets null
        // band and spectrum pointers.
        PanBandSnapshot bands;
        if (shown)
            bands = link::panBands (processor);
        meterRefresh.tick (in, *metersPanel, shown ? &bands : nullptr, shown ? &spectrum : nullptr);
    }
    // Without a panel, the held peak keeps whatever value meterRefresh last produced.
    live.peakHoldDb = meterRefresh.peakHoldDb;

    // Digital screen.
    if (digitalScreen.items.size() == 5)
    {
        // The old items are copied so that a change can be detected field by field after the
        // rewrite.
        const auto old = digitalScreen.items;
        auto& items = digitalScreen.items;
        const float hold = live.peakHoldDb;

        items[0].label = "LUFS S";
        loudnessVerdict (st, items[0].word, items[0].colour);
        items[0].value = screenNumber (st);
        items[1].label = "LUFS I";
        loudnessVerdict (integ, items[1].word, items[1].colour);
        items[1].value = screenNumber (integ);
        for (int i = 0; i < 2; ++i)
        {
            items[(size_t) i].showBar = false;
            items[(size_t) i].barPosition = 0.5f;
        }

        items[2].label = tp ? "dBTP" : "PEAK";
        items[2].word = {};
        items[2].value = screenNumber (hold);
        items[2].colour = juce::Colour (hold >= 0.0f ? red : blue);
        items[2].showBar = false;
        items[2].barPosition = 0.5f;

        // Dynamics is the held peak minus short-term loudness, floored at 0, and 0 when either
        // side is at -90 or below. A hold of -1 dB at -9 LUFS gives 8.0, which reads PUNCHY.
        const float d = (hold > -90.0f && st > -90.0f) ? std::max (hold - st, 0.0f) : 0.0f;
        items[3].label = "DYNAMICS";
        items[3].word = d >= 10.0f ? "DYNAMIC" : d >= 6.0f ? "PUNCHY" : d >= 4.0f ? "DENSE" : "FLAT";
        items[3].value = juce::String (d, 1);
        items[3].colour = juce::Colour (items[3].word == "FLAT" ? amber : blue);
        items[3].showBar = false;
        items[3].barPosition = 0.5f;

        const float c0 = meterRefresh.smoothedCorrelation;
        items[4].label = "STEREO";
        // Correlation below -0.15 reads PHASE and above 0.999 reads MONO. The bar maps -1..+1 onto
        // 0..1, so 0.5 sits at 0.75.
        items[4].word = c0 < -0.15f ? "PHASE" : c0 > 0.999f ? "MONO" : "OK";
        items[4].value = {};
        items[4].colour = juce::Colour (items[4].word == "PHASE" ? red : blue);
        items[4].showBar = true;
        items[4].barPosition = juce::jlimit (0.0f, 1.0f, (c0 + 1.0f) * 0.5f);

        for (size_t i = 0; i < 5; ++i)
        {
            const auto& a = items[i];
            const auto& o = old[i];
            // Any visible difference marks the screen dirty. The flag lasts until a repaint, which
            // happens only on every fourth tick, so a change seen on another tick is still drawn
            // later.
            if (a.word != o.word || a.value != o.value || a.colour != o.colour || a.showBar != o.showBar || a.label != o.label
                || std::abs (a.barPosition - o.barPosition) >= 0.004f)
                live.digitalScreenDirty = true;
        }
        if (live.digitalScreenDirty && tickCount % 4 == 0)
        {
            live.digitalScreenDirty = false;
            digitalScreen.repaint();
        }
    }

    // Meters tile.
    {
        // The first valid snapshot always counts as a change. After that, the 31 third-octave
        // levels are compared with a 0.1 dB tolerance and the 160 curve points with 0.05 dB.
        bool changed = ! live.tileSnapshotValid;
        for (int i = 0; i < 31 && ! changed; ++i)
            changed = std::abs (spectrum.thirdOctaveLevelsDb[i] - live.tileSnapshot.thirdOctaveLevelsDb[i]) > 0.1f;
        for (int i = 0; i < 160 && ! changed; ++i)
            changed = std::abs (spectrum.bandGainCurveDb[i] - live.tileSnapshot.bandGainCurveDb[i]) > 0.05f;
        live.tileSnapshot = spectrum;
        live.tileSnapshotValid = true;
        if (changed)
            live.metersTileDirty = true;
        // The tile repaints at most every other tick, and a pending change waits for the next even
        // tick.
        if (live.metersTileDirty && tickCount % 2 == 0)
        {
            live.metersTileDirty = false;
            metersTile.repaint();
        }
    }
}

void OrvelleBeta3Editor::paintMetersTile (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // Nothing is drawn before the first snapshot arrives.
    if (! live.tileSnapshotValid)
        return;
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight(), bottom = y + h;
    // Maps 20 Hz to 20 kHz onto 0..1 over three decades; 632 Hz sits at about 0.5, and anything
    // below 20 Hz at 0.
    auto edge = [] (float t) { return t < 20.0f ? 0.0f : std::log10 (juce::jlimit (20.0f, 20000.0f, t) / 20.0f) / 3.0f; };
    const auto* f = thirdOctaveCentresHz;
    for (int i = 0; i < 31; ++i)
    {
        // Each bar runs from the geometric mean of its centre and the previous centre to the mean
        // with the next. The outer bars reach the tile's edges.
        const float left = i == 0 ? x : x + w * edge (std::sqrt (f[i - 1] * f[i]));
        const float right = i == 30 ? x + w : x + w * edge (std::sqrt (f[i] * f[i + 1]));
        // Levels get a tilt of +3 dB per octave around 1 kHz: 4 kHz gains 6 dB and 250 Hz loses 6
        // dB.
        float level = live.tileSnapshot.thirdOctaveLevelsDb[i] + 3.0f * std::log2 (juce::jlimit (20.0f, 20000.0f, f[i]) / 1000.0f);
        level = std::min (level, 0.0f);
        // A NaN fails this test too and becomes -90.
        if (! (level >= -90.0f))
            level = -90.0f;
        // 0 dB reaches the top of the tile and -90 dB the bottom.
        const float top = y + h * level / -90.0f;
        const float barWidth = std::max (right - left - 0.8f, 0.8f);
        // A wider, fainter bar is drawn behind each main bar.
        g.setColour (juce::Colour (0x4c8bffc0));
        g.fillRect (juce::Rectangle<float> (left - 0.2f, top, barWidth + 1.2f, bottom - top));
        g.setColour (juce::Colour (0xe68bffc0));
        g.fillRect (juce::Rectangle<float> (left + 0.4f, top, barWidth, bottom - top));
    }
}

//==============================================================================
// Gain-reduction and section read-outs.
void OrvelleBeta3Editor::refreshSectionReadouts (bool b)
{
    // Taking a hold exchanges it out, so each one is taken once here and only the copies are used
    // below.
    auto& h = link::holds (processor);

    // The holds, each taken once.
    float bandGr[3];
    for (int i = 0; i < 3; ++i)
        bandGr[i] = h.glueBandGrHoldDb[i].take();
    const float glueGr = h.glueGrHoldDb.take();
    const float detailLift = h.detailLiftHoldDb.take();
    const float clipGr = h.clipperGrHoldDb.take();
    const float limiterGr = h.limiterGrHoldDb.take();

    // Frame time.
    const double now = liveNow();
    // The frame time is clamped to 1..200 ms; the first refresh assumes 16.7 ms.
    const float dt = live.lastRefreshMs > 0.0 ? (float) juce::jlimit (1.0, 200.0, now - live.lastRefreshMs) : 16.7f;
    live.lastRefreshMs = now;

    // Section meters: a rise shows at once, a fall eases back.
    {
        // Empty while this window's AutoMaster run captures and analyses. An
        // Auto Input pass leaves them to their holds: the chain is bypassed
        // while it listens, so they simply fall back.
        const bool runUnderWay = autoMaster->uiState == AutoMasterDriver::running;
        // At 16.7 ms a falling meter closes about 13 percent of the gap per refresh.
        const float a = 1.0f - std::exp (-dt / 120.0f);
        auto follow = [&] (float& level, float target)
        {
            if (runUnderWay)
            {
                level = 0.0f;
                return;
            }
            const float t = juce::jlimit (0.0f, 1.0f, target);
            if (t > level)
                level = t;
            else
            {
                level += (t - level) * a;
                if (std::abs (level - t) < 0.004f)
                    level = t;
            }
        };
        // Scaled so that -8 dB of band reduction, +6 dB of Detail lift, or -10 dB of clipper or
        // limiter reduction fills a meter; -4 dB on a band gives 0.5.
        follow (live.glueLowBarLevel, bandGr[0] * -1.0f / 8.0f);
        follow (live.glueMidBarLevel, bandGr[1] * -1.0f / 8.0f);
        follow (live.glueHighBarLevel, bandGr[2] * -1.0f / 8.0f);
        follow (live.detailBarLevel, detailLift / 6.0f);
        follow (live.clipBarLevel, clipGr * -1.0f / 10.0f);
        follow (live.limiterBarLevel, limiterGr * -1.0f / 10.0f);
        for (auto [meter, level] : { std::pair<GradientMeter*, float> { &glueLowMeter, live.glueLowBarLevel }, { &glueMidMeter, live.glueMidBarLevel },
                                     { &glueHighMeter, live.glueHighBarLevel }, { &detailMeter, live.detailBarLevel },
                                     { &clipMeter, live.clipBarLevel }, { &limiterMeter, live.limiterBarLevel } })
            if (std::abs (level - meter->value) > 0.002f || (level == 0.0f && meter->value != 0.0f))
            {
                // A meter repaints for changes above 0.002, and always when it has to reach zero.
                meter->value = level;
                meter->repaint();
            }
    }

    // Input meter.
    {
        const float lo = inputMeter.minDb, hi = inputMeter.maxDb;
        float rms[2], peak[2];
        float peakDb = -100.0f;
        for (int c = 0; c < 2; ++c)
        {
            const float rmsDb = link::meters (processor).inputRmsDb[c].load(), pDb = link::meters (processor).inputPeakDb[c].load();
            // Levels map linearly between the meter's minimum and maximum dB and are clamped to
            // 0..1.
            rms[c] = juce::jlimit (0.0f, 1.0f, (rmsDb - lo) / (hi - lo));
            const float p = juce::jlimit (0.0f, 1.0f, (pDb - lo) / (hi - lo));
            float shownPeak = inputMeter.peak[c];
            if (p > shownPeak)
                shownPeak = p;
            else
            {
                // A falling peak closes 22 percent of the gap per refresh, whatever the frame
                // time.
                shownPeak += (p - shownPeak) * 0.22f;
                if (std::abs (shownPeak - p) < 0.0015f)
                    shownPeak = p;
            }
            peak[c] = shownPeak;
            peakDb = std::max (peakDb, pDb);
        }
        auto& held = live.inputPeakHoldDb;
        // The number holds the loudest peak and then falls 0.05 dB per refresh; from -3 dB into
        // silence it takes 20 refreshes to drop 1 dB.
        held = peakDb > held ? peakDb : std::max (held - 0.05f, peakDb);
        // -99 dB or below reads -inf, and 0 dB or above gets a plus sign.
        juce::String text = held <= -99.0f ? juce::String ("-inf") : (held >= 0.0f ? "+" : "") + juce::String (held, 1);
        text << " dB";

        bool moved = false;
        for (int c = 0; c < 2; ++c)
        {
            // Values are stored on every refresh, but a repaint waits for a move above 0.0012 or
            // new text.
            moved = moved || std::abs (rms[c] - inputMeter.rms[c]) > 0.0012f || std::abs (peak[c] - inputMeter.peak[c]) > 0.0012f;
            inputMeter.rms[c] = rms[c];
            inputMeter.peak[c] = peak[c];
        }
        if (text != inputMeter.text || moved)
        {
            inputMeter.text = text;
            inputMeter.repaint();
        }
    }

    // Gain-reduction numbers: more reduction shows at once and holds 320 ms,
    // then the number eases back.
    {
        const float bFactor = 1.0f - std::exp (-dt / 95.0f);
        auto reduction = [&] (float& shown, float& holdMs, float value)
        {
            // Reductions are negative dB, so a smaller value means deeper reduction. It shows at
            // once and restarts the 320 ms hold, which counts down by frame time. After the hold
            // the number eases back about 16 percent per 16.7 ms frame.
            if (value < shown)
            {
                shown = value;
                holdMs = 320.0f;
            }
            else if (holdMs > 0.0f)
                holdMs -= dt;
            else
            {
                shown += (value - shown) * bFactor;
                if (std::abs (shown - value) < 0.05f)
                    shown = value;
            }
        };
        reduction (live.glueGrShownDb, live.glueGrHoldMs, glueGr);
        reduction (live.clipGrShownDb, live.clipGrHoldMs, clipGr);
        reduction (live.limiterGrShownDb, live.limiterGrHoldMs, limiterGr);
        {
            // The Detail lift, the other way up.
            float shown = -live.detailLiftShownDb;
            // The lift is positive, so it is negated, passed through the same rule, and negated
            // back.
            reduction (shown, live.detailLiftHoldMs, -detailLift);
            live.detailLiftShownDb = -shown;
        }

        const float maxFactor = 1.0f - std::exp (-dt / 600.0f);
        auto maximum = [&] (float& mx, float& holdMs, float value)
        {
            // A reading more than 0.005 dB below the maximum replaces it and holds for 2.5 s.
            // After that the maximum eases back with a 600 ms time constant, and snaps to 0 once
            // it and the reading are both above -0.05 dB.
            if (mx - 0.005f > value)
            {
                mx = value;
                holdMs = 2500.0f;
            }
            else if (holdMs > 0.0f)
                holdMs -= dt;
            else
            {
                mx += (value - mx) * maxFactor;
                if (value > -0.05f && mx > -0.05f)
                    mx = 0.0f;
            }
        };
        maximum (live.clipGrMaxDb, live.clipGrMaxHoldMs, clipGr);
        maximum (live.limiterGrMaxDb, live.limiterGrMaxHoldMs, limiterGr);
    }

    // Bubble over the clipper and limiter meters. The pointer is asked where
    // it is (a round trip to the display) only while it is over this window.
    {
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        auto* under = mouse.getComponentUnderMouse();
        // Outside the window the bubble gets a point far from every meter, which hides it.
        if (under == this || isParentOf (under))
            updateGrBubble (controlsView.getLocalPoint (nullptr, mouse.getScreenPosition()));
        else
            updateGrBubble ({ -1.0e6f, -1.0e6f });
    }

    // Loudness, correlation and the four bars.
    {
        // The loudness number settles slowly enough to be read; the correlation bar follows quickly.
        live.lufsShown += (link::meters (processor).shortTermLufs.load() - live.lufsShown) * std::min (1.0f, 0.18f * dt / 16.7f);
        // Both follow rates scale with frame time. At 16.7 ms loudness moves 18 percent and
        // correlation 40 percent of the way per refresh, and neither moves more than the whole
        // gap.
        live.correlationShown += (link::meters (processor).correlation.load() - live.correlationShown) * std::min (1.0f, 0.4f * dt / 16.7f);
        auto feed = [] (float& field, float value, juce::Component& widget)
        {
            // A widget repaints for a change above 0.005, and always when it has to reach exactly
            // zero.
            if (std::abs (value - field) > 0.005f || (value == 0.0f && field != 0.0f))
            {
                field = value;
                widget.repaint();
            }
        };
        feed (glueGrBar.value, live.glueGrShownDb, glueGrBar);
        feed (detailBar.value, live.detailLiftShownDb, detailBar);
        feed (clipGrBar.value, live.clipGrShownDb, clipGrBar);
        feed (limGrBar.value, live.limiterGrShownDb, limGrBar);
        feed (correlationBar.value, live.correlationShown, correlationBar);
        feed (lufsDisplay.value, live.lufsShown, lufsDisplay);
    }

    // The limiter's developer read-outs (hidden on the face).
    limGrMainLabel.setText ("MAIN:" + juce::String (h.limiterMainEventCount.load()) + "  LF:" + juce::String (h.limiterLfEventCount.load()),
                            juce::dontSendNotification);
    // These labels are set on every refresh, with no change test.
    limGrBandsLabel.setText ("GR  LO:" + juce::String (h.multibandGrDb[0].load(), 1) + "  HI:" + juce::String (h.multibandGrDb[1].load(), 1)
                                 + "  BW:" + juce::String (h.brickwallGrDb.load(), 1),
                             juce::dontSendNotification);

    // Spectral's detail controls stay hidden.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &spectralCutOnlyButton, &spectralSmoothKnob, &spectralSmoothLabel,
                                                                       &spectralReturnKnob, &spectralReturnLabel, &spectralProtectKnob,
                                                                       &spectralProtectLabel, &spectralMaxFreqKnob, &spectralMaxFreqLabel,
                                                                       &spectralTameKnob, &spectralTameLabel })
        c->setVisible (false);

    // The Spectral display is refreshed last, with the same bypass flag.
    refreshSpectralDisplay (b);
}

void OrvelleBeta3Editor::updateGrBubble (juce::Point<float> mouse)
{
    // Hover counts within 10 pixels to either side and 8 above or below a meter. The clipper wins
    // where the two zones overlap.
    auto grown = [] (const juce::Component& c) { return c.getBounds().toFloat().expanded (10.0f, 8.0f); };
    const juce::Component* meter = nullptr;
    float shown = 0.0f, mx = 0.0f;
    if (grown (clipMeter).contains (mouse))
    {
        meter = &clipMeter;
        shown = live.clipGrShownDb;
        mx = live.clipGrMaxDb;
    }
    else if (grown (limiterMeter).contains (mouse))
    {
        meter = &limiterMeter;
        shown = live.limiterGrShownDb;
        mx = live.limiterGrMaxDb;
    }
    // With no meter under the pointer, or while the intro layout is active, the bubble hides.
    if (meter == nullptr || introLayoutActive)
    {
        if (grBubble.isVisible())
            grBubble.setVisible (false);
        return;
    }

    // Reductions shallower than 0.05 dB print as 0.0, and the maximum is added only when it is at
    // least that deep. For example, -2.34 with a -5.0 maximum reads "-2.3 dB  (max -5.0)".
    juce::String text = juce::String (shown < -0.049f ? shown : 0.0f, 1) + " dB";
    if (mx < -0.049f)
        text << "  (max " << juce::String (mx, 1) << ")";
    const float textWidth = std::ceil (GrBubble::textFont().getStringWidthFloat (text));
    const auto mb = meter->getBounds();
    // The bubble goes to the right of the meter when the meter, the text and 24 pixels of margin
    // fit within 733; otherwise it sits to the left.
    const float x = (float) mb.getX() + (float) mb.getWidth() + textWidth + 24.0f < 733.0f ? (float) mb.getRight() + 8.0f
                                                                                            : (float) mb.getX() - textWidth - 24.0f;
    // The bubble centres on the meter vertically, with the centre capped at 887, and sits 2 pixels
    // from the top when near the top edge.
    const float centre = std::min ((float) mb.getCentreY(), 887.0f);
    const float y = centre < 11.0f ? 2.0f : centre - 9.0f;
    grBubble.setBounds (juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (textWidth + 16.0f), 19);
    if (text != grBubble.text)
    {
        grBubble.text = text;
        grBubble.repaint();
    }
    grBubble.setVisible (true);
    // The bubble is brought to the front without focus each time it shows.
    grBubble.toFront (false);
}

//==============================================================================
// Spectral display: the gain the section applies, from the fixed-size display
// record the chain publishes (never its live vectors).
void OrvelleBeta3Editor::refreshSpectralDisplay (bool b)
{
    constexpr int points = SpectralVis::numPoints;
    auto& vis = spectralVis;
    // The curve is computed only for a display linked to a processor; an unlinked one gets only
    // sectionOn and the sample rate.
    const bool linked = vis.processor != nullptr;
    vis.sampleRate = processor.getSampleRate();

    bool computed = false;
    // Under bypass, or with the section off, a linked display fades by 20 percent per refresh and
    // keeps its last curve.
    if (b)
    {
        vis.sectionOn = false;
        if (linked)
            vis.fade *= 0.8f;
    }
    else
    {
        vis.sectionOn = spectralOnButton.getToggleState();
        if (linked && ! vis.sectionOn)
            vis.fade *= 0.8f;
        else if (linked && link::spectralDisplay (processor).read (live.spectral) > 0)
        {
            const auto& s = live.spectral;
            // The bin count is clamped to the snapshot's capacity, and fewer than two bins leave
            // the curve as it was.
            const int n = juce::jlimit (0, SpectralDisplaySnapshot::maxBins, s.numBins);
            if (n >= 2)
            {
                // The buffers are sized once to the display's point count, with levels starting at
                // -100 dB.
                if (live.targetGain.size() != (size_t) points)
                {
                    live.targetGain.assign ((size_t) points, 0.0f);
                    live.smoothedGain.assign ((size_t) points, 0.0f);
                    live.levelDb.assign ((size_t) points, -100.0f);
                    vis.curve.assign ((size_t) points, 0.0f);
                }

                // A missing rate falls back to 44.1 kHz.
                const float rate = s.sampleRate > 1.0f ? s.sampleRate : 44100.0f;
                // With the max-frequency split on, gain is shown only up to that frequency, capped
                // at 20 kHz.
                const float gainTop = s.maxFreqSplitOn ? std::min (s.maxFreqHz, 20000.0f) : 20000.0f;
                for (int i = 0; i < points; ++i)
                {
                    const float f = SpectralVis::frequencyOf (i, points, rate);
                    float g = 0.0f, level = -100.0f;
                    // Points below 20 Hz or above 0.49 of the rate keep 0 dB gain and a -100 dB
                    // level.
                    if (f >= 20.0f && f <= 0.49f * rate)
                    {
                        if (f <= gainTop)
                        {
                            g = interpolateAt (s.freqHz.data(), s.gainDb.data(), n, f);
                            // Above 35 percent of the top, the gain tapers linearly to zero at the
                            // top; with a 10 kHz top, 6.75 kHz keeps half.
                            if (s.maxFreqSplitOn && f > 0.35f * gainTop)
                                g *= juce::jlimit (0.0f, 1.0f, (gainTop - f) / (0.65f * gainTop));
                        }
                        if (f <= 20000.0f)
                            level = interpolateAt (s.freqHz.data(), s.levelDb.data(), n, f);
                    }
                    // Non-finite results are replaced by 0 dB gain and a -100 dB level before
                    // smoothing.
                    live.targetGain[(size_t) i] = std::isfinite (g) ? g : 0.0f;
                    live.levelDb[(size_t) i] = std::isfinite (level) ? level : -100.0f;
                }

                // Follow the target only while there is music to analyse.
                int loud = 0;
                float loudest = -100.0f;
                for (int i = 1; i < points; ++i)
                    if (live.levelDb[(size_t) i] > -90.0f)
                    {
                        ++loud;
                        loudest = std::max (loudest, live.levelDb[(size_t) i]);
                    }
                // Signal means at least 11 points above -90 dB with the loudest above -60; point 0
                // is left out of the count. With signal the curve moves 40 percent toward the
                // target per refresh; without it, each point decays 22 percent toward zero.
                const bool signal = loud >= 11 && loudest > -60.0f;
                for (int i = 0; i < points; ++i)
                {
                    auto& sm = live.smoothedGain[(size_t) i];
                    sm = signal ? sm + (live.targetGain[(size_t) i] - sm) * 0.4f : sm * 0.78f;
                }
                // The points the display draws (20 Hz to 20 kHz) are blurred among
                // themselves: the zeros that stand in for the frequencies off the
                // axis would otherwise bend both ends of the curve toward 0 dB.
                int firstDrawn = points, lastDrawn = -1;
                for (int i = 1; i < points; ++i)
                {
                    const float f = SpectralVis::frequencyOf (i, points, rate);
                    if (f > 20000.0f)
                        break;
                    if (f >= 20.0f)
                    {
                        firstDrawn = std::min (firstDrawn, i);
                        lastDrawn = i;
                    }
                }
                for (int i = 0; i < points; ++i)
                {
                    const bool drawn = i >= firstDrawn && i <= lastDrawn;
                    const int lo = drawn ? firstDrawn : 0, hi = drawn ? lastDrawn : points - 1;
                    auto at = [&] (int k) { return live.smoothedGain[(size_t) juce::jlimit (lo, hi, k)]; };
                    // A 1-2-3-2-1 blur divided by 9. Indexes are clamped to the drawn range for
                    // drawn points and to the whole array for the rest, so the ends repeat their
                    // edge values.
                    vis.curve[(size_t) i] = (at (i - 2) + 2.0f * at (i - 1) + 3.0f * at (i) + 2.0f * at (i + 1) + at (i + 2)) / 9.0f;
                }
                vis.sampleRate = rate;   // drawn on the grid it was computed on
                // A freshly computed curve restores full fade and brightness.
                vis.fade = 1.0f;
                vis.brightness = 1.0f;
                computed = true;
            }
        }
    }
    juce::ignoreUnused (computed);

    // Repaint what changed visibly, at most every other tick.
    bool changed = vis.sectionOn != live.drawnSectionOn || std::abs (vis.fade - live.drawnFade) > 0.01f
                || vis.curve.size() != live.drawnGain.size();
    // Changes are judged on the compressed scale the display draws, so the 0.02 threshold is finer
    // for gains near 0 dB.
    for (size_t i = 0; ! changed && i < vis.curve.size(); ++i)
        changed = std::abs (compressedGain (vis.curve[i]) - compressedGain (live.drawnGain[i])) > 0.02f;
    if (changed)
        live.repaintPending = true;
    // The drawn state is recorded only when a repaint is made, so later comparisons are against
    // what is on screen.
    if (live.repaintPending && tickCount % 2 == 0)
    {
        live.repaintPending = false;
        live.drawnSectionOn = vis.sectionOn;
        live.drawnFade = vis.fade;
        live.drawnGain = vis.curve;
        vis.repaint();
    }
}
