/*
 * Builds the hidden developer fine-tune window from a fixed table of row specs.
 * buildFineTuneWindow walks the table in order and adds each entry to a FineTuneView as a header,
 * a button, or a slider or toggle bound to a parameter of the AudioProcessorValueTreeState, so
 * moving a control writes the parameter directly. A row whose parameter ID the tree lacks is
 * dropped. The view's height is the sum of fixed per-row heights, and the view sits in a
 * vertical-only Viewport whose visible height is capped by the primary display. A gain-reduction
 * bar sits above the rows; the caller smooths each reading through AirReductionFollower::feed and
 * hands the held value to FineTuneView::setLiveReduction.
 */
#include "FineTuneWindow.h"

#include <cmath>

namespace orvelle::ui
{
namespace
{
    // Colours shared by the view's background, the header labels and the row text.
    // windowBackground is also passed to the DevWindow so the frame and the view paint the same
    // colour.
    const juce::Colour windowBackground { 0xff14161c };
    const juce::Colour headerColour { 0xff8ff0c0 };
    const juce::Colour rowTextColour { 0xffcfe6ff };

    // Spec strings are UTF-8 literals, and some hold accented or arrow characters, so they go
    // through fromUTF8 rather than the plain char* String constructor. It is only ever called on
    // non-null pointers: help text is converted for slider and toggle rows only, never for headers
    // or buttons.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

// Built once on first call as a function-local static and returned by reference, so callers can
// hold on to it. Vector order is display order. Buttons are matched to actions by their position
// among the button rows only: the first five map, in order, to openMeters, openPlacement,
// openEyes, openGaze and openIntro. Inserting a button anywhere shifts that mapping, and a sixth
// button gets an empty callback.
const std::vector<FineTuneRowSpec>& fineTuneRowSpecs()
{
    using RowKind = FineTuneRowKind;
    // Each entry is kind, parameter ID, label, help. Header and button rows carry null for the ID
    // and the help. Slider and toggle rows must carry a non-null ID, because it is turned into a
    // juce::String and looked up in the tree.
    static const std::vector<FineTuneRowSpec> specs {
    { RowKind::button, nullptr, "Open Kestrum + settings (masks / X-Y)", nullptr },
    { RowKind::button, nullptr, "Open placement tuner (LEDs / LL-HQ / Type I-II)", nullptr },
    { RowKind::button, nullptr, "Open Eyes tuner (reposition the eyes video)", nullptr },

    { RowKind::header, nullptr, "AIR - parallel compressor (dev)", nullptr },
    { RowKind::slider, "eqAirSolo", "SOLO air band (1) / off (0)",
      "Monitor ONLY the parallel air band (post compressor). 1 = solo, 0 = normal (default). Silent where there's no parallel band (Air Type 2 or Air <= 0)." },
    { RowKind::slider, "eqAirCompOn", "Comp ON (1) / bypass (0)",
      "Bypass the parallel-air compressor. 1 = active (default), 0 = bypassed. Bypassing lets the air band through with no level control (brighter/peakier)." },
    { RowKind::slider, "eqAirCompThresh", "Threshold (dB)",
      "Level on the parallel air band above which it starts compressing. Lower = softer/tamer air. Default -12." },
    { RowKind::slider, "eqAirCompRatio", "Ratio (:1)",
      "Compression ratio on the air band. Higher = stronger taming of bright peaks. Default 2." },
    { RowKind::slider, "eqAirCompKnee", "Knee (dB)",
      "Soft-knee width around the threshold. Default 24 (very gradual)." },
    { RowKind::slider, "eqAirCompAttack", "Attack (ms)",
      "How fast it clamps bright transients. Default 0.1." },
    { RowKind::slider, "eqAirCompRelease", "Release (ms)",
      "Recovery time. Long = smooth/transparent air, short = more obvious pumping. Default 69." },

    { RowKind::header, nullptr, "GLUE - multiband glue compressor", nullptr },
    { RowKind::slider, "glueAttLow", "Attack Low (ms)",
      "Low-band attack. Faster = catches more, slower = lets transients breathe." },
    { RowKind::slider, "glueRelLow", "Release Low (ms)",
      "Low-band release (up to 800 ms). Short (~60-100) = dense/tight. Long (300-600) = slow 'SSL bus glue' that breathes with the groove instead of levelling the texture." },
    { RowKind::slider, "glueAttMid", "Attack Mid (ms)",
      "Mid-band attack." },
    { RowKind::slider, "glueRelMid", "Release Mid (ms)",
      "Mid-band release (up to 800 ms). Raise toward 300-500 for a slower, more 'breathing' bus-glue feel on the mids." },
    { RowKind::slider, "glueAttHigh", "Attack High (ms)",
      "High-band attack." },
    { RowKind::slider, "glueRelHigh", "Release High (ms)",
      "High-band release (up to 800 ms). Longer = smoother top, less audible high-band movement." },
    { RowKind::slider, "glueXoverLow", "Xover Low|Mid (Hz)",
      "LR4 split between the low and mid bands. Default 120 Hz (decouples the bass)." },
    { RowKind::slider, "glueXoverHigh", "Xover Mid|High (Hz)",
      "LR4 split between the mid and high bands. Default 6 kHz (big cohesive mid)." },
    { RowKind::slider, "glueRatioLow", "Ratio Low (:1)",
      "Max compression ratio span for the low band at full Amount (effective ratio = base + this x Amount). Default 2." },
    { RowKind::slider, "glueRatioMid", "Ratio Mid (:1)",
      "Max compression ratio span for the mid band at full Amount. Default 3." },
    { RowKind::slider, "glueRatioHigh", "Ratio High (:1)",
      "Max compression ratio span for the high band at full Amount. Default 3." },
    { RowKind::slider, "glueThreshLow", "Threshold Low (dB)",
      "Threshold OFFSET for the low band, added to the amount-dependent threshold. - = compress sooner, + = later. Default 0 (= original)." },
    { RowKind::slider, "glueThreshMid", "Threshold Mid (dB)",
      "Threshold OFFSET for the mid band. Default 0 (= original)." },
    { RowKind::slider, "glueThreshHigh", "Threshold High (dB)",
      "Threshold OFFSET for the high band. Default 0 (= original)." },
    { RowKind::slider, "glueKneeLow", "Knee Low (dB)",
      "Knee OFFSET for the low band, added to the amount-dependent soft knee. - = harder/sharper, + = softer. Default 0 (= original)." },
    { RowKind::slider, "glueKneeMid", "Knee Mid (dB)",
      "Knee OFFSET for the mid band. Default 0 (= original)." },
    { RowKind::slider, "glueKneeHigh", "Knee High (dB)",
      "Knee OFFSET for the high band. Default 0 (= original)." },
    { RowKind::slider, "glueMakeup", "Makeup (dB)",
      "Auto-makeup gain at full Amount (scales with Amount: applied = this x Amount). Default 3 dB." },

    { RowKind::header, nullptr, "DETAIL - upward micro-dynamics", nullptr },
    { RowKind::slider, "detailThresh", "Threshold (dB)",
      "Below this level, detail is lifted. Lower = only the quietest content." },
    { RowKind::slider, "detailBoost", "Max Boost (dB)",
      "Maximum upward gain applied to low-level detail." },
    { RowKind::slider, "detailCurve", "Curve",
      "Shape of the upward transfer (lower = gentler near threshold)." },
    { RowKind::slider, "detailResp", "Response (ms)",
      "Detail level-detection speed (RMS window). Fast = reactive/transparent." },
    { RowKind::slider, "detailRelease", "Release (ms)",
      "How long the lift HANGS on note decays = the density/glue feel. Short (~20) = transparent (default). Longer = fuller, more sustain, more 'upward-comp' density." },
    { RowKind::slider, "detailDensity", "Density",
      "Morphs the gain law from the transparent static curve (0, default) toward a linear upward-ratio (2.5:1) law with extra headroom (1). Higher = lifts the whole below-threshold body = louder/denser." },
    { RowKind::slider, "detailTransient", "Transient Protect",
      "On fast attacks, snaps the lingering lift down so the release hang doesn't smear the punch. 0 = off (default), 1 = max punch protection. Only matters with a long Release." },
    { RowKind::slider, "detailXoverHz", "Xover (Hz)",
      "Detail acts only above this frequency (keeps the lows clean)." },

    { RowKind::header, nullptr, "DETAIL - MACRO mode (section leveler)", nullptr },
    { RowKind::toggle, "detailMacro", "MACRO mode (lift quiet sections)",
      "Replaces the micro-detail algorithm with a SECTION leveler: full-band slow RMS detector (so it SEES the drums), lifts intros/bridges/outros/cuts by up to Max Boost, does nothing when the track is loud. Threshold and Max Boost sliders above apply; Curve/Response/Release/Density/Transient/Xover are ignored in this mode. ON by default; turn OFF for the legacy micro-detail behaviour." },
    { RowKind::slider, "detailMacWin", "Macro: window (ms)",
      "How long a passage must stay quiet to count as a quiet SECTION (slow RMS). Short = reacts to bars, long = only to whole sections. Default 400." },
    { RowKind::slider, "detailMacRatio", "Macro: ratio (:1)",
      "Upward ratio. 1.8 = a section 10 dB under the threshold is lifted ~4.4 dB (capped at Max Boost). Higher = stronger levelling. Default 1.8." },
    { RowKind::slider, "detailMacRise", "Macro: rise (ms)",
      "How fast the lift SWELLS into a quiet section. Slow = musical fade-in of the boost. Default 800." },
    { RowKind::slider, "detailMacFall", "Macro: fall (ms)",
      "How fast the lift DUCKS when the music gets loud again. Note: the first drum hit after a quiet intro is never boosted anyway (sample-accurate peak safety + instant fast-RMS duck). Default 120." },

    { RowKind::header, nullptr, "CLIPPER (dev)", nullptr },
    { RowKind::toggle, "clipSafeClamp", "OS safety clamp (post-downsample)",
      "After the oversampled clip is downsampled, the reconstruction filter overshoots (Gibbs) above the clipped level - without a clamp the '0 dB' clipper can output sample peaks ABOVE 0 dBFS when the limiter is off. ON (default) = hard-clamp only those overshoot samples back to -0.1 dBFS (a hair of grit on the loudest samples). OFF = pristine reconstruction, but peaks may exceed 0 dB with the limiter bypassed." },

    { RowKind::header, nullptr, "LIMITER (Type I) - fine-tuning", nullptr },
    { RowKind::slider, "limRAttack", "Attack (ms)",
      "Type I attack time (2nd-order time constant). Longer = more transient through = more snap. 0.5-34 ms. Default 5.1." },
    { RowKind::slider, "limRRelease", "Release (ms)",
      "Type I recovery time after gain reduction. Shorter = punchier/denser, longer = smoother. 1-843 ms. Default 5." },

    { RowKind::header, nullptr, "LIMITER (Type I) - experiments (neutral by default)", nullptr },
    { RowKind::toggle, "limRHold", "Peak-hold detector (A)",
      "Holds the gain reduction at the crest level across each bass cycle, so sustained 808s are contained by the controller instead of being squared by the clipper. Never pre-ducks: transient snap is unaffected. Default OFF." },
    { RowKind::slider, "limRHoldMs", "Hold release (ms)",
      "Recovery time of the peak-hold (A). 0 = no hold (instant). Longer = more sustained-bass containment, but the release becomes audible (pumping). Default 10." },
    { RowKind::toggle, "limRAutoRel", "Auto-release (C)",
      "Program-dependent release: after an ISOLATED transient it recovers FASTER (keeps the loudness/'patate'), on DENSE or sustained material it recovers SLOWER (less distortion/pumping). Default OFF = fixed release." },
    { RowKind::slider, "limRAutoRelAmt", "Auto-release amt (%)",
      "How strongly the auto-release (C) adapts. 0 % = no effect even when ON. 100 % = up to 2x faster on transients and 3x slower on dense material. Default 50." },
    { RowKind::toggle, "limRSoftClip", "Soft-clip ceiling (B)",
      "ON (default) = the residual above the controller is ROUNDED into the ceiling (tanh, warmer). OFF = it is clipped SQUARE at the ceiling (harder, edgier snap). This is the character of the very last dB." },
    { RowKind::slider, "limRClipKnee", "Clip knee (%)",
      "Where the soft-clip roll-off starts, as a % of the ceiling. 60 = current sound. LOWER = rounder/warmer (starts shaping earlier, more coloration). HIGHER = harder/cleaner until the ceiling. Only active while Soft-Clip (B) is ON." },
    { RowKind::toggle, "limRTpTrim", "True-peak trim (E)",
      "After the limiter, measures inter-sample (true) peaks and shaves the tiny residual above the ceiling. NOTE: auto-engaged whenever the front-panel True Peak button is ON (that's what makes Type I honour -1 dBTP); this toggle forces it on even with the TP button off, for A/B. Adds a hair of grit on the loudest samples. Default OFF." },
    { RowKind::toggle, "limRDetHpf", "Detector HPF (F)",
      "The limiter's EARS ignore content below the cutoff: bass no longer commands the gain reduction (less bass-driven pumping, more apparent loudness). The audio itself is untouched and the ceiling still guaranteed. Default OFF." },
    { RowKind::slider, "limRDetHpfHz", "Detector HPF (Hz)",
      "Cutoff of the detector HPF (F). Higher = the limiter reacts even less to lows. Typical: 40-100 Hz. Default 60." },
    { RowKind::slider, "limRLink", "Stereo link (%)",
      "100 = both channels always duck together (current sound, stable image). Lower = each side is limited more independently: wider/more open image, but hard-panned hits can shift the center. Try 70-90. Default 100." },
    { RowKind::slider, "limRSlopeX", "Anticipation (x)",
      "Strength of the slope-based crest anticipation (M2/M3 only). 4 = current sound. Lower = more relaxed (more clipper work), higher = controller reacts earlier (smoother, can over-duck). Default 4." },
    { RowKind::slider, "limRSlopeSm", "Anticipation smooth (%)",
      "Smooths the detector derivative used by the anticipation. 0 = raw (current sound). Higher = less nervous reaction to HF noise, slightly later on real crests. Default 0." },
    { RowKind::toggle, "limRDelta", "DELTA monitor (I)",
      "LISTENING TOOL: outputs ONLY what the limiter removes (dry minus wet). Silence = transparent. Use it to hear exactly what each experiment changes. Never ship music with this ON!" },
    { RowKind::toggle, "limRMbPre", "MB pre-stage (J)",
      "Runs the Type II 2-band leveler (slow bass release, cross ~120 Hz) BEFORE the Type I reactive loop. The bass arrives already contained, so the broadband controller ducks less: less intra-cycle gain ripple on 808s (= less distortion, no pumping) at identical punch. Tune it with the MB Low/High Atk-Rel sliders of the placement tuner. Default OFF = pure Type I." },
    { RowKind::toggle, "limRInvisible", "TYPE 3 core (K)",
      "Ultra-transparent core (the shipping algorithm). Instead of an attack/release envelope, it carves a symmetric smooth notch per peak and returns fully to unity (minimises the difference in/out). De-linked L/R. Window capped at 1.1 ms; latency = 2x that (2.2 ms) + ~1 ms aligned TP trim only while the TP button is ON, declared to the host. Default ON." },
    { RowKind::slider, "limLookaheadMs", "Lookahead (ms)",
      "Look-ahead window. For the TYPE 3 core (K) it sets the width of the symmetric per-peak dip, CAPPED at 1.1 ms internally (corpus sweeps: no quality gain above 1.5 ms, no measurable loss down to ~1.0 ms at matched loudness). Type 3 latency = 2x the capped window (max 2.2 ms). Default 1.9." },
    { RowKind::toggle, "limRRiderOn", "T3 ride stage (K1)",
      "The slow gain ride that runs BEFORE the notch: anticipated attack, ~60 ms release, absorbs ~70 % of the needed reduction so the notch barely works. OFF = the notch does everything. What to listen for when OFF: more grainy 'grit' on dense passages and cymbals, slightly more nervous feel. Loudness is auto-equalised via 'T3 loudness comp (K5)' (applied only when the ride is ON), so the ON/OFF A/B is fair. Latency identical in both states. Default ON." },
    { RowKind::toggle, "limRRiderSmart", "T3 smart ride (K2)",
      "Makes the ride share adaptive: 70 % on sparse material, up to 85 % when the programme is dense (measured over ~0.4 s). Goal: calmer on walls of sound without softening sparse transients. Corpus metrics show a small gain on dense excerpts only - judge by ear. Default OFF (fixed 70 %)." },
    { RowKind::toggle, "limRNotchAdapt", "T3 adaptive notch (K3)",
      "Adapts the notch WIDTH to the peak content: peaks that are mostly above ~500 Hz get a 4x narrower dip (less modulation spread = less HF grit), bass peaks keep the full width. Same latency. Corpus metrics show a small HF improvement - judge by ear on hats/cymbals. Default OFF (fixed width)." },
    { RowKind::toggle, "limRT3Link", "T3 stereo link (K4)",
      "ON = both channels are driven by the louder one: identical gains, rock-stable centre image, but more total gain reduction (each side also ducks for the other's peaks). OFF = de-linked (default): each side only ducks for its own peaks - measurably cleaner and wider, with possible slight image motion on hard-panned hits. Listen on well-panned mixes to decide." },
    { RowKind::slider, "limRT3Trim", "T3 loudness comp (K5)",
      "Extra input drive applied ONLY when the Type 3 core is engaged. Historically 1.3 dB so that Type I <-> Type 3 A/Bs compared at the same loudness; Type 3 is now the ONLY shipping core, so the DEFAULT IS 0 since 0.8.26: limiter engaged with gain at 0 pushes NOTHING (clean/transparent). Raise only for legacy-core comparison experiments." },
    { RowKind::slider, "limRT3Cap", "T3 ride cap (K6)",
      "Maximum depth of the ride stage (dB). Uncapped, the broadband ride digs ~5 dB on huge 808 hits and pulls the WHOLE mix down with it (audible pumping on the mids/highs); the notch absorbs whatever the capped ride leaves. Default 3 dB = measured sweet spot (pump -4.8 -> -3.7 dB at matched loudness, small grit cost on dense passages). Set 0 to remove the cap (pre-0.8.19 behaviour)." },

    { RowKind::header, nullptr, "LIMITER - CLEAN mode (CL button)", nullptr },
    { RowKind::toggle, "limClean", "CL / Clean mode",
      "Same parameter as the CL button. ON (default on new instances) = HF-PROTECTED cap: at the top of a bass crest, only the LOW part of what the cap would remove is subtracted, so the highs riding the crest are no longer crushed with it (that crushing is what sprays wide intermodulation - the 'digital fizz'). The bass is shaved exactly as before, so the grain and the loudness are kept. No filter on the signal itself, no phase shift, no added latency. OFF = classic pre-1.00.32 cap; sessions saved before that version load OFF so old masters stay bit-exact." },
    { RowKind::slider, "limRHfFreq", "Clean: protect freq (Hz)",
      "Everything ABOVE this is spared by the cap. The low-pass on the residue is gentle (12 dB/oct), so the transition spreads over ~2 octaves: at 500 Hz, 200 Hz is still ~99 % clipped while 1 kHz is ~75 % spared. Lower = more spectrum protected, but the causal filter tracks the crest less tightly (the reserved margin and the safety net work harder). Frozen default 500." },
    { RowKind::slider, "limRHfMargin", "Clean: reserved margin (dB)",
      "Cap on the margin reserved for the highs: the bass clip point drops by the local HF envelope, at most this many dB, so intact highs + shaved bass stay under the ceiling by construction. Higher = highs better spared, bass clipped a hair lower (tiny loudness cost). 0 = the compensation passes do the work instead. Frozen default 1 (aligned engine, campaign 31/07/2026): robust up to +12 dB of push." },
    { RowKind::slider, "limRHfRel", "Clean: HF env release (ms)",
      "Release of the HF envelope that sets the margin (its attack is instant by design - the margin is never caught out). Too short = the margin collapses between sparse HF events and the safety net re-clips (fizz in bursts); too long = the margin lingers after a hat and the bass is clipped lower for nothing. Frozen default 10." },
    { RowKind::slider, "limRHfAtk", "Clean: attack (ms)",
      "The first ms of an over-ceiling episode keep the PLAIN hard cap (crushed, dense, punchy impact - IMD is masked by the transient there, and no margin is reserved so no loudness is lost), then the protection fades in for the sustained part of the note. An episode survives the gaps between crests (up to 30 ms) so a held 808 does not restart the ramp; a real new hit does. 0 = protection always on. Frozen default 0 (aligned engine — the campaign measured atk 0 cleanest; raise for extra impact crush by taste)." },

    { RowKind::header, nullptr, "LIMITER (Type 3) - character", nullptr },
    { RowKind::slider, "limRT3Character", "T3 character (K7)",
      "Morph Clean↔Thick on the Type 3 notch. 0 % = ship behaviour (notch returns fully to unity between peaks). 100 % = slowest return-to-unity (~40 ms release-only hold on the cut) → more continuous GR / Modern-ish glue. Latency unchanged. No loudness trim — compare at the same limGain. Default 0." },

    { RowKind::header, nullptr, "AUTOMASTER - clipper/limiter split (dev)", nullptr },
    { RowKind::slider, "amSplitMode", "AM split mode (0-5)",
      "How the NEXT AutoMaster run balances clipper vs limiter at the same final LUFS. 1 = AUTO (DEFAULT since 0.8.26): coarse pass over 5 splits (+0/+2/+4/+6/+8 dB shifted INTO the clipper, limiter refitted each time) then a fine pass at +/-1 dB around the winner (7 renders, 1 dB resolution). Each candidate is scored on 6 audible axes (limiter modulation grit + pump + HF injection at 808 hits, clipper HF harshness, transient punch loss, sub coloration 150-700 Hz); the cleanest wins - validated offline on the 808 corpus where the clip-led split was the only clean one. Adds a few seconds of analysis. 0 = LEGACY: intent-driven clipper GR target, limiter takes the rest (pre-0.8.24 behaviour). 2/3/4/5 = FORCE a fixed extra clip drive of +2/+4/+6/+8 dB (ear A/B without the metric deciding). Re-run the AutoMaster after changing this." },

    { RowKind::header, nullptr, "AUTOMASTER - CLEAN-MAX (test 2026-07-23)", nullptr },
    { RowKind::toggle, "amCleanMax", "Clean-Max decide le volume",
      "ON = la recherche CLEAN-MAX décide du volume : le clipper est essayé dans les deux sens (entre autres 0, +2 et +4 dB), un réglage de clipper propre est figé pendant que le limiteur monte par dichotomie jusqu'au dernier niveau propre sous le Clean Cap, et le LUFS propre le plus élevé l'emporte. OFF = comportement précédent (la cible du profil, -8.4 LUFS). Relancer l'AutoMaster après un changement." },
    { RowKind::slider, "amCleanThresh", "Clean-Max: seuil de proprete",
      "Score combiné toléré : bandes masquées + rugosité (la rugosité = bandes latérales de 35 à 150 Hz autour des notes tenues exposées). Plus bas = plus strict. Défaut 3.5." },
    { RowKind::slider, "amCleanCap", "Clean-Max: plafond LUFS",
      "Plafond développeur supplémentaire : le plafond effectif est le plus bas des deux entre la cible du profil (-8.4 LUFS par défaut, ou la référence chargée) et cette valeur." },
    { RowKind::slider, "amCleanPeak", "Clean-Max: pic local max",
      "Seuil sur le pic local = moyenne des 3 pires fenêtres (bandes + rugosité) : attrape une saturation courte à l'intérieur d'un morceau propre. Défaut 6.0. Les sessions existantes de l'hôte gardent leurs anciennes valeurs de ces paramètres développeur." },
    { RowKind::slider, "amCleanFloor", "Clean-Max: plancher LUFS",
      "Le verdict ne descend jamais sous ce niveau : quand le dernier candidat propre est plus bas, le solveur remonte au plancher, accepte le rendu le moins sale à ce niveau et le signale dans le rapport AutoMaster par une ligne \"PLANCHER\"." },
    { RowKind::slider, "amCleanFlatMs", "Clean-Max: plateau max (ms)",
      "Garde-fou seulement (8 ms par défaut) : la géométrie du plateau ne sépare pas les rendus propres des rendus sales, c'est la métrique de masquage qui juge en premier." },

    { RowKind::header, nullptr, "GUI - social assets (dev)", nullptr },
    { RowKind::toggle, "uiShowHands", "Show hands",
      "Purely visual, zero audio effect. OFF = the hands artwork disappears from the top of the GUI. For social-media asset shots / videos of the plugin running." },
    { RowKind::toggle, "uiBgWhite", "White fixed background",
      "Purely visual, zero audio effect. ON = the FIXED background artwork is replaced by ABSOLUTE PURE WHITE (#FFFFFF) - ideal to isolate knobs/meters for social assets while the plugin keeps running. The mobile layer artwork stays; combine with the other toggles to strip the shot down." },
    { RowKind::toggle, "uiShowVersionInfo", "Show version + update",
      "Purely visual, zero audio effect. OFF = hides both the top-right version ('v x.y.z') AND the orange 'A new version is available' link. For promo videos / screenshots." },

    { RowKind::header, nullptr, "SPECTRAL - selectivity (applies to LL & HQ)", nullptr },
    { RowKind::slider, "spectralThreshold", "Threshold (dB)",
      "Above this, a band is treated as a resonance to tame." },
    { RowKind::slider, "spectralCutQ", "Cut selectivity (Q)",
      "Cut width. Default 0.91. 1.79 and above = surgical/narrow (the legacy zero-widening sound). Lower it toward 0.1 to make cuts progressively WIDER. The widening is FREQUENCY-PROPORTIONAL: it acts far more in the highs than the lows (Hz width grows with frequency), so it smears harsh top-end notches (de-essing-style) without bloating the low cuts." },
    { RowKind::slider, "spectralBoostQ", "Boost selectivity (Q)",
      "Boost width: high = narrow, low = wide/smooth." },

    { RowKind::button, nullptr, "Eyes gaze tuner…", nullptr },
    { RowKind::button, nullptr, "Intro popup hover tuner…", nullptr },
    };
    return specs;
}

//==============================================================================
FineTuneView::FineTuneView()
{
    // paint fills the whole bounds with an opaque colour, so the view is marked opaque and JUCE
    // need not paint whatever lies behind it.
    setOpaque (true);
}

FineTuneView::~FineTuneView() = default;

// The OwnedArray takes ownership of the button. The Row only keeps a non-owning pointer, so every
// pointer in rows lives exactly as long as the view does. buildFineTuneWindow passes an empty
// std::function for any button past the fifth.
void FineTuneView::addButton (const juce::String& text, std::function<void()> onClick)
{
    auto* b = buttons.add (new juce::TextButton (text));
    b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff263042));
    b->setColour (juce::TextButton::textColourOffId, rowTextColour);
    b->onClick = std::move (onClick);
    addAndMakeVisible (b);
    Row row;
    row.button = b;
    rows.push_back (row);
}

// A header row has only a label and sets isHeader. Both contentHeight and resized test isHeader
// before looking at any other pointer, so a header is never measured or laid out as another kind
// of row.
void FineTuneView::addHeader (const juce::String& text)
{
    auto* l = labels.add (new juce::Label ({}, text));
    l->setFont (juce::Font (12.5f, juce::Font::bold));
    l->setColour (juce::Label::textColourId, headerColour);
    addAndMakeVisible (l);
    Row row;
    row.isHeader = true;
    row.label = l;
    rows.push_back (row);
}

// Returns false and adds nothing when the tree has no parameter with this ID. A parameter absent
// from this build therefore drops out of the window instead of reaching SliderAttachment with an
// unknown ID. buildFineTuneWindow ignores the result, and contentHeight counts only rows that were
// actually added.
bool FineTuneView::addSliderRow (juce::AudioProcessorValueTreeState& tree, const juce::String& id, const juce::String& label, const juce::String& help)
{
    if (tree.getParameter (id) == nullptr)
        return false;
    auto* l = labels.add (new juce::Label ({}, label));
    l->setFont (juce::Font (11.0f, juce::Font::plain));
    l->setColour (juce::Label::textColourId, rowTextColour);
    // The help text becomes the tooltip on both the label and the slider, so hovering either one
    // shows it.
    l->setTooltip (help);
    addAndMakeVisible (l);

    auto* s = sliders.add (new juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight));
    // Right-hand text box, 66 by 18 px. The false argument keeps it editable, so a value can be
    // typed in as well as dragged.
    s->setTextBoxStyle (juce::Slider::TextBoxRight, false, 66, 18);
    s->setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    s->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff202028));
    s->setTooltip (help);
    addAndMakeVisible (s);
    // The attachment keeps the slider and the parameter in step in both directions and takes the
    // slider's range from the parameter, which is why no range is set here. It is owned by
    // sliderAttachments.
    sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (tree, id, *s));

    Row row;
    row.label = l;
    row.slider = s;
    row.parameterId = id;
    rows.push_back (row);
    return true;
}

// Same skip rule as addSliderRow. The toggle draws its own text, so no separate Label is made and
// row.label stays null. resized only dereferences label for header and slider rows.
bool FineTuneView::addToggleRow (juce::AudioProcessorValueTreeState& tree, const juce::String& id, const juce::String& label, const juce::String& help)
{
    if (tree.getParameter (id) == nullptr)
        return false;
    auto* t = toggles.add (new juce::ToggleButton (label));
    t->setColour (juce::ToggleButton::textColourId, rowTextColour);
    t->setColour (juce::ToggleButton::tickColourId, juce::Colour (0xff7fd0ff));
    t->setTooltip (help);
    addAndMakeVisible (t);
    // A ButtonAttachment ties the toggle state to the parameter both ways. It is created only
    // after the parameter lookup above has succeeded.
    buttonAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (tree, id, *t));

    Row row;
    row.toggle = t;
    row.parameterId = id;
    rows.push_back (row);
    return true;
}

// Must run before the view is measured or laid out. Once showsLiveBar is set, contentHeight adds
// liveBlockHeight and resized reserves the top block. buildFineTuneWindow calls this before adding
// any row.
void FineTuneView::showLiveBar()
{
    liveTitle.setText ("AIR - parallel comp GR (live)", juce::dontSendNotification);
    liveTitle.setFont (juce::Font (12.5f, juce::Font::bold));
    liveTitle.setColour (juce::Label::textColourId, headerColour);
    liveValue.setFont (juce::Font (11.0f, juce::Font::plain));
    liveValue.setColour (juce::Label::textColourId, rowTextColour);
    // The bar starts at 0 with a range of 12, so readings are drawn against a 12 dB span until
    // setLiveReduction delivers the first held value.
    liveBar.isReduction = true;
    liveBar.range = 12.0f;
    liveBar.value = 0.0f;
    addAndMakeVisible (liveTitle);
    addAndMakeVisible (liveValue);
    addAndMakeVisible (liveBar);
    showsLiveBar = true;
}

// Called once per refresh tick with the follower's held value. The bar repaints only when its
// value actually changes, and once the follower snaps to a steady reading the comparison stays
// equal and the bar stops repainting. The text is formatted with one decimal place and set on
// every call.
void FineTuneView::setLiveReduction (float heldDb)
{
    if (liveBar.value != heldDb)
    {
        liveBar.value = heldDb;
        liveBar.repaint();
    }
    liveValue.setText (juce::String (heldDb, 1) + " dB GR", juce::dontSendNotification);
}

// The total is 16 px of padding, matching resized's 8 px inset at the top and at the bottom, plus
// one height constant per row. The kind is tested in the same order as in resized: header, then
// slider, then toggle, else button. resized consumes 26 px per header (6 + 20), 22 per slider or
// toggle row, 28 per button (5 + 23) and 78 for the live block (6 + 20 + 48 + 4). The constants
// used here set the view's size, so if they differ from those amounts the view ends in a gap or
// its lower rows get squeezed.
int FineTuneView::contentHeight() const
{
    int h = 16 + (showsLiveBar ? liveBlockHeight : 0);
    for (const auto& r : rows)
        h += r.isHeader ? headerHeight : r.slider != nullptr ? sliderRowHeight : r.toggle != nullptr ? toggleRowHeight : buttonRowHeight;
    return h;
}

void FineTuneView::paint (juce::Graphics& g)
{
    // Only the background is painted here; every label, slider, toggle and button paints itself.
    g.fillAll (windowBackground);
}

void FineTuneView::resized()
{
    // The content area is inset 10 px left and right and 8 px top and bottom.
    auto area = getLocalBounds().reduced (10, 8);
    // take cuts up to h px off the top of the remaining area, clamped to what is left, so a view
    // that is too short gives zero-height strips rather than negative ones. For example, with 15
    // px left, take (22) returns 15 px and every later take returns 0.
    auto take = [&area] (int h) { return area.removeFromTop (juce::jmin (h, area.getHeight())); };

    // Live block: a 6 px gap, a 20 px title, then a 48 px strip. In the strip the bar takes the
    // left 18 px, 10 px are skipped, and the value label sits 16 px down on the right. A 4 px gap
    // follows the strip.
    if (showsLiveBar)
    {
        take (6);
        liveTitle.setBounds (take (20));
        auto strip = take (48);
        liveBar.setBounds (strip.removeFromLeft (18));
        strip.removeFromLeft (10);
        strip.removeFromTop (16);
        liveValue.setBounds (strip);
        take (4);
    }

    // Rows are laid out in insertion order, which is the spec order minus any rows whose parameter
    // was missing.
    for (const auto& r : rows)
    {
        if (r.isHeader)
        {
            // The 6 px gap above each header separates it from the section before it.
            take (6);
            r.label->setBounds (take (20));
        }
        else if (r.slider != nullptr)
        {
            auto band = take (22);
            // The label gets 160 px, or the whole band if it is narrower, and the slider with its
            // text box fills the rest.
            r.label->setBounds (band.removeFromLeft (juce::jmin (160, band.getWidth())));
            r.slider->setBounds (band);
        }
        else if (r.toggle != nullptr)
        {
            r.toggle->setBounds (take (22));
        }
        else if (r.button != nullptr)
        {
            // Buttons get a 5 px gap above and a 23 px band, inset 2 px on each side.
            take (5);
            r.button->setBounds (take (23).reduced (2, 0));
        }
    }
}

//==============================================================================
void centreOnMainDisplay (juce::Component& window, int width, int height)
{
    // Centres the window in the primary display's user area, the part not taken by system bars.
    // For example, a 1920 by 1040 area at the origin with a 500 by 800 window gives x = 960 - 250
    // = 710 and y = 520 - 400 = 120. With no primary display, only the size is set and the
    // position is left as it was.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        window.setBounds (display->userArea.getCentreX() - width / 2, display->userArea.getCentreY() - height / 2, width, height);
    else
        window.setSize (width, height);
}

// The visible height is capped at the user area's height minus 120 px, or at 900 when no display
// is known. It is never taller than the content and never below 0. Examples: content 2400 with an
// area of 1040 gives 920; content 600 gives 600; an area of 100 gives -20, clamped to 0.
int fineTuneVisibleHeight (int contentHeight, std::optional<int> userAreaHeight)
{
    const int maxHeight = userAreaHeight ? *userAreaHeight - 120 : 900;
    return juce::jmax (0, juce::jmin (maxHeight, contentHeight));
}

// Builds the window hidden and hands back a raw pointer to its view through viewOut. The window
// owns the viewport and the viewport owns the view, so the pointer stays valid exactly as long as
// the returned window lives. The caller must not use it after destroying the window.
std::unique_ptr<DevWindow> buildFineTuneWindow (juce::AudioProcessorValueTreeState& tree, const FineTuneActions& actions, FineTuneView*& viewOut)
{
    auto view = std::make_unique<FineTuneView>();
    // The live bar is enabled before any row is added, so the first contentHeight call below
    // already includes its block.
    view->showLiveBar();

    // Each button gets a copy of its action, wrapped in a lambda that tests it at click time. An
    // unset FineTuneActions member gives a button that does nothing instead of throwing
    // std::bad_function_call. Because the copy is taken now, reassigning a member of actions later
    // does not reach an existing button.
    auto action = [] (const std::function<void()>& f) { return [f] { if (f) f(); }; };
    // Counts button rows only, not all rows, so it indexes the targets table below.
    int buttonIndex = 0;
    for (const auto& spec : fineTuneRowSpecs())
    {
        switch (spec.kind)
        {
            case FineTuneRowKind::header: view->addHeader (utf8 (spec.text)); break;
            // The result is ignored: a slider or toggle whose parameter is absent is silently left
            // out of the window.
            case FineTuneRowKind::slider: view->addSliderRow (tree, spec.parameterId, utf8 (spec.text), utf8 (spec.help)); break;
            case FineTuneRowKind::toggle: view->addToggleRow (tree, spec.parameterId, utf8 (spec.text), utf8 (spec.help)); break;
            case FineTuneRowKind::button:
            {
                // The table is in the same order as the button rows in fineTuneRowSpecs: the three
                // buttons at the top, then the two at the end.
                const std::function<void()>* targets[5] { &actions.openMeters, &actions.openPlacement, &actions.openEyes,
                                                          &actions.openGaze, &actions.openIntro };
                // The bounds check keeps targets from being read past its five entries. Any later
                // button gets an empty callback.
                view->addButton (utf8 (spec.text), buttonIndex < 5 ? action (*targets[buttonIndex]) : std::function<void()>());
                ++buttonIndex;
                break;
            }
        }
    }

    // Measured only after every row is added. The view is sized to its full content height and the
    // viewport scrolls over it.
    const int contentH = view->contentHeight();
    view->setSize (FineTuneView::viewWidth, contentH);
    viewOut = view.get();

    auto window = std::make_unique<DevWindow> ("Fine-tuning (dev)", windowBackground);
    // A native title bar sits outside the component bounds, which is why the window height
    // computed below adds nothing for it.
    window->setUsingNativeTitleBar (true);

    auto viewport = std::make_unique<juce::Viewport>();
    // Ownership moves to the viewport; the true argument makes the viewport delete the view.
    // viewOut was captured just before this release.
    viewport->setViewedComponent (view.release(), true);
    // Only a vertical scrollbar, shown when needed. The two false arguments also stop scrolling in
    // directions without a visible scrollbar.
    viewport->setScrollBarsShown (true, false, false, false);
    viewport->setScrollBarThickness (10);

    std::optional<int> userArea;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea.getHeight();
    const int visible = fineTuneVisibleHeight (contentH, userArea);
    // The width includes the scrollbar's thickness so that the bar does not cover the right edge
    // of the fixed-width view.
    viewport->setSize (FineTuneView::viewWidth + viewport->getScrollBarThickness(), visible);

    const int width = viewport->getWidth();
    // The window takes ownership of the viewport and resizes to fit when the content's size
    // changes.
    window->setContentOwned (viewport.release(), true);
    // The window is resizable by the user, with native resizing in place of a corner resizer
    // component.
    window->setResizable (true, false);
    window->setAlwaysOnTop (true);
    // The title bar height is multiplied by 0 when the native bar is in use, as set above, so the
    // window's height is just the visible viewport height.
    centreOnMainDisplay (*window, width, visible + window->getTitleBarHeight() * (window->isUsingNativeTitleBar() ? 0 : 1));
    // The window is returned hidden; it only appears when a developer opens it.
    window->setVisible (false);
    return window;
}

// A hold-then-release follower for the bar. When the reading drops below the held value, held
// jumps down to it at once and a 320 ms hold restarts. While the hold lasts, held stays put. After
// that, held eases toward the reading with a 95 ms time constant. For example, with a 16 ms frame,
// the factor is 1 - exp (-16 / 95), about 0.155, so held -6 with a reading of 0 moves to about
// -5.07.
void AirReductionFollower::feed (float currentDb, double frameMs)
{
    // The frame time is clamped to 1..200 ms. A first tick, a negative gap or a long stall can
    // therefore neither freeze the follower nor jump it all the way in one step.
    const float dt = (float) juce::jlimit (1.0, 200.0, frameMs);
    if (heldDb > currentDb)
    {
        heldDb = currentDb;
        holdMs = 320.0f;
    }
    else if (holdMs > 0.0f)
    {
        // The hold can overshoot below zero; the next call then falls through to the easing
        // branch.
        holdMs -= dt;
    }
    else
    {
        heldDb += (currentDb - heldDb) * (1.0f - std::exp (-dt / 95.0f));
        // The exponential approach alone never reaches the reading exactly. Snapping within 0.05
        // dB lets the bar settle on it, after which setLiveReduction sees no change and stops
        // repainting.
        if (std::abs (heldDb - currentDb) < 0.05f)
            heldDb = currentDb;
    }
}
} // namespace orvelle::ui
