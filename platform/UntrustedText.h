#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <optional>

// The one way into text that came from outside: the host's session blocks, the
// user default, presets, targets and settings files. Everything here refuses
// rather than guesses: a caller that gets nothing keeps what it had.

// A session is about 17 KB; nothing of ours comes near this. Larger blocks and
// files are refused before they are read or parsed.
constexpr size_t maxUntrustedTextBytes = 2 * 1024 * 1024;

// Our XML nests four deep (session, slot, parameters, entry) and our JSON two;
// anything far deeper is not ours and could exhaust the stack of the
// framework's recursive parsers.
constexpr int maxUntrustedNestingDepth = 32;

// The text of bytes from outside: a UTF-8 byte-order mark is skipped, the text
// ends at the first zero byte. Nothing when there are more than
// maxUntrustedTextBytes bytes or the text is not well-formed UTF-8.
std::optional<juce::String> textFromUntrustedBytes (const void* data, size_t size);

// A whole file's text; nothing for a missing or unreadable file, one larger
// than maxBytes, or one that is not UTF-8 text (a zero byte anywhere in it
// included: UTF-16 text or a binary file is not read as empty or cut short).
std::optional<juce::String> readUntrustedTextFile (const juce::File& file, size_t maxBytes = maxUntrustedTextBytes);

// True when the text is XML the framework's reader handles exactly as written
// and in bounded time: an optional XML declaration at the start, one root
// element, and around and inside it only elements, quoted attributes, text,
// the five named and the numeric character references, comments and CDATA
// sections, with every element closed by its own end tag, no deeper than
// maxUntrustedNestingDepth. Processing instructions (which can send the
// framework's reader into an endless loop), document types and entity
// declarations are refused.
bool isSafeXmlText (const juce::String& text);

// Parses XML from outside; nothing when the text is not safe (see above) or
// larger than maxUntrustedTextBytes.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);

// The same for a file (see readUntrustedTextFile).
std::unique_ptr<juce::XmlElement> parseUntrustedXmlFile (const juce::File& file);

// Parses JSON from outside into result; fails for text larger than
// maxUntrustedTextBytes, nested deeper than maxUntrustedNestingDepth, or not
// JSON. The framework's reader never sees a number as written: each reaches it
// in a form it reads exactly. An integer that fits 64 bits stays that integer;
// an integer too long for 64 bits reads as the double it is; a number beyond
// the range of a double, or too small to be a normal double, reads as null
// (missing), not as the 0 or wrapped value the framework's reader would make
// of it. A '-' that no number follows, or number characters that do not make
// one number ("1.2.3", "1e"), make the text fail.
juce::Result parseUntrustedJson (const juce::String& text, juce::var& result);

// The number a value from parseUntrustedJson holds, as the framework's variant
// converts it, but with text read by parseLeadingNumberOrZero rather than by
// the framework's number reader (which overflows on some texts): integers and
// doubles as they are, true and false as 1 and 0, text as the number it
// starts with (0 when it starts with none), objects and arrays as 0. Nothing
// for null, a non-finite number, or text whose number is beyond the range of
// a double.
std::optional<double> numberFromJsonValue (const juce::var& value);

// The truth of such a value as the framework's variant converts it, text
// again without the framework's number reader: text is true when it starts
// with a whole number other than 0 or is "true" or "yes" (any case, white
// space around allowed).
bool truthFromJsonValue (const juce::var& value);

// The finite number that is the whole text (surrounding white space allowed),
// or nothing: empty text, anything after the number, a value beyond the range
// of a double (overflow or underflow), infinity and NaN are all refused.
// Reads the same in every locale.
std::optional<double> parseFiniteNumber (const juce::String& text);

// The text the framework is given for a number read from outside, in place of
// the text as written: the text the framework itself writes for this double
// when it reads back as exactly this double (so a value it wrote comes back
// as it was written), else the shortest decimal that does (a whole number
// with ".0"). Either has at most 17 significant digits and an exponent of at
// most three digits, which the framework's number reader reads exactly. Zero
// of either sign, and a value so small that it is not a normal double (the
// framework's reader makes 0 of those), are "0.0". For a finite value only
// (anything else gives "0.0").
juce::String exactNumberText (double value);

// The finite number at the start of the text (after white space); whatever
// follows it is ignored. Nothing when there is no number there or it is out of
// range, infinite or NaN.
std::optional<double> parseLeadingFiniteNumber (const juce::String& text);

// The number at the start of the text as the framework's reader takes it, 0
// when the text does not start with a number, except that a number beyond the
// range of a double (or infinite or NaN) gives nothing, not the 0 or wrapped
// value the framework would make of it.
std::optional<double> parseLeadingNumberOrZero (const juce::String& text);
