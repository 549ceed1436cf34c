#include "UntrustedText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace
{
    // Length of the text at the start of the bytes (up to the first zero byte)
    // when that text is well-formed UTF-8: no stray or missing continuation
    // bytes, no overlong forms, no surrogates, nothing above U+10FFFF.
    // Negative when it is not.
    int validUtf8Length (const char* data, size_t size)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (data);
        size_t i = 0;

        while (i < size && bytes[i] != 0)
        {
            const auto lead = bytes[i];
            int extra = 0;
            juce::uint32 minimum = 0, code = lead;

            if (lead < 0x80)                { ++i; continue; }
            else if ((lead & 0xe0) == 0xc0) { extra = 1; minimum = 0x80;    code = lead & 0x1fu; }
            else if ((lead & 0xf0) == 0xe0) { extra = 2; minimum = 0x800;   code = lead & 0x0fu; }
            else if ((lead & 0xf8) == 0xf0) { extra = 3; minimum = 0x10000; code = lead & 0x07u; }
            else return -1;

            if (i + (size_t) extra >= size)
                return -1;

            for (int k = 1; k <= extra; ++k)
            {
                if ((bytes[i + (size_t) k] & 0xc0) != 0x80)
                    return -1;
                code = (code << 6) | (bytes[i + (size_t) k] & 0x3fu);
            }

            if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return -1;

            i += (size_t) extra + 1;
        }

        return i <= (size_t) std::numeric_limits<int>::max() ? (int) i : -1;
    }

    //==========================================================================
    // A strict reading of the XML the framework writes. What it accepts, the
    // framework's reader parses into exactly the elements written here, with
    // its recursion as deep as the elements nest; everything else is refused.
    // White space is the four XML characters only; names are ASCII, so the
    // framework ends every name where this does.
    class XmlScanner
    {
    public:
        XmlScanner (const char* text, size_t size) : p (text), end (text + size) {}

        bool document()
        {
            skipSpace();

            // The declaration, only at the start and only as such: any other
            // processing instruction is refused wherever it stands.
            if (startsWith ("<?xml") && (isSpace (charAt (5)) || startsWith ("<?xml?>")))
            {
                p += 5;
                if (! skipPast ("?>"))
                    return false;
            }

            if (! miscellany())
                return false;

            if (! (startsWith ("<") && isNameChar (charAt (1))))
                return false;

            if (! elements())
                return false;

            return miscellany() && p == end;
        }

    private:
        const char* p;
        const char* end;
        std::vector<std::string_view> open;   // names of the elements not yet closed

        static bool isSpace (char c) noexcept     { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

        static bool isNameChar (char c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                   || c == '_' || c == '-' || c == '.' || c == ':';
        }

        char charAt (size_t offset) const noexcept { return (size_t) (end - p) > offset ? p[offset] : 0; }

        bool startsWith (std::string_view s) const noexcept
        {
            return (size_t) (end - p) >= s.size() && std::memcmp (p, s.data(), s.size()) == 0;
        }

        bool skipSpace() noexcept
        {
            const auto* start = p;
            while (p < end && isSpace (*p))
                ++p;
            return p != start;
        }

        // Moves past the first occurrence of the terminator; false when there is none.
        bool skipPast (std::string_view terminator) noexcept
        {
            const std::string_view rest (p, (size_t) (end - p));
            const auto at = rest.find (terminator);
            if (at == std::string_view::npos)
                return false;
            p += at + terminator.size();
            return true;
        }

        std::string_view name() noexcept
        {
            const auto* start = p;
            while (p < end && isNameChar (*p))
                ++p;
            return { start, (size_t) (p - start) };
        }

        // White space and comments, before and after the root element.
        bool miscellany() noexcept
        {
            for (;;)
            {
                skipSpace();

                if (! startsWith ("<!--"))
                    return true;

                p += 4;
                if (! skipPast ("-->"))
                    return false;
            }
        }

        // &amp; &lt; &gt; &quot; &apos; or a numeric reference to a character
        // other than zero, a surrogate or one beyond U+10FFFF.
        bool reference() noexcept
        {
            ++p; // the ampersand

            for (std::string_view named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            {
                if (startsWith (named))
                {
                    p += named.size();
                    return true;
                }
            }

            if (charAt (0) != '#')
                return false;

            ++p;
            const bool hex = charAt (0) == 'x';
            if (hex)
                ++p;

            juce::uint32 code = 0;
            int digits = 0;

            for (; p < end && *p != ';'; ++p, ++digits)
            {
                const auto value = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p);
                if (value < 0 || (! hex && value > 9) || digits >= (hex ? 6 : 7))
                    return false;
                code = code * (hex ? 16u : 10u) + (juce::uint32) value;
            }

            if (p == end || digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;

            ++p; // the semicolon
            return true;
        }

        bool attributeValue() noexcept
        {
            const char quote = *p++;

            while (p < end)
            {
                const char c = *p;

                if (c == quote)
                {
                    ++p;
                    return true;
                }

                if (c == '<')
                    return false;

                if (c == '&')
                {
                    if (! reference())
                        return false;
                }
                else
                {
                    ++p;
                }
            }

            return false;
        }

        // A start tag, at its '<'. Pushes the element when it has content.
        bool startTag()
        {
            ++p;
            const auto tag = name();
            if (tag.empty())
                return false;

            for (;;)
            {
                const bool spaced = skipSpace();

                if (startsWith ("/>"))
                {
                    p += 2;
                    return true;
                }

                if (startsWith (">"))
                {
                    ++p;
                    open.push_back (tag);
                    return (int) open.size() <= maxUntrustedNestingDepth;
                }

                if (! spaced || name().empty())
                    return false;

                skipSpace();
                if (! startsWith ("="))
                    return false;
                ++p;
                skipSpace();

                if (! (startsWith ("\"") || startsWith ("'")) || ! attributeValue())
                    return false;
            }
        }

        // The root element and everything inside it.
        bool elements()
        {
            if (! startTag())
                return false;

            while (! open.empty())
            {
                if (p == end)
                    return false;

                const char c = *p;

                if (c == '&')
                {
                    if (! reference())
                        return false;
                }
                else if (c != '<')
                {
                    ++p;
                }
                else if (startsWith ("</"))
                {
                    p += 2;
                    if (name() != open.back())
                        return false;
                    skipSpace();
                    if (! startsWith (">"))
                        return false;
                    ++p;
                    open.pop_back();
                }
                else if (startsWith ("<!--"))
                {
                    p += 4;
                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    p += 9;
                    if (! skipPast ("]]>"))
                        return false;
                }
                else if (isNameChar (charAt (1)))
                {
                    if (! startTag())
                        return false;
                }
                else
                {
                    return false; // processing instructions, declarations, a bare '<'
                }
            }

            return true;
        }
    };

    // The framework's JSON reader takes the digits before a point or an
    // exponent into a 64-bit integer and the exponent's digits into an int,
    // without overflow checks, and after a '-' reads whatever character comes
    // as the first digit. So no number token reaches it as written: each is
    // rewritten in a form it reads exactly, or the text is refused.

    enum class NumberToken { invalid, integer, real };

    // What the characters of a number are, in the one grammar the framework's
    // reader accepts whole: digits, optionally a point and digits, optionally
    // an exponent with a sign and at least one digit.
    NumberToken classifyNumber (std::string_view token) noexcept
    {
        size_t i = 0;
        const auto digits = [&]
        {
            const auto start = i;
            while (i < token.size() && token[i] >= '0' && token[i] <= '9')
                ++i;
            return i - start;
        };

        if (digits() == 0)
            return NumberToken::invalid;

        bool integer = true;

        if (i < token.size() && token[i] == '.')
        {
            ++i;
            digits();
            integer = false;
        }

        if (i < token.size() && (token[i] == 'e' || token[i] == 'E'))
        {
            ++i;
            if (i < token.size() && (token[i] == '+' || token[i] == '-'))
                ++i;
            if (digits() == 0)
                return NumberToken::invalid;
            integer = false;
        }

        if (i != token.size())
            return NumberToken::invalid;

        return integer ? NumberToken::integer : NumberToken::real;
    }

    // The form of a number token that the framework's reader reads exactly:
    // an integer that fits 64 bits as its digits (it stays an integer);
    // anything else as the shortest scientific form that reads back as the same
    // double, which has one digit before the point, at most 17 significant
    // digits and an exponent of at most three digits. Empty for a number
    // beyond the range of a double, or so small that it is neither zero nor a
    // normal double (the framework's reader makes 0 of those).
    std::string safeNumber (std::string_view token, NumberToken kind)
    {
        if (kind == NumberToken::integer)
        {
            std::int64_t integer = 0;
            const auto read = std::from_chars (token.data(), token.data() + token.size(), integer);
            if (read.ec == std::errc())
                return std::to_string (integer);
        }

        double value = 0.0;
        const auto read = std::from_chars (token.data(), token.data() + token.size(), value, std::chars_format::general);

        if (read.ec != std::errc() || read.ptr != token.data() + token.size()
            || ! std::isfinite (value) || (value != 0.0 && ! std::isnormal (value)))
            return {};

        if (value == 0.0)
            return "0.0";

        char buffer[32];
        const auto written = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::scientific);
        return std::string (buffer, written.ptr);
    }

    // The JSON text with every number rewritten (see safeNumber); a number the
    // framework could not hold becomes null, which the callers treat as
    // missing, as they treat a non-finite number. Strings are left alone.
    // False when the text is refused: arrays and objects nested deeper than
    // the limit, a '-' not followed by a number, or number characters that do
    // not make one number ("1.2.3", "1e", "0e5-"); the framework's reader
    // refuses those too, but only after reading part of them.
    bool makeJsonSafe (const juce::String& text, std::string& safe)
    {
        const auto* chars = text.toRawUTF8();
        const auto size = text.getNumBytesAsUTF8();
        safe.clear();
        safe.reserve (size + size / 4);

        int depth = 0;
        char quote = 0;

        const auto isNumberChar = [] (char c)
        {
            return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
        };

        const auto isSpace = [] (char c)
        {
            return c == ' ' || (c >= '\t' && c <= '\r');
        };

        for (size_t i = 0; i < size; ++i)
        {
            const char c = chars[i];

            if (quote != 0)
            {
                safe += c;

                if (c == '\\' && i + 1 < size)
                    safe += chars[++i];
                else if (c == quote)
                    quote = 0;
            }
            else if (c == '-' || (c >= '0' && c <= '9'))
            {
                const bool negative = c == '-';
                size_t start = i;

                if (negative)
                {
                    start = i + 1;
                    while (start < size && isSpace (chars[start]))
                        ++start;
                    if (start == size || chars[start] < '0' || chars[start] > '9')
                        return false;
                }

                size_t end = start;
                while (end < size && isNumberChar (chars[end]))
                    ++end;

                const std::string_view token (chars + start, end - start);
                const auto kind = classifyNumber (token);
                if (kind == NumberToken::invalid)
                    return false;

                const auto number = safeNumber (token, kind);

                if (number.empty())
                    safe += "null";
                else
                    safe.append (negative ? "-" : "").append (number);

                i = end - 1;
            }
            else
            {
                safe += c;

                if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '[' || c == '{')
                {
                    if (++depth > maxUntrustedNestingDepth)
                        return false;
                }
                else if (c == ']' || c == '}')
                {
                    depth = std::max (0, depth - 1);
                }
            }
        }

        return true;
    }

    // The number at the start of the characters (after white space and an
    // optional '+'); sets next to the first character after it. When given,
    // noNumber tells a text that does not start with a number from one whose
    // number is out of range, infinite or NaN.
    std::optional<double> readNumber (const char* begin, const char* end, const char*& next, bool* noNumber = nullptr)
    {
        while (begin < end && juce::CharacterFunctions::isWhitespace (*begin))
            ++begin;

        if (begin < end && *begin == '+' && begin + 1 < end && begin[1] != '-' && begin[1] != '+')
            ++begin;

        double value = 0.0;
        const auto result = std::from_chars (begin, end, value, std::chars_format::general);

        if (noNumber != nullptr)
            *noNumber = result.ec == std::errc::invalid_argument;

        if (result.ec != std::errc() || ! std::isfinite (value))
            return std::nullopt;

        next = result.ptr;
        return value;
    }
}

//==============================================================================
std::optional<juce::String> textFromUntrustedBytes (const void* data, size_t size)
{
    if (size > maxUntrustedTextBytes || (data == nullptr && size > 0))
        return std::nullopt;

    if (size == 0)
        return juce::String();

    const auto* bytes = static_cast<const char*> (data);

    if (size >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
    {
        bytes += 3;
        size -= 3;
    }

    const auto length = validUtf8Length (bytes, size);
    if (length < 0)
        return std::nullopt;

    return juce::String::fromUTF8 (bytes, length);
}

std::optional<juce::String> readUntrustedTextFile (const juce::File& file, size_t maxBytes)
{
    maxBytes = juce::jmin (maxBytes, maxUntrustedTextBytes);

    if (! file.existsAsFile() || file.getSize() > (juce::int64) maxBytes)
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() > maxBytes)
        return std::nullopt;

    // A text file holds no zero byte: one that does is UTF-16 or UTF-32 text,
    // or not text at all, and reading it up to its first zero would make an
    // empty or cut-short file of it.
    if (bytes.getSize() > 0 && std::memchr (bytes.getData(), 0, bytes.getSize()) != nullptr)
        return std::nullopt;

    return textFromUntrustedBytes (bytes.getData(), bytes.getSize());
}

bool isSafeXmlText (const juce::String& text)
{
    const auto size = text.getNumBytesAsUTF8();
    if (size == 0 || size > maxUntrustedTextBytes)
        return false;

    return XmlScanner (text.toRawUTF8(), size).document();
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text)
{
    if (! isSafeXmlText (text))
        return {};

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseUntrustedXmlFile (const juce::File& file)
{
    const auto text = readUntrustedTextFile (file);
    return text ? parseUntrustedXml (*text) : nullptr;
}

juce::Result parseUntrustedJson (const juce::String& text, juce::var& result)
{
    const auto size = text.getNumBytesAsUTF8();

    if (size > maxUntrustedTextBytes)
        return juce::Result::fail ("too large");

    std::string safe;
    if (! makeJsonSafe (text, safe))
        return juce::Result::fail ("nested too deeply or a malformed number");

    return juce::JSON::parse (juce::String::fromUTF8 (safe.data(), (int) safe.size()), result);
}

std::optional<double> parseFiniteNumber (const juce::String& text)
{
    const auto* begin = text.toRawUTF8();
    const auto* end = begin + text.getNumBytesAsUTF8();
    const char* next = nullptr;

    const auto value = readNumber (begin, end, next);
    if (! value)
        return std::nullopt;

    while (next < end && juce::CharacterFunctions::isWhitespace (*next))
        ++next;

    return next == end ? value : std::nullopt;
}

juce::String exactNumberText (double value)
{
    if (! std::isnormal (value))
        return "0.0";

    // The framework's own text for the number when that reads back exactly:
    // a value it wrote is handed back as it wrote it.
    const auto own = juce::var (value).toString();
    if (parseFiniteNumber (own) == value)
        return own;

    char buffer[40];
    const auto written = std::to_chars (buffer, buffer + sizeof (buffer), value);
    std::string text (buffer, written.ptr);
    if (text.find_first_of (".e") == std::string::npos)
        text += ".0";
    return juce::String (text);
}

std::optional<double> parseLeadingFiniteNumber (const juce::String& text)
{
    const auto* begin = text.toRawUTF8();
    const char* next = nullptr;
    return readNumber (begin, begin + text.getNumBytesAsUTF8(), next);
}

std::optional<double> parseLeadingNumberOrZero (const juce::String& text)
{
    const auto* begin = text.toRawUTF8();
    const char* next = nullptr;
    bool noNumber = false;

    if (const auto value = readNumber (begin, begin + text.getNumBytesAsUTF8(), next, &noNumber))
        return value;

    return noNumber ? std::optional<double> (0.0) : std::nullopt;
}

std::optional<double> numberFromJsonValue (const juce::var& value)
{
    if (value.isVoid() || value.isUndefined())
        return std::nullopt;

    // Only text goes to a number reader; the variant converts everything
    // else without one.
    const auto number = value.isString() ? parseLeadingNumberOrZero (value.toString())
                                         : std::optional<double> ((double) value);

    return number && std::isfinite (*number) ? number : std::nullopt;
}

bool truthFromJsonValue (const juce::var& value)
{
    if (! value.isString())
        return (bool) value;

    // The framework takes the whole number the text starts with (an optional
    // sign, then digits): any digit other than 0 there makes it true.
    const auto text = value.toString().trim();
    auto p = text.getCharPointer();
    if (*p == '-' || *p == '+')
        ++p;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (*p != '0')
            return true;

    return text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes");
}
