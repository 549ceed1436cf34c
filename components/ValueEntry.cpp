/*
 * Provides three knob widgets: a slider that covers itself with a text editor on double-click, a
 * read-out that draws a slider's value and opens an editor on click, and a ring drawn along a
 * knob's arc. Both editors close the same way: their callbacks are cleared, the editor is detached
 * and its deletion is posted to the message thread, because a close can start inside the editor's
 * own callback. While the read-out's editor is open, the read-out hears mouse-downs from its whole
 * window, so a click elsewhere commits the entry.
 */
#include "ValueEntry.h"
#include "WidgetHelpers.h"

#include <cmath>
#include <limits>

namespace orvelle::ui
{
// Destroys an open editor at once; editors already closed belong to their posted deletions, not to
// this member.
EditableKnob::~EditableKnob() { inlineEditor.reset(); }

void EditableKnob::mouseDoubleClick (const juce::MouseEvent&) { openEditor(); }

void EditableKnob::openEditor()
{
    if (inlineEditor != nullptr)
    {
        // Replaced while one of its own callbacks may be running: delete later.
        auto* old = inlineEditor.release();
        // Cleared first: the new editor's focus grab makes the old one lose focus, and its
        // callback would then close the new editor.
        old->onReturnKey = old->onFocusLost = old->onEscapeKey = nullptr;
        old->setVisible (false);
        juce::MessageManager::callAsync ([old] { delete old; });
    }
    inlineEditor = std::make_unique<juce::TextEditor>();
    auto& ed = *inlineEditor;
    addAndMakeVisible (ed);
    ed.setBounds (getLocalBounds());
    ed.setJustification (juce::Justification::centred);
    ed.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xee14141c));
    ed.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    ed.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xfff8a51e));
    ed.setFont (juce::Font (11.0f, juce::Font::bold));
    // Up to eight characters of digits, point and signs; no comma, unlike the read-out's editor.
    ed.setInputRestrictions (8, "0123456789.+-");
    ed.setText (juce::String (getValue(), getNumDecimalPlacesToDisplay()), false);
    ed.selectAll();
    ed.onReturnKey = [this] { closeEditor (true); };
    ed.onFocusLost = [this] { closeEditor (true); };
    ed.onEscapeKey = [this] { closeEditor (false); };
    ed.grabKeyboardFocus();
}

void EditableKnob::closeEditor (bool apply)
{
    if (inlineEditor == nullptr)
        return;
    // Released first so inlineEditor is null before setValue runs, and any re-entry finds nothing
    // to close.
    auto* ed = inlineEditor.release();
    const auto text = ed->getText();
    ed->onReturnKey = ed->onFocusLost = ed->onEscapeKey = nullptr;
    removeChildComponent (ed);
    // Deletion is posted because this may be running inside the editor's own Return or focus-lost
    // callback.
    juce::MessageManager::callAsync ([ed] { delete ed; });
    if (apply)
        setValue (getValueFromText (text), juce::sendNotificationSync);
}

ValueText::ValueText() : font (myriadSemibold (11.5f))
{
    setMouseCursor (juce::MouseCursor::IBeamCursor);
}

ValueText::~ValueText()
{
    if (auto* top = topLevelRef.get())
        top->removeMouseListener (this);
    if (inlineEditor != nullptr)
    {
        // Clearing the callbacks means deleting the editor here cannot call back into this
        // half-destroyed read-out.
        inlineEditor->onReturnKey = inlineEditor->onFocusLost = inlineEditor->onEscapeKey = nullptr;
        delete inlineEditor;
    }
}

// An integer at the shown precision, with halves going to even: 2.5 with scale 1 and decimals 0
// gives 2, and 3.5 gives 4.
int ValueText::keyFor (double value, float scale, int decimals)
{
    const float f = decimals > 0 ? std::pow (10.0f, (float) decimals) : 1.0f;
    return nearestEven (f * (float) value * scale);
}

// Built from the key, not the raw value: 0.333 with scale 100 and decimals 0 gives key 33, shown
// as "33", or "+33" with showPlus, then the suffix. Zero never gets a plus.
juce::String ValueText::formatValue (double value, float scale, bool showPlus, int decimals, const juce::String& suffix)
{
    const int n = keyFor (value, scale, decimals);
    juce::String s;
    double shown = (double) n;
    if (decimals <= 0)
        s = juce::String (n);
    else
    {
        shown = (double) n / std::pow (10.0, decimals);
        s = juce::String (shown, decimals);
    }
    if (showPlus && shown > 0)
        s = "+" + s;
    return s + suffix;
}

std::optional<double> ValueText::parseEntry (const juce::String& typed, float scale)
{
    const auto text = typed.replaceCharacter (',', '.').trim();
    if (text.isEmpty())
        return std::nullopt;
    // A leading sign, then the number up to the first character that is not
    // part of it. Text that does not start with a number, or a number no float
    // can hold, changes nothing (rather than setting the control to 0).
    const auto number = parseLeadingFiniteNumber (text);
    if (! number || std::abs (*number) > (double) std::numeric_limits<float>::max())
        return std::nullopt;
    // Dividing undoes the display scale, so "50" with scale 100 sets 0.5; a scale of 0 counts as
    // 1.
    const float v = (float) *number;
    return (double) (v / (scale == 0.0f ? 1.0f : scale));
}

void ValueText::paint (juce::Graphics& g)
{
    if (slider == nullptr || inlineEditor != nullptr)
        return;
    g.setFont (font);
    g.setColour (colour);
    // "100%" and "+33%" are a little wider than the box at this size: squeeze
    // the figure slightly rather than cut it to an ellipsis.
    g.drawFittedText (formatValue (slider->getValue(), scale, showPlus, decimals, suffix), getLocalBounds(),
                      juce::Justification::centred, 1, 0.7f);
}

// Hears this read-out's clicks and, while editing, every mouse-down in the window. When closed,
// only a click here opens the editor; when open, a click here or in the editor keeps editing, and
// any other click commits.
void ValueText::mouseDown (const juce::MouseEvent& e)
{
    if (inlineEditor == nullptr)
    {
        if (e.eventComponent == this)
            openEditor();
        return;
    }
    if (e.eventComponent == this)
        return;
    if (e.eventComponent == inlineEditor || inlineEditor->isParentOf (e.eventComponent))
        return;
    applyEditor (true);
}

void ValueText::openEditor()
{
    if (slider == nullptr || inlineEditor != nullptr)
        return;
    auto* ed = new juce::TextEditor();
    inlineEditor = ed;
    ed->setBounds (-4, -1, getWidth() + 8, getHeight() + 2);
    ed->setFont (font);
    ed->setJustification (juce::Justification::centred);
    ed->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xee14161c));
    ed->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    ed->setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff2b6df0));
    ed->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff2b6df0));
    ed->setInputRestrictions (8, "0123456789.,-+");
    ed->setSelectAllWhenFocused (true);
    const int n = keyFor (slider->getValue(), scale, decimals);
    // Uses the same key as paint, so the editor starts with the drawn figure without its suffix or
    // plus sign.
    ed->setText (decimals <= 0 ? juce::String (n) : juce::String ((double) n / std::pow (10.0, decimals), decimals), false);
    ed->onReturnKey = [this] { applyEditor (true); };
    ed->onEscapeKey = [this] { applyEditor (false); };
    ed->onFocusLost = [this] { applyEditor (true); };
    addAndMakeVisible (ed);
    ed->grabKeyboardFocus();

    // The weak reference lets applyEditor and the destructor skip detaching from a window that is
    // already gone.
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
    {
        top->addMouseListener (this, true);
        topLevelRef = top;
    }
    repaint();
}

void ValueText::applyEditor (bool apply)
{
    if (inlineEditor == nullptr)
        return;
    // Detaching and clearing first means a mouse-down or repaint during the rest of this sees the
    // read-out as closed.
    if (auto* top = topLevelRef.get())
        top->removeMouseListener (this);
    topLevelRef = nullptr;

    auto* ed = inlineEditor;
    inlineEditor = nullptr;
    const auto text = ed->getText().replaceCharacter (',', '.');
    // The posted deletion owns the editor; its callbacks must not reach this read-out again.
    ed->onReturnKey = ed->onFocusLost = ed->onEscapeKey = nullptr;
    ed->setVisible (false);
    removeChildComponent (ed);
    juce::MessageManager::callAsync ([ed] { delete ed; });

    // An entry that cannot be parsed leaves the slider unchanged.
    if (apply && slider != nullptr)
        if (const auto v = parseEntry (text, scale))
            slider->setValue (*v, juce::sendNotificationSync);
    repaint();
}

// Ignores clicks, so they reach the knob beneath.
ValueRing::ValueRing() { setInterceptsMouseClicks (false, false); }

void ValueRing::paint (juce::Graphics& g)
{
    const float r = diameter / 2;
    if (r <= 0)
        return;
    const auto c = getLocalBounds().toFloat().getCentre();
    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const auto track = lit ? litTrack : juce::Colours::white.withAlpha ((juce::uint8) 0x22);
    const auto ca = lit ? litStart : dimStart, cb = lit ? litEnd : dimEnd;

    juce::Path p;
    p.addCentredArc (c.x, c.y, r, r, 0.0f, startAngle, endAngle, true);
    g.setColour (track);
    g.strokePath (p, stroke);

    const float a = startAngle + juce::jlimit (0.0f, 1.0f, value) * (endAngle - startAngle);
    const float origin = bipolar ? (startAngle + endAngle) / 2 : startAngle;
    const float lo = juce::jmin (a, origin), hi = juce::jmax (a, origin);
    const float len = hi - lo;
    if (len <= 0.0001f)
        return;
    const int n = juce::jmax (1, (int) (len / 0.045f));
    for (int i = 0; i < n; ++i)
    {
        const float a0 = lo + len * (float) i / (float) n, a1 = lo + len * (float) (i + 1) / (float) n;
        const float mid = (a0 + a1) / 2;
        const float t = juce::jlimit (0.0f, 1.0f, (mid - startAngle) / (endAngle - startAngle));
        juce::Path piece;
        piece.addCentredArc (c.x, c.y, r, r, 0.0f, a0, a1, true);
        g.setColour (ca.interpolatedWith (cb, t));
        g.strokePath (piece, stroke);
    }
}
} // namespace orvelle::ui
