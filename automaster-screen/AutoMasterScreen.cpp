/*
 * Draws the AutoMaster CRT-style screen and routes clicks on it. paint picks one layout per
 * screenState: the typed prompt or the add-target panel when ready, a waveform and status while
 * capturing, digit rain with tips while analysing, and a report for the result. Each layout stores
 * the rectangles it draws as buttons in modeZone, applyZone, closeZone, backZone and browseZone,
 * and mouseUp tests clicks against the zones from the last paint, so only what was last drawn
 * responds. Peaks from pushTrace fill a ring buffer that the capture view draws oldest first. Text
 * follows the suite language, English or French.
 */
#include "AutoMasterScreen.h"
#include "components/EditorWidgets.h"
#include "meters/SuiteLanguage.h"

#include <cmath>
#include <type_traits>

namespace orvelle::ui
{
namespace
{
    // Each tip is a pair of UTF-8 literals, one per language.
    struct TipRow { const char* english; const char* french; };

    // Shown in a shuffled order while a run analyses, a new one every 10 s.
    const TipRow tipTable[AutoMasterScreen::numTips] {
        { "Orvelle gives you a starting point. The fine-tuning is yours.",
          "Orvelle te donne un point de d\xc3\xa9part. \xc3\x80 toi d'affiner." },
        { "After the analysis, set the Analog section to taste. It's the most subjective one.",
          "Apr\xc3\xa8s l'analyse, r\xc3\xa8gle la section Analog selon ton go\xc3\xbbt. C'est la plus subjective." },
        { "Mastering engineers are basically plugins with legs.",
          "Les ing\xc3\xa9nieurs mastering sont un peu comme des plugins mais avec des jambes." },
        { "The Air EQ isn't a regular EQ: it's dynamic \xe2\x80\x94 brilliance without harshness.",
          "L'EQ Air n'est pas un simple EQ : il est dynamique, pour ajouter de la brillance sans duret\xc3\xa9." },
        { "The Bass EQ uses the famous low-end trick: more lows, none of the mud.",
          "L'EQ Bass utilise le fameux low end trick : plus de grave, sans le voile." },
        { "The Analog section models a real germanium circuit. The one I love.",
          "Le circuit Analog reproduit un vrai circuit au germanium. Celui que j'adore." },
        { "The limiter's CL mode really contains the saturation. Keep it on 99% of the time.",
          "Le mode CL du limiteur contient vraiment la saturation. Laisse-le actif dans 99 % des cas." },
        { "The clipper comes from a famous DAW. Here, it runs oversampled x4.",
          "Le clipper vient d'un c\xc3\xa9l\xc3\xa8" "bre DAW. Ici, il est sur\xc3\xa9" "chantillonn\xc3\xa9 \xc3\x97" "4." },
        { "The LM button folds the lows to mono. Your low end stays compatible everywhere.",
          "Le bouton LM force les graves en mono. Ton bas reste compatible partout." },
        { "In Listen, hear your track like on a phone or a laptop. Ruthless.",
          "Dans Listen, \xc3\xa9" "coute ton morceau comme sur un t\xc3\xa9l\xc3\xa9phone ou un laptop. Redoutable." },
        { "In Listen, solo the subs or the highs to spot what's clashing.",
          "Dans Listen, isole les subs ou les aigus pour rep\xc3\xa9rer ce qui se chevauche." },
        { "Under the Input button hide the input filters: low cut and high cut.",
          "Sous le bouton Input se cachent les filtres d'entr\xc3\xa9" "e : low cut et high cut." },
        { "Auto Input sets your input gain. And if you run an AutoMaster, it's already done for you.",
          "Auto Input r\xc3\xa8gle ton gain d'entr\xc3\xa9" "e. Et si tu lances un AutoMaster, il le fait d\xc3\xa9j\xc3\xa0 pour toi." },
        { "Spectral's High Quality mode adds 20 ms of latency. Save it for the export.",
          "Le mode High Quality du Spectral ajoute 20 ms de latence. \xc3\x80 garder pour l'export." },
        { "Turn on Match: you compare master and bypass honestly, at equal loudness.",
          "Pense \xc3\xa0 activer Match : tu compares honn\xc3\xaatement le master et le bypass \xc3\xa0 niveau \xc3\xa9gal." },
        { "Double-click a knob to reset it to its default value.",
          "Double-clique sur un knob pour le remettre \xc3\xa0 sa valeur d'origine." },
        { "The A and B slots hold two complete setups. Perfect for settling two directions.",
          "Les m\xc3\xa9moires A et B gardent deux r\xc3\xa9glages complets. Id\xc3\xa9" "al pour d\xc3\xa9partager deux directions." },
        { "A > B copies your current settings into the other slot. Same base, two paths.",
          "A \xe2\x86\x92 B copie tes r\xc3\xa9glages actuels dans l'autre m\xc3\xa9moire. Tu pars d'une base commune." },
        { "From the menu, you can save your current settings as the default state.",
          "Dans le menu, tu peux enregistrer tes r\xc3\xa9glages actuels comme \xc3\xa9tat par d\xc3\xa9" "faut." },
        { "Every section has its own switch. Kill them one by one to hear what they do.",
          "Chaque section a son propre interrupteur. Coupe-les une par une pour entendre ce qu'elles font." },
        { "The three L / M / H meters show the compression band by band.",
          "Les trois vum\xc3\xa8tres L / M / H montrent la compression bande par bande." },
        { "The interface is resizable. Grab the bottom-right corner.",
          "L'interface est redimensionnable. Attrape le coin en bas \xc3\xa0 droite." },
        { "Your room lies to you. So do your headphones. Cross-check your listens.",
          "Ta pi\xc3\xa8" "ce te ment, ton casque aussi. Croise les \xc3\xa9" "coutes." },
        { "Compare with a reference track \xe2\x80\x94 at the same level. Otherwise the louder one wins.",
          "Compare \xc3\xa0 un morceau de r\xc3\xa9" "f\xc3\xa9rence, mais au m\xc3\xaame niveau. Sinon c'est le plus fort qui gagne." },
        { "A good input level beats a good setting. The whole chain is calibrated around it.",
          "Un bon niveau d'entr\xc3\xa9" "e vaut mieux qu'un bon r\xc3\xa9glage. Toute la cha\xc3\xaene est calibr\xc3\xa9" "e dessus." },
        { "Two more dB won't make your track better. Just louder.",
          "Deux dB de plus ne rendront pas ton morceau meilleur. Ils le rendront juste plus fort." },
        { "Every knob does one thing. If you don't know what, turn it and listen.",
          "Chaque bouton fait une chose. Si tu ne sais pas quoi, tourne et \xc3\xa9" "coute." },
        { "Analysis in progress. Good time to drink some water.",
          "Analyse en cours. Profites-en pour boire de l'eau." },
        { "No, it can't go faster. It's actually working.",
          "Non, on ne peut pas aller plus vite. Il travaille vraiment." },
    };

    // Language code 1 selects French, and any other code selects English.
    bool french() { return getSuiteLanguage() == 1; }

    juce::String text (const char* english, const char* frenchText)
    {
        // Both literals hold UTF-8 bytes, so they are decoded with fromUTF8 rather than converted
        // as plain chars.
        return juce::String::fromUTF8 (french() ? frenchText : english);
    }

    bool inside (juce::Rectangle<float> r, juce::Point<float> p) noexcept
    {
        // The test is half-open: left and top edges count as inside and right and bottom edges do
        // not. For example, with r = (0, 0, 10, 10), the point (10, 5) misses.
        return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom();
    }

    juce::Colour green (float alpha)
    {
        // alpha is clamped to 0 to 1 and then scaled to a byte, so 0.5 gives roundToInt (127.5) =
        // 128.
        return juce::Colour (AutoMasterScreen::phosphor).withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f));
    }
}

//==============================================================================
AutoMasterScreen::AutoMasterScreen()
    : waveform ((size_t) traceLength, 0.0f)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The screen is not opaque: paint draws nothing when visibleHeight is 1 or less and clips to
    // visibleHeight otherwise, so whatever lies behind must show through.
    setOpaque (false);
}

void AutoMasterScreen::clearTrace()
{
    // Resetting the index and the wrapped flag together makes the next capture draw from the left
    // with no points yet.
    std::fill (waveform.begin(), waveform.end(), 0.0f);
    waveformWriteIndex = 0;
    waveformWrapped = false;
}

void AutoMasterScreen::pushTrace (float peak)
{
    // If the buffer's size no longer matches traceLength, it is rebuilt with zeros and earlier
    // peaks are lost.
    if (waveform.size() != (size_t) traceLength)
        waveform.assign ((size_t) traceLength, 0.0f);
    // The index is clamped so that an out-of-range value cannot write outside the buffer.
    waveformWriteIndex = juce::jlimit (0, traceLength - 1, waveformWriteIndex);
    // A non-finite peak is stored as 0, which keeps the drawn path finite.
    waveform[(size_t) waveformWriteIndex] = std::isfinite (peak) ? peak : 0.0f;
    // With traceLength 4, the fourth push sets the index back to 0 and wrapped to true. From then
    // on the index also marks the oldest sample.
    if (++waveformWriteIndex >= traceLength)
    {
        waveformWriteIndex = 0;
        waveformWrapped = true;
    }
}

juce::StringArray AutoMasterScreen::promptLines()
{
    // paintReady types these three lines out one character at a time, and their summed length
    // tells it when typing is done.
    return { text ("> ready for analysis", "> pr\xc3\xaat pour l'analyse"),
             text ("play the LOUDEST part of your song", "jouez la partie la plus FORTE de votre morceau"),
             text ("and click \"Analyze\"", "et cliquez sur \"Analyze\"") };
}

int AutoMasterScreen::promptLength()
{
    // The total is counted in the current language, so it changes when the language changes.
    int total = 0;
    for (auto& line : promptLines())
        total += line.length();
    return total;
}

juce::String AutoMasterScreen::tip (int row, bool frenchText)
{
    // Out-of-range rows clamp to the first or last tip, so -3 gives tip 0.
    const auto& r = tipTable[juce::jlimit (0, numTips - 1, row)];
    return juce::String::fromUTF8 (frenchText ? r.french : r.english);
}

juce::StringArray AutoMasterScreen::reportFor (const AutoMasterResult& r, const juce::String& modeName)
{
    const auto oneDecimal = [] (float v) { return juce::String (v, 1); };
    // A loudness of -99 LUFS or lower is shown as "--" instead of a number.
    const auto loudness = r.finalLufs <= -99.0f ? juce::String ("--") : oneDecimal (r.finalLufs);

    juce::StringArray lines;
    // Fields are left-padded to fixed widths so the columns line up in a monospaced font. For
    // example, -9.4 becomes "  -9.4".
    lines.add ("loudness " + loudness.paddedLeft (' ', 6) + " LUFS" + "   width " + juce::String (juce::roundToInt (r.finalWidthPct)).paddedLeft (' ', 4) + " %");
    auto dynamics = "dynamics " + oneDecimal (r.finalLoudnessRangeLu).paddedLeft (' ', 6) + " LU";
    dynamics += "     tonal " + oneDecimal (r.finalSpectralErrorDb).paddedLeft (' ', 4) + " dB";
    lines.add (dynamics);
    lines.add ({});
    lines.add ("applied  glue " + juce::String (juce::roundToInt (r.compGlue)) + "%  detail " + juce::String (juce::roundToInt (r.compDetail))
               + "%  color " + juce::String (juce::roundToInt (r.drive)) + "%");
    // Only a positive clip gain gets an explicit "+". Zero shows as "0.0", and negative values
    // carry their own minus sign.
    lines.add ("         clip " + juce::String (r.clipGainDb > 0.0f ? "+" : "") + oneDecimal (r.clipGainDb) + " dB  width "
               + juce::String (juce::roundToInt (2.0f * r.stereoWidth)) + "%");
    lines.add ("mode     " + modeName);
    // The guard line appears only when the guard exceeds 0.01 dB.
    if (r.targetGuardDb > 0.01f)
        lines.add ("guard    target -" + oneDecimal (r.targetGuardDb) + " dB (artefact protection)");
    return lines;
}

uint32_t AutoMasterScreen::rainHash (uint32_t x) noexcept
{
    // This is a deterministic integer mix: the same input always gives the same output. The rain
    // uses it for start rows, speeds, trail lengths and digits, so none of these need stored
    // random state.
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

//==============================================================================
void AutoMasterScreen::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // A zone counts as hit only if its callback is set and the point lies inside it, so a null
    // callback makes its zone inert.
    const auto hit = [&] (juce::Rectangle<float> zone, const auto& callback) { return callback != nullptr && inside (zone, p); };

    // While the add-target panel is open, only Back, Browse and the close zone respond.
    if (screenState == ready && addTargetPanel)
    {
        // Back needs no callback: it closes the panel and clears any error message.
        if (inside (backZone, p))
        {
            addTargetPanel = false;
            message.clear();
            repaint();
            return;
        }
        if (hit (browseZone, onAddTarget))
        {
            onAddTarget();
            return;
        }
    }
    else
    {
        // Mode is clickable only in ready, and Apply in ready and result.
        if (screenState == ready && hit (modeZone, onModeMenu))
        {
            onModeMenu();
            return;
        }
        if ((screenState == ready || screenState == result) && hit (applyZone, onApply))
        {
            onApply();
            return;
        }
    }
    // Close is tested last in every state. In the status states paintStatus places closeZone
    // without drawing a button there.
    if (hit (closeZone, onClose))
        onClose();
}

bool AutoMasterScreen::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Drags are accepted only when ready, opened at least 100 px, and not already reading a
    // reference. Only the first file's extension is checked, case-insensitively.
    if (screenState != ready || visibleHeight < 100.0f || files.isEmpty() || readingReference)
        return false;
    const auto ext = juce::File (files[0]).getFileExtension().toLowerCase();
    return juce::StringArray { ".wav", ".mp3", ".aiff", ".aif", ".flac", ".ogg" }.contains (ext);
}

void AutoMasterScreen::fileDragEnter (const juce::StringArray&, int, int)
{
    // dragHover controls the dashed frame that paintReady and paintAddTarget draw.
    dragHover = true;
    repaint();
}

void AutoMasterScreen::fileDragExit (const juce::StringArray&)
{
    dragHover = false;
    repaint();
}

void AutoMasterScreen::filesDropped (const juce::StringArray& files, int, int)
{
    dragHover = false;
    // Only the first dropped file is passed on. With no onTrackFile the drop is ignored, but the
    // hover state is still cleared.
    if (onTrackFile != nullptr && ! files.isEmpty())
        onTrackFile (juce::File (files[0]));
    repaint();
}

//==============================================================================
float AutoMasterScreen::brightness() const noexcept
{
    // flicker is clamped to 0.6 to 1, so 0.3 gives 0.6 and 1.4 gives 1.
    return flicker < 0.6f ? 0.6f : std::min (flicker, 1.0f);
}

juce::Font AutoMasterScreen::screenFont (float height) const
{
    // The custom CRT typeface is used when set, and otherwise the platform's default monospaced
    // font.
    if (crtTypeface != nullptr)
        return juce::Font (crtTypeface).withHeight (height);
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain);
}

void AutoMasterScreen::drawGlowText (juce::Graphics& g, const juce::String& s, juce::Justification j, juce::Colour c,
                                     juce::Rectangle<float> r, float height) const
{
    const float b = brightness();
    const float a = c.getFloatAlpha();
    g.setFont (screenFont (height));
    // The first pass is a glow: the text is drawn at a quarter of its alpha in a rectangle grown
    // by 0.6 px on each side. The full-alpha pass is then drawn on top.
    g.setColour (c.withAlpha (juce::jlimit (0.0f, 1.0f, 0.25f * a * b)));
    g.drawText (s, juce::Rectangle<float> (r.getX() - 0.6f, r.getY() - 0.6f, std::max (0.0f, r.getWidth() + 1.2f), std::max (0.0f, r.getHeight() + 1.2f)), j, true);
    g.setColour (c.withAlpha (juce::jlimit (0.0f, 1.0f, a * b)));
    g.drawText (s, r, j, true);
}

void AutoMasterScreen::drawBracketButton (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label) const
{
    const float b = brightness();
    g.setColour (green (0.1f * b));
    // The fill and border fade with brightness. The label passes full green, and drawGlowText
    // applies brightness to it.
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (green (0.8f * b));
    g.drawRoundedRectangle (r, 4.0f, 1.2f);
    drawGlowText (g, "[ " + label + " ]", juce::Justification::centred, green (1.0f), r, 20.25f);
}

void AutoMasterScreen::drawDashedFrame (juce::Graphics& g, float alpha) const
{
    const auto& G = glassArea;
    juce::Path frame, dashed;
    // The frame is inset 10 px horizontally and 8 px vertically from the glass, and the dashes are
    // 7 px on and 5 px off.
    frame.addRoundedRectangle (G.getX() + 10.0f, G.getY() + 8.0f, std::max (0.0f, G.getWidth() - 20.0f), std::max (0.0f, G.getHeight() - 16.0f), 6.0f);
    const float dashes[] { 7.0f, 5.0f };
    juce::PathStrokeType (1.4f).createDashedStroke (dashed, frame, dashes, 2);
    g.setColour (green (alpha));
    g.strokePath (dashed, juce::PathStrokeType (1.4f));
}

void AutoMasterScreen::paint (juce::Graphics& g)
{
    // The screen slides open from the top: nothing is drawn when collapsed, and everything is
    // clipped to visibleHeight.
    if (visibleHeight <= 1.0f)
        return;
    g.reduceClipRegion (0, 0, getWidth(), juce::roundToInt (visibleHeight));

    // The background is stretched over the whole component, not just its visible part.
    if (backgroundImage != nullptr && backgroundImage->isValid())
        g.drawImageTransformed (*backgroundImage, juce::AffineTransform::scale ((float) getWidth() / (float) backgroundImage->getWidth(),
                                                                               (float) getHeight() / (float) backgroundImage->getHeight()));

    const auto& G = glassArea;
    const float cx = G.getCentreX(), cy = G.getCentreY();
    juce::Path glass;
    glass.addRoundedRectangle (G, 8.0f);
    // A radial gradient from the glass centre to its corner darkens the edges.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff03160c), cx, cy, juce::Colour (0xff010a06), G.getX(), G.getY(), true));
    g.fillPath (glass);

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (glass);
        g.setColour (juce::Colour (0x0f000000));
        // Scanlines are drawn every 3 px, clipped to the rounded glass.
        for (float y = G.getY(); y < G.getBottom(); y += 3.0f)
            g.fillRect (G.getX(), y, G.getWidth(), 1.0f);
    }

    // These zones are cleared on every paint so that no zone from a previous state stays
    // clickable. backZone and browseZone are cleared by paintReady instead and are tested only
    // while the add-target panel is open.
    modeZone = applyZone = closeZone = {};
    switch (screenState)
    {
        case result:    paintResult (g); break;
        case analysing: paintRain (g); paintStatus (g); break;
        case ready:     addTargetPanel ? paintAddTarget (g) : paintReady (g); break;
        // Every other state gets the status view. Zeroing rainColumns makes paintRain re-seed its
        // columns on the next analysis.
        default:        rainColumns = 0; paintStatus (g); break;
    }

    // The faint rim is drawn after the content so that it stays on top.
    g.setColour (green (0.05f * brightness()));
    g.strokePath (glass, juce::PathStrokeType (2.0f));
}

void AutoMasterScreen::paintResult (juce::Graphics& g)
{
    const auto& G = glassArea;
    const float X = G.getX() + 14.0f, Y = G.getY() + 12.0f, W = std::max (0.0f, G.getWidth() - 28.0f);
    const float B2 = G.getBottom() - 44.0f, cx = G.getCentreX();
    const auto left = juce::Justification::centredLeft;

    drawGlowText (g, text ("> analysis complete !", "> analyse termin\xc3\xa9" "e !"), left, green (1.0f), { X, Y, W, 20.0f }, 14.5f);
    const int n = reportLines.size();
    if (n > 0)
    {
        // Line spacing is capped at 18.4 px and shrinks to fit between Y + 32 and the hint lines.
        // For example, 90 px of space for 6 lines gives 15 px each.
        const float step = std::min (18.4f, ((B2 - 43.0f) - (Y + 32.0f)) / (float) std::max (1, n));
        for (int i = 0; i < n; ++i)
            drawGlowText (g, reportLines[i], left, green (0xe6 / 255.0f), { X, Y + 32.0f + (float) i * step, W, 20.0f }, 12.5f);
    }
    drawGlowText (g, text ("click APPLY,", "cliquez sur APPLY,"), juce::Justification::centred, green (0xcc / 255.0f), { X, B2 - 43.0f, W, 20.0f }, 12.5f);
    drawGlowText (g, text ("then adjust COLOR to your taste", "puis ajustez COLOR \xc3\xa0 votre go\xc3\xbbt"), juce::Justification::centred,
                  green (0xcc / 255.0f), { X, B2 - 25.0f, W, 20.0f }, 12.5f);

    // The two buttons are 124 px wide, one on each side of the centre with a 16 px gap.
    applyZone = { cx - 132.0f, B2, 124.0f, 28.0f };
    closeZone = { cx + 8.0f, B2, 124.0f, 28.0f };
    drawBracketButton (g, applyZone, "Apply");
    drawBracketButton (g, closeZone, closeLabel);
}

void AutoMasterScreen::paintReady (juce::Graphics& g)
{
    // These zones belong to the add-target panel, so the ready view clears them.
    backZone = browseZone = {};
    const auto& G = glassArea;
    const float X = G.getX() + 14.0f, Y = G.getY() + 12.0f, W = std::max (0.0f, G.getWidth() - 28.0f);
    const float B = G.getBottom(), cx = G.getCentreX();
    const float b = brightness();
    const auto left = juce::Justification::centredLeft;

    const auto lines = promptLines();
    const float rows[3] { Y, Y + 54.0f, Y + 81.0f };
    const float heights[3] { 21.75f, 20.25f, 20.25f };
    const float alphas[3] { 1.0f, 0.85f, 0.85f };
    // typedChars is truncated to whole characters, and a negative value counts as 0.
    const int c = std::max (0, (int) typedChars);
    const int T = lines[0].length() + lines[1].length() + lines[2].length();

    int before = 0, cursorLine = 0;
    float cursorWidth = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        // Each line shows the typed count minus the lengths of the lines before it, clamped to its
        // own length. With line lengths 20, 34 and 20 and c = 30, the lines show 20, 10 and 0
        // characters.
        const int shown = juce::jlimit (0, lines[i].length(), c - before);
        before += lines[i].length();
        if (shown <= 0)
            continue;
        const auto part = lines[i].substring (0, shown);
        drawGlowText (g, part, left, green (alphas[i]), { X, rows[i], W, 30.0f }, heights[i]);
        cursorLine = i;
        cursorWidth = screenFont (heights[i]).getStringWidthFloat (part);
    }
    // The cursor is solid while typing and then blinks, on for 16 frames and off for 16.
    if (c < T || (frameCounter / 16) % 2 == 0)
    {
        g.setColour (green (0.85f * b));
        g.fillRect (X + cursorWidth + 4.0f, rows[cursorLine] + 4.0f, 7.0f, 13.0f);
    }

    // The mode box.
    juce::String label = targetName.isNotEmpty() ? targetName
                       : modeClipStyle ? "CLIP" : modeAcoustic ? "ACOUSTIC" : modeCleanMax ? "CLEAN" : "PUNCHY";
    // A label longer than 14 characters is cut to 12 characters plus "..", which gives exactly 14.
    if (label.length() > 14)
        label = label.substring (0, 12) + "..";
    const auto boxText = "MODE : " + label;
    const float tw = screenFont (18.75f).getStringWidthFloat (boxText);
    // The mode box is dimmed to 40% until the whole prompt has been typed.
    const float f = typedChars >= (float) T ? 1.0f : 0.4f;
    // The box fits its text plus 40 px, is centred on the glass, and sits 86 px above the bottom.
    modeZone = { cx - (tw + 40.0f) / 2.0f, B - 86.0f, tw + 40.0f, 30.0f };
    g.setColour (green (0.16f * b * f));
    g.fillRoundedRectangle (modeZone, 3.0f);
    g.setColour (green (0.55f * b * f));
    g.drawRoundedRectangle (modeZone, 3.0f, 1.0f);
    // The text rectangle is narrowed by 16 px so that the centred text clears the dropdown
    // triangle.
    drawGlowText (g, boxText, juce::Justification::centred, green (0.95f * f),
                  { modeZone.getX(), modeZone.getY(), std::max (0.0f, modeZone.getWidth() - 16.0f), 30.0f }, 18.75f);
    const float xr = modeZone.getRight() - 14.0f, ym = modeZone.getY() + 15.5f;
    juce::Path triangle;
    triangle.addTriangle (xr - 4.5f, ym - 2.5f, xr + 4.5f, ym - 2.5f, xr, ym + 3.5f);
    g.setColour (green (0.85f * b * f));
    g.fillPath (triangle);

    // Above the box: the reference being read, an error, or what the style does.
    if (readingReference)
    {
        // The line above the box shows, in order of priority, the reference being read, then the
        // error message, then the style description, which appears only for built-in modes.
        drawGlowText (g, "> reading the reference track ...", juce::Justification::centred, green (0.9f), { X, modeZone.getY() - 30.0f, W, 30.0f }, 17.25f);
    }
    else if (message.isNotEmpty())
    {
        drawGlowText (g, message, juce::Justification::centred, juce::Colour (errorRed), { X, modeZone.getY() - 30.0f, W, 30.0f }, 17.25f);
    }
    else if (targetName.isEmpty())
    {
        const auto description = modeClipStyle ? text ("CLIP: the trap 808 signature - clips, saturates", "CLIP : la signature 808 trap - \xc3\xa7" "a clip, \xc3\xa7" "a sature")
                               : modeAcoustic  ? text ("ACOUSTIC: limiter only, not a hint of clipping", "ACOUSTIC : limiteur seul, pas une once de clip")
                               : modeCleanMax  ? text ("CLEAN: a clean master, faithful to your mix", "CLEAN : un master propre qui respecte le morceau")
                                               : text ("PUNCHY: maximum impact, a master that hits hard", "PUNCHY : de l'impact, un master qui tape fort");
        juce::Graphics::ScopedSaveState saved (g);
        const float pivot = modeZone.getY() - 13.0f;
        // This shear maps x to x - 0.18 y + 0.18 pivot. Text at the pivot row stays in place and
        // higher points shift right, which gives a slant.
        g.addTransform (juce::AffineTransform (1.0f, -0.18f, 0.18f * pivot, 0.0f, 1.0f, 0.0f));
        drawGlowText (g, description, juce::Justification::centred, green (0.65f * f), { X, modeZone.getY() - 22.0f, W, 18.0f }, 14.0f);
    }

    if (dragHover)
        drawDashedFrame (g, 0.9f * b);

    // The ready view shows applyLabel, while the result view always shows "Apply".
    applyZone = { cx - 132.0f, B - 44.0f, 124.0f, 28.0f };
    closeZone = { cx + 8.0f, B - 44.0f, 124.0f, 28.0f };
    drawBracketButton (g, applyZone, applyLabel);
    drawBracketButton (g, closeZone, closeLabel);
}

void AutoMasterScreen::paintAddTarget (juce::Graphics& g)
{
    const auto& G = glassArea;
    const float X = G.getX() + 14.0f, Y = G.getY() + 12.0f, W = std::max (0.0f, G.getWidth() - 28.0f);
    const float B = G.getBottom(), cx = G.getCentreX(), cy = G.getCentreY();
    const float b = brightness();
    const auto left = juce::Justification::centredLeft;

    // This panel has no Apply zone, so mouseUp cannot trigger onApply from here.
    applyZone = {};
    drawGlowText (g, "> add your own target", left, green (1.0f), { X, Y, W, 30.0f }, 21.75f);
    drawGlowText (g, "drag & drop a track on this screen", left, green (0xd9 / 255.0f), { X, Y + 54.0f, W, 30.0f }, 20.25f);
    drawGlowText (g, "(15 sec minimum)", left, green (0x8c / 255.0f), { X, Y + 81.0f, W, 30.0f }, 18.0f);
    if (readingReference)
        drawGlowText (g, "> reading the reference track ...", left, green (0.9f), { X, Y + 120.0f, W, 30.0f }, 18.75f);
    else if (message.isNotEmpty())
        drawGlowText (g, "! " + message, left, juce::Colour (errorRed), { X, Y + 120.0f, W, 30.0f }, 18.75f);

    // Here the frame is always drawn and dims to 0.35 while a drag hovers. In the ready view it
    // appears only during a hover.
    drawDashedFrame (g, (dragHover ? 0.35f : 0.9f) * b);

    // Browse is centred just below the middle of the glass.
    browseZone = { cx - 80.0f, cy + 14.0f, 160.0f, 26.0f };
    backZone = { cx - 132.0f, B - 44.0f, 124.0f, 28.0f };
    closeZone = { cx + 8.0f, B - 44.0f, 124.0f, 28.0f };
    drawBracketButton (g, browseZone, "Browse file");
    drawBracketButton (g, backZone, "Back");
    drawBracketButton (g, closeZone, closeLabel);
}

void AutoMasterScreen::paintStatus (juce::Graphics& g)
{
    const auto& G = glassArea;
    const float X = G.getX() + 14.0f, Y = G.getY() + 12.0f, W = std::max (0.0f, G.getWidth() - 28.0f);
    const float B = G.getBottom(), cx = G.getCentreX();
    const float b = brightness();

    // A non-empty statusText overrides the defaults. Any state other than capturing and analysing
    // shows the applying text.
    auto status = statusText;
    if (status.isEmpty())
        status = screenState == capturing ? text ("> capturing ...", "> capture ...")
               : screenState == analysing ? text ("> analyzing ...", "> analyse ...")
                                          : text ("> applying ...", "> application ...");
    drawGlowText (g, status, juce::Justification::centredLeft, green (1.0f), { X, Y, W, 30.0f }, 21.75f);

    if (screenState == analysing && tipText.isNotEmpty())
    {
        g.setFont (screenFont (16.5f));
        g.setColour (green (0.85f * b));
        // The tip wraps onto at most 4 lines, in a box at least 30 px tall.
        g.drawFittedText (tipText, juce::roundToInt (G.getX() + 26.0f), juce::roundToInt (Y + 42.0f), juce::roundToInt (G.getWidth() - 52.0f),
                          juce::roundToInt (std::max (30.0f, (B - 64.0f) - (Y + 42.0f))), juce::Justification::centred, 4, 1.0f);
    }

    if (screenState == capturing)
    {
        // The waveform band is inset 22 px on each side, and its centre line ym sits in the middle
        // of a band that starts 56 px below the top.
        const float ww = std::max (0.0f, G.getWidth() - 44.0f), wh = std::max (0.0f, G.getHeight() - 110.0f);
        const float x0 = G.getX() + 22.0f, ym = G.getY() + 56.0f + wh / 2.0f;
        if (ww > 0.0f)
        {
            g.setColour (green (0.1f * b));
            g.fillRect (x0, std::trunc (ym), ww, 1.0f);
        }
        // Before the first wrap only the written points are drawn. After it, all traceLength
        // points are drawn starting at the write index, which holds the oldest sample.
        const int n = waveformWrapped ? traceLength : juce::jlimit (0, traceLength, waveformWriteIndex);
        // At least two points are needed to form a line, and a mismatched buffer size skips the
        // drawing.
        if (n >= 2 && waveform.size() == (size_t) traceLength)
        {
            juce::Path upper, lower;
            for (int k = 0; k < n; ++k)
            {
                const float v = waveformWrapped ? waveform[(size_t) ((waveformWriteIndex + k) % traceLength)] : waveform[(size_t) k];
                // Each peak is clamped to 0 to 1, scaled to half the band height, and mirrored
                // above and below ym.
                const float a = juce::jlimit (0.0f, 1.0f, v) * wh / 2.0f;
                // The points always span the full width, so the trace stretches as it fills. With
                // n = 3 and ww = 100, they land at x0, x0 + 50 and x0 + 100.
                const float x = x0 + (float) k / (float) (n - 1) * ww;
                if (k == 0)
                {
                    upper.startNewSubPath (x, ym - a);
                    lower.startNewSubPath (x, ym + a);
                }
                else
                {
                    upper.lineTo (x, ym - a);
                    lower.lineTo (x, ym + a);
                }
            }
            g.setColour (green (0.85f * b));
            g.strokePath (upper, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved));
            g.setColour (green (0.55f * b));
            g.strokePath (lower, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved));
        }
    }

    const juce::Rectangle<float> bar { X, B - 44.0f, W, 8.0f };
    g.setColour (green (0x2e / 255.0f));
    g.drawRoundedRectangle (bar, 3.0f, 1.0f);
    g.setColour (green (0.8f * b));
    g.fillRoundedRectangle (bar.withWidth (std::max (0.0f, W * juce::jlimit (0.0f, 1.0f, progress))), 3.0f);
    drawGlowText (g, juce::String (juce::roundToInt (juce::jlimit (0.0f, 1.0f, progress) * 100.0f)) + "%", juce::Justification::centred,
                  green (1.0f), { X, B - 34.0f, W, 24.0f }, 16.5f);

    // The close zone lies over the percentage, with no button drawn for it.
    closeZone = { cx - 55.0f, B - 36.0f, 110.0f, 24.0f };
}

void AutoMasterScreen::paintRain (juce::Graphics& g)
{
    const auto& G = glassArea;
    const float b = brightness();
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    clip.addRoundedRectangle (G.getX() + 5.0f, G.getY() + 4.0f, std::max (0.0f, G.getWidth() - 10.0f), std::max (0.0f, G.getHeight() - 8.0f), 6.0f);
    g.reduceClipRegion (clip);

    // Columns are 9 px wide and rows 14 px tall, with 2 extra rows. R is always at least 1, so the
    // modulo operations below never divide by zero.
    const int N = std::max (1, (int) (G.getWidth() / 9.0f));
    const int R = std::max (-1, (int) (G.getHeight() / 14.0f)) + 2;
    // Columns are re-seeded whenever the width gives a new column count, or after rainColumns was
    // reset to 0.
    if (N != rainColumns)
    {
        rainColumns = N;
        rainHeads.assign ((size_t) N, 0.0f);
        rainSpeeds.assign ((size_t) N, 0.0f);
        rainTrails.assign ((size_t) N, 0);
        for (int i = 0; i < N; ++i)
        {
            const uint32_t s = (uint32_t) i * 0x9e3779b1u;
            // Each head starts 0 to 2R - 1 rows above the top. Speeds run from 0.35 to about 1.2
            // rows per frame, and trails from 5 to 13 rows.
            rainHeads[(size_t) i] = -(float) (rainHash (s) % (uint32_t) (2 * R));
            rainSpeeds[(size_t) i] = (float) (rainHash ((uint32_t) i + 99u) % 1000u) / 1000.0f * 0.85f + 0.35f;
            rainTrails[(size_t) i] = (int) (rainHash ((uint32_t) i + 7u) % 9u) + 5;
        }
    }

    g.setFont (screenFont (12.0f));
    // q advances every third frame, so the digits change every three frames while the heads move
    // every frame.
    const auto q = (uint32_t) (rainFrame / 3);
    // The low bit of the hash picks either "0" or "1".
    const auto digit = [] (uint32_t h) { return juce::String::charToString ((juce::juce_wchar) ('0' + (h & 1u))); };
    for (int i = 0; i < N; ++i)
    {
        auto& head = rainHeads[(size_t) i];
        const int trail = rainTrails[(size_t) i];
        head += rainSpeeds[(size_t) i];
        // Once a trail's tail has passed the last row, its head restarts up to R - 1 rows above
        // the top, seeded by the frame and the column.
        if (head - (float) trail > (float) R)
            head = -(float) (rainHash (((uint32_t) rainFrame + (uint32_t) i) * 0x9e37u) % (uint32_t) R);
        if (trail <= 0)
            continue;
        const float x = G.getX() + 1.0f + 9.0f * (float) i;
        const int r = (int) head;
        // The head is drawn as a near-white glyph, and only while it is on a visible row.
        if (r >= 0 && r < R)
        {
            g.setColour (juce::Colour (0x1aeafff2));
            g.drawText (digit (rainHash (q + 17u * (uint32_t) r + 131u * (uint32_t) i)), juce::Rectangle<float> (x, G.getY() + 14.0f * (float) r, 9.0f, 14.0f),
                        juce::Justification::centred, false);
        }
        for (int k = 1; k < trail; ++k)
        {
            const int row = r - k;
            if (row < 0 || row >= R)
                continue;
            // The trail fades linearly from the head. With trail 10 and k = 5, the alpha is 0.5 ×
            // 0.85 × b × 0.1.
            g.setColour (green (juce::jlimit (0.0f, 1.0f, (1.0f - (float) k / (float) trail) * 0.85f) * b * 0.1f));
            g.drawText (digit (rainHash (q + 17u * (uint32_t) row + 131u * (uint32_t) i)), juce::Rectangle<float> (x, G.getY() + 14.0f * (float) row, 9.0f, 14.0f),
                        juce::Justification::centred, false);
        }
    }
    // Heads and frames advance once per paint, so the rain's speed follows the repaint rate.
    ++rainFrame;
}
} // namespace orvelle::ui
