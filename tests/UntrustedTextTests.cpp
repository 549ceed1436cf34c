#include <gtest/gtest.h>

#include "platform/UntrustedText.h"
#include <juce_data_structures/juce_data_structures.h>
#include "TempHome.h"
#include "Watchdog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// The guarded reader every path from outside goes through: what it refuses,
// that it accepts everything the framework writes, its size cap and its
// number reader.

namespace
{
    juce::String repeated (const char* piece, int times)
    {
        juce::String s;
        for (int i = 0; i < times; ++i)
            s << piece;
        return s;
    }

    // Property values that exercise every escape the framework's writer uses.
    juce::ValueTree awkwardTree()
    {
        juce::String allAscii;
        for (juce::juce_wchar c = 1; c < 128; ++c)
            allAscii << juce::String::charToString (c);

        juce::ValueTree root ("ORVELLE_SESSION");
        root.setProperty ("ascii", allAscii, nullptr);
        root.setProperty ("presetName", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xf0\x9f\x8e\x9a <?x?> ]]> &amp; \"'")), nullptr);
        root.setProperty ("lines", "one\ntwo\r\nthree\ttab", nullptr);
        root.setProperty ("number", 1.0e-300, nullptr);

        juce::ValueTree slot ("ACTIVE");
        juce::ValueTree params ("Parameters");
        for (int i = 0; i < 5; ++i)
        {
            juce::ValueTree entry ("PARAM");
            entry.setProperty ("id", "p" + juce::String (i), nullptr);
            entry.setProperty ("value", 0.1 * i, nullptr);
            params.appendChild (entry, nullptr);
        }
        slot.appendChild (params, nullptr);
        root.appendChild (slot, nullptr);
        root.appendChild (juce::ValueTree ("INACTIVE"), nullptr);
        return root;
    }
}

//==============================================================================
// A processing instruction in an element's content followed by anything but
// markup sends the framework's reader into an endless loop; its relatives
// (nested, at the end, after comments or other instructions, in and around
// attributes) are refused alike, each within the watchdog's second.
TEST (UntrustedXml, RefusesEveryTextThatCouldHangTheFrameworksReader)
{
    const char* const cases[] = {
        "<Parameters><?x?>a</Parameters>",
        "<ORVELLE_SESSION><ACTIVE><Parameters><?x?>a</Parameters></ACTIVE></ORVELLE_SESSION>",
        "<Parameters><PARAM id=\"drive\" value=\"1\"/><?x?>a</Parameters>",
        "<Parameters>a<?x?>b</Parameters>",
        "<Parameters><?x?>a",
        "<Parameters><PARAM id=\"drive\" value=\"1\"/><?x?>",
        "<Parameters> <?x?> a</Parameters>",
        "<Parameters><?x?>&amp;</Parameters>",
        "<Parameters><!--c--><?x?>a</Parameters>",
        "<Parameters><?a?><?b?>c</Parameters>",
        "<Parameters><?" "?>a</Parameters>",
        "<Parameters><?>a?>b</Parameters>",
        "<Parameters><?xml version=\"1.0\"?>a</Parameters>",
        "<Parameters><![CDATA[x]]><?x?>a</Parameters>",
        "<Parameters a=\"<?x?>b\"/>",
        "<Parameters <?x?> a=\"1\"/>",
        "<Parameters a=<?x?>\"1\"/>",
        "<Parameters a=\"1\"<?x?>>b</Parameters>",
        "<?x?><Parameters/>",
        "<Parameters/><?x?>",
        "<?xml-stylesheet href=\"a\"?><Parameters/>",
    };

    Watchdog watchdog;

    for (const auto* text : cases)
    {
        watchdog.run (text, [&]
        {
            EXPECT_FALSE (isSafeXmlText (text)) << text;
            EXPECT_EQ (parseUntrustedXml (text), nullptr) << text;
        });
    }
}

TEST (UntrustedXml, AcceptsEverythingTheFrameworkWrites)
{
    const auto tree = awkwardTree();
    const auto xml = tree.createXml();
    ASSERT_NE (xml, nullptr);

    juce::XmlElement::TextFormat wrapped;
    wrapped.customEncoding = "UTF-8";
    wrapped.lineWrapLength = 20;

    const juce::String texts[] = {
        xml->toString(),
        xml->toString (juce::XmlElement::TextFormat().singleLine()),
        xml->toString (juce::XmlElement::TextFormat().withoutHeader()),
        xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
        xml->toString (wrapped),
        juce::ValueTree ("Parameters").createXml()->toString(),
    };

    for (const auto& text : texts)
    {
        EXPECT_TRUE (isSafeXmlText (text)) << text;
        const auto parsed = parseUntrustedXml (text);
        ASSERT_NE (parsed, nullptr) << text;
        EXPECT_TRUE (parsed->isEquivalentTo (juce::parseXML (text).get(), false)) << text;
    }

    const auto parsed = parseUntrustedXml (texts[0]);
    EXPECT_TRUE (juce::ValueTree::fromXml (*parsed).isEquivalentTo (tree));

    // Text and CDATA the framework reads as text elements.
    auto withText = std::make_unique<juce::XmlElement> ("A");
    withText->addTextElement ("x < y & \"z\"\nnext line");
    withText->createNewChildElement ("B")->addTextElement ("]]>");
    EXPECT_TRUE (isSafeXmlText (withText->toString())) << withText->toString();
}

TEST (UntrustedXml, AcceptsOnlyWellFormedTextOfTheSupportedKinds)
{
    struct Case { juce::String text; bool accepted; };
    const Case cases[] = {
        { "<A/>", true },
        { "  \r\n<A/>\n\n", true },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<A/>", true },
        { "<?xml?><A/>", true },
        { "<!-- before --><A><!-- inside <?x?> --></A><!-- after -->", true },
        { "<A b = 'single' c=\"&lt;&gt;&amp;&quot;&apos;&#233;&#x1F39A;&#10;\">t&#9;ext<![CDATA[ <?x?> & ]]></A>", true },
        { "<a.b-c:d_1 e.f=\"1\"></a.b-c:d_1  >", true },
        { repeated ("<A>", 32) + repeated ("</A>", 32), true },

        { "", false },
        { "plain text", false },
        { repeated ("<A>", 33) + repeated ("</A>", 33), false },
        { "<A><B></A></B>", false },                       // end tags out of order
        { "<A><B></B>", false },                           // not closed
        { "<A>", false },
        { "<A/><B/>", false },                             // two roots
        { "<A/>trailing", false },
        { "< A/>", false },                                // space after '<'
        { "<A b=1/>", false },                             // unquoted value
        { "<A b/>", false },
        { "<A b=\"1\"c=\"2\"/>", false },                  // no space between attributes
        { "<A b=\"x<y\"/>", false },                       // '<' in a value
        { "<A b=\"unterminated/>", false },
        { "<A>&bogus;</A>", false },
        { "<A>&AMP;</A>", false },
        { "<A>& </A>", false },
        { "<A>&#0;</A>", false },
        { "<A>&#x110000;</A>", false },
        { "<A>&#xD800;</A>", false },
        { "<A>&#12345678;</A>", false },
        { "<A>&#x;</A>", false },
        { "<A>&#65</A>", false },
        { "<!DOCTYPE A><A/>", false },
        { "<!DOCTYPE A [<!ENTITY e \"&e;&e;\">]><A>&e;</A>", false },
        { "<A><!ENTITY e \"x\"></A>", false },
        { "<A><!-- unterminated </A>", false },
        { "<A><![CDATA[ unterminated </A>", false },
        { "<A><![CDATA[x]]></A", false },
        { juce::String (juce::CharPointer_UTF8 ("<Caf\xc3\xa9/>")), false }, // names are ASCII
        { juce::String (juce::CharPointer_UTF8 ("<A\xe3\x80\x80" "b=\"1\"/>")), false }, // wide space
        { "<A\x0b" "b=\"1\"/>", false },
    };

    Watchdog watchdog;

    for (const auto& c : cases)
    {
        watchdog.run (c.text.toStdString(), [&]
        {
            EXPECT_EQ (isSafeXmlText (c.text), c.accepted) << c.text;
            EXPECT_EQ (parseUntrustedXml (c.text) != nullptr, c.accepted) << c.text;
        });
    }
}

TEST (UntrustedText, OversizedInputIsRefusedBeforeParsing)
{
    TempHome home;

    // Text: the cap is on the bytes.
    std::string bytes (maxUntrustedTextBytes, 'a');
    EXPECT_TRUE (textFromUntrustedBytes (bytes.data(), bytes.size()).has_value());
    bytes.push_back ('a');
    EXPECT_FALSE (textFromUntrustedBytes (bytes.data(), bytes.size()).has_value());

    // XML: a well-formed document just over the cap.
    const auto overhead = juce::String ("<A v=\"\"/>").getNumBytesAsUTF8();
    const auto atCap = "<A v=\"" + juce::String::repeatedString ("x", (int) (maxUntrustedTextBytes - overhead)) + "\"/>";
    EXPECT_NE (parseUntrustedXml (atCap), nullptr);
    EXPECT_EQ (parseUntrustedXml (atCap + " "), nullptr);

    // Files.
    const auto file = home.path().getChildFile ("big.xml");
    ASSERT_TRUE (file.replaceWithText (atCap, false, false, nullptr));
    EXPECT_NE (parseUntrustedXmlFile (file), nullptr);
    ASSERT_TRUE (file.replaceWithText (atCap + "\n", false, false, nullptr));
    EXPECT_EQ (parseUntrustedXmlFile (file), nullptr);
    EXPECT_FALSE (readUntrustedTextFile (file).has_value());
    EXPECT_FALSE (readUntrustedTextFile (home.path().getChildFile ("missing")).has_value());

    ASSERT_TRUE (file.replaceWithText ("12345"));
    EXPECT_EQ (readUntrustedTextFile (file, 5), juce::String ("12345"));
    EXPECT_FALSE (readUntrustedTextFile (file, 4).has_value());

    // JSON.
    juce::var result;
    EXPECT_TRUE (parseUntrustedJson ("{\"a\":\"" + juce::String::repeatedString ("x", (int) maxUntrustedTextBytes) + "\"}", result).failed());
}

TEST (UntrustedText, BytesMustBeUtf8Text)
{
    struct Case { std::string bytes; std::optional<juce::String> text; };
    const Case cases[] = {
        { "plain", juce::String ("plain") },
        { "\xef\xbb\xbfwith mark", juce::String ("with mark") },
        { std::string ("up to\0zero", 10), juce::String ("up to") },
        { "caf\xc3\xa9", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")) },
        { "\xff\xfe", std::nullopt },
        { "cut \xe2\x82", std::nullopt },
        { "overlong \xc0\xaf", std::nullopt },
        { "surrogate \xed\xa0\x80", std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (textFromUntrustedBytes (c.bytes.data(), c.bytes.size()), c.text) << c.bytes;

    EXPECT_EQ (textFromUntrustedBytes (nullptr, 0), juce::String());
    EXPECT_FALSE (textFromUntrustedBytes (nullptr, 1).has_value());
}

//==============================================================================
TEST (UntrustedNumbers, OverflowUnderflowAndGarbageAreRefused)
{
    struct Case { const char* text; std::optional<double> whole, leading; };
    const Case cases[] = {
        { "1", 1.0, 1.0 },
        { "  -2.5  ", -2.5, -2.5 },
        { "+3", 3.0, 3.0 },
        { "1e3", 1000.0, 1000.0 },
        { "0.1", 0.1, 0.1 },
        { "-0", -0.0, -0.0 },
        { "1.7976931348623157e308", 1.7976931348623157e308, 1.7976931348623157e308 },
        { "1.25 and words", std::nullopt, 1.25 },
        { "12 apples", std::nullopt, 12.0 },
        { "1e", std::nullopt, 1.0 },
        { "1,5", std::nullopt, 1.0 },
        { "0x10", std::nullopt, 0.0 },

        { "1e3900000000", std::nullopt, std::nullopt },
        { "-1e3900000000", std::nullopt, std::nullopt },
        { "1e-3900000000", std::nullopt, std::nullopt },
        { "1.5e4294967296", std::nullopt, std::nullopt },
        { "1.5e4294967297", std::nullopt, std::nullopt },
        { "1e309", std::nullopt, std::nullopt },
        { "1e-400", std::nullopt, std::nullopt },
        { "nan", std::nullopt, std::nullopt },
        { "inf", std::nullopt, std::nullopt },
        { "-infinity", std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt },
        { "   ", std::nullopt, std::nullopt },
        { "apples", std::nullopt, std::nullopt },
        { "--1", std::nullopt, std::nullopt },
        { "+-1", std::nullopt, std::nullopt },
        { ".", std::nullopt, std::nullopt },
    };

    // Texts that do not start with a number at all (the framework reads 0).
    const juce::String noNumber[] = { "", "   ", "apples", "--1", "+-1", "." };

    for (const auto& c : cases)
    {
        EXPECT_EQ (parseFiniteNumber (c.text), c.whole) << c.text;
        EXPECT_EQ (parseLeadingFiniteNumber (c.text), c.leading) << c.text;

        const bool none = std::find (std::begin (noNumber), std::end (noNumber), juce::String (c.text)) != std::end (noNumber);
        EXPECT_EQ (parseLeadingNumberOrZero (c.text), none ? std::optional<double> (0.0) : c.leading) << c.text;
    }
}

// The text a number from outside is handed on as: the framework's own text
// for it when that reads back exactly, else the shortest that does; either
// reads back exactly through our reader and through the framework's.
TEST (UntrustedNumbers, ExactTextReadsBackExactlyThroughBothReaders)
{
    struct Case { double value; const char* text; };
    const Case cases[] = {
        { 0.0, "0.0" },
        { -0.0, "0.0" },
        { 0.5, "0.5" },
        { 12.0, "12.0" },
        { -12.0, "-12.0" },
        { 20000.0, "20000.0" },
        { 0.1, "0.1" },
        { (double) -3.2f, "-3.200000047683716" },
        { (double) 68.9f, "68.90000152587891" },
        { (double) 0.1f, "0.10000000149011612" },   // the framework writes 0.1000000014901161
        { 1.0 / 3.0, "0.3333333333333333" },
        { 1.0e6, "1.0e6" },
        { 1.0e-7, "1.0e-7" },
        { 1.0e39, "9.999999999999999e38" },
        { -2.5e-300, "-2.5e-300" },
        { std::numeric_limits<double>::max(), "1.7976931348623157e+308" },
        { std::numeric_limits<double>::min(), "2.2250738585072014e-308" },
        { std::numeric_limits<double>::denorm_min(), "0.0" },   // the framework reads 0
        { std::numeric_limits<double>::infinity(), "0.0" },
        { std::numeric_limits<double>::quiet_NaN(), "0.0" },
    };

    for (const auto& c : cases)
    {
        const auto text = exactNumberText (c.value);
        EXPECT_EQ (text, c.text) << c.value;
        if (std::isnormal (c.value))
        {
            EXPECT_EQ (parseFiniteNumber (text), c.value) << text;
            EXPECT_EQ (text.getDoubleValue(), c.value) << text;
        }
    }
}

//==============================================================================
TEST (UntrustedJson, DeepNestingIsRefusedWithoutRecursing)
{
    juce::var result;

    // Far deeper than the framework's recursive reader could survive.
    EXPECT_TRUE (parseUntrustedJson (repeated ("[", 200000), result).failed());
    EXPECT_TRUE (parseUntrustedJson ("{\"a\":" + repeated ("{\"a\":", 40) + "1" + repeated ("}", 41), result).failed());

    EXPECT_TRUE (parseUntrustedJson (repeated ("[", 32) + repeated ("]", 32), result).wasOk());
    EXPECT_TRUE (parseUntrustedJson ("{\"lang\":\"fr\", \"b\":\"" + repeated ("[{", 100) + "\\\"\"}", result).wasOk());
    EXPECT_EQ (result.getProperty ("lang", {}).toString(), "fr");
    EXPECT_TRUE (parseUntrustedJson ("{\"a\":1", result).failed());
}

// The framework's JSON reader makes 0 of an absurd exponent, wraps a long
// exponent round and lets a long integer overflow; such numbers read as
// missing (null) or, for a long integer, as the double it is.
TEST (UntrustedJson, NumbersBeyondADoubleReadAsMissing)
{
    juce::var result;
    ASSERT_TRUE (parseUntrustedJson (R"({"a": 1e3900000000, "b": - 1e3900000000, "c": 1.5e4294967296, "d": 18446744073709551617,
                                        "e": -1e-400, "f": "1e3900000000", "g": [2.5, -7, 1e3900000000], "h": 1e308})", result).wasOk());

    for (const char* missing : { "a", "b", "c", "e" })
        EXPECT_TRUE (result.getProperty (missing, 1).isVoid()) << missing;

    EXPECT_DOUBLE_EQ ((double) result["d"], 18446744073709551617.0);
    EXPECT_EQ (result["f"].toString(), "1e3900000000");
    ASSERT_EQ (result["g"].size(), 3);
    EXPECT_DOUBLE_EQ ((double) result["g"][0], 2.5);
    EXPECT_EQ ((int) result["g"][1], -7);
    EXPECT_TRUE (result["g"][2].isVoid());
    EXPECT_DOUBLE_EQ ((double) result["h"], 1e308);
}

// Every number reaches the framework's reader in a form it reads exactly:
// the digits before a point or an exponent no longer overflow its 64-bit
// accumulator, nor an exponent its int, and a number keeps its kind (an
// integer within 64 bits stays one).
TEST (UntrustedJson, EveryNumberReadsExactlyAndKeepsItsKind)
{
    enum Kind { integer, largeInteger, real, missing };
    struct Case { const char* token; Kind kind; double value; };
    const Case cases[] = {
        { "0", integer, 0.0 },
        { "-7", integer, -7.0 },
        { "00012", integer, 12.0 },
        { "2147483647", integer, 2147483647.0 },
        { "3000000000", largeInteger, 3000000000.0 },
        { "-2147483648", largeInteger, -2147483648.0 },
        { "9223372036854775807", largeInteger, 9223372036854775807.0 },
        { "0000000000000000000000000000042", integer, 42.0 },
        { "-9223372036854775808", real, -9223372036854775808.0 },     // beyond 64 bits as a magnitude
        { "12345678901234567890", real, 12345678901234567890.0 },
        { "12345678901234567890.5", real, 12345678901234567890.5 },
        { "-12345678901234567890.5", real, -12345678901234567890.5 },
        { "12345678901234567890e5", real, 12345678901234567890e5 },
        { "123456789012345678901234567890123456789", real, 123456789012345678901234567890123456789.0 },
        { "0e9999999999", real, 0.0 },                                 // a zero with an exponent too long for an int
        { "0.0e-99999999999", real, 0.0 },
        { "-0.0", real, -0.0 },
        { "5.0", real, 5.0 },
        { "1.", real, 1.0 },
        { "1.e2", real, 100.0 },
        { "0.1", real, 0.1 },
        { "-2.5", real, -2.5 },
        { "- 4.25", real, -4.25 },
        { "3.141592653589793238462643383279", real, 3.141592653589793238462643383279 },
        { "0.1000000000000000055511151231257827", real, 0.1000000000000000055511151231257827 },
        { "1e22", real, 1e22 },
        { "1E+2", real, 100.0 },
        { "2.5e-3", real, 2.5e-3 },
        { "1.7976931348623157e308", real, 1.7976931348623157e308 },
        { "2.2250738585072014e-308", real, 2.2250738585072014e-308 },
        { "0.00000000000000000000000000000000000000000000000001", real, 1e-50 },
        { "1e309", missing, 0.0 },
        { "-1e9999999999", missing, 0.0 },
        { "1e-310", missing, 0.0 },                                    // below the normal doubles
        { "4.9e-324", missing, 0.0 },
        { "1e-9999999999", missing, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto text = juce::String ("{\"a\": [") + c.token + "], \"b\": " + c.token + "}";
        juce::var result;
        ASSERT_TRUE (parseUntrustedJson (text, result).wasOk()) << text;

        for (const auto& v : { result["a"][0], result["b"] })
        {
            switch (c.kind)
            {
                case integer:      EXPECT_TRUE (v.isInt()) << text; break;
                case largeInteger: EXPECT_TRUE (v.isInt64()) << text; break;
                case real:         EXPECT_TRUE (v.isDouble()) << text; break;
                case missing:      EXPECT_TRUE (v.isVoid()) << text; continue;
            }

            // Bit for bit, the sign of zero included.
            const auto read = (double) v;
            EXPECT_EQ (std::memcmp (&read, &c.value, sizeof (double)), 0) << text << " read as " << read;
        }
    }
}

// Texts the framework's reader would start to read as numbers and overflow
// on before finding them wrong, and relatives: refused whole.
TEST (UntrustedJson, MalformedNumbersRefuseTheText)
{
    const char* const refused[] = {
        "[-x99999999999999999999]",
        "[--99999999999999999999]",
        "[-]",
        "[- ]",
        "{\"a\": -\"9\"}",
        "[-.5]",
        "[1.2.3]",
        "[1e]",
        "[1e+]",
        "[0e5-]",
        "[1e5e5]",
        "[0e9999999999-1]",
        "[12345678901234567890.5.5]",
        "[1-2]",
        "[1+]",
    };

    for (const auto* text : refused)
    {
        juce::var result;
        EXPECT_TRUE (parseUntrustedJson (text, result).failed()) << text;
    }

    // Numbers inside strings are text, whatever they look like.
    juce::var result;
    ASSERT_TRUE (parseUntrustedJson (R"({"a": "-x9e99999999999 1.2.3 0e9999999999", "b": '--1'})", result).wasOk());
    EXPECT_EQ (result["a"].toString(), "-x9e99999999999 1.2.3 0e9999999999");
    EXPECT_EQ (result["b"].toString(), "--1");
}

// A value read from outside converts to a number or a truth without the
// framework's number reader ever seeing text.
TEST (UntrustedJson, ValuesConvertToNumbersAndTruthsSafely)
{
    struct Case { juce::var value; std::optional<double> number; bool truth; };
    const Case cases[] = {
        { juce::var(), std::nullopt, false },
        { juce::var (3), 3.0, true },
        { juce::var ((juce::int64) 5000000000), 5000000000.0, true },
        { juce::var (-2.5), -2.5, true },
        { juce::var (0.0), 0.0, false },
        { juce::var (true), 1.0, true },
        { juce::var (false), 0.0, false },
        { juce::var (std::numeric_limits<double>::infinity()), std::nullopt, true },
        { juce::var ("12"), 12.0, true },
        { juce::var (" -3.5 dB"), -3.5, true },
        { juce::var ("words"), 0.0, false },
        { juce::var (""), 0.0, false },
        { juce::var ("0e9999999999"), 0.0, false },
        { juce::var ("1e9999999999"), std::nullopt, true },
        { juce::var ("-1e9999999999"), std::nullopt, true },
        { juce::var ("12345678901234567890.5"), 12345678901234567890.5, true },
        { juce::var ("99999999999999999999"), 99999999999999999999.0, true },
        { juce::var ("-2147483648"), -2147483648.0, true },
        { juce::var ("0.5"), 0.5, false },       // the whole number it starts with is 0
        { juce::var ("000"), 0.0, false },
        { juce::var ("nan"), std::nullopt, false },
        { juce::var (" TRUE "), 0.0, true },
        { juce::var ("yes"), 0.0, true },
        { juce::var ("no"), 0.0, false },
        { juce::var (juce::Array<juce::var>()), 0.0, true },     // as the framework: an array is something
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (numberFromJsonValue (c.value), c.number) << c.value.toString();
        EXPECT_EQ (truthFromJsonValue (c.value), c.truth) << c.value.toString();
    }
}

// The watchdog the tests above rely on: a case that spins stops the process
// once it has used its processor time, one that waits once the wall clock
// passes its wider limit, and a quick case passes.
TEST (WatchdogDeathTest, StopsASpinningOrWaitingCaseAndLetsAQuickOnePass)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    using namespace std::chrono_literals;

    EXPECT_EXIT ({
        Watchdog watchdog (100ms, 20s);
        watchdog.run ("spin", [] { volatile unsigned long n = 0; for (;;) n = n + 1; });
    }, testing::ExitedWithCode (3), "WATCHDOG: case \"spin\"");

    EXPECT_EXIT ({
        Watchdog watchdog (100ms, 300ms);
        watchdog.run ("wait", [] { std::this_thread::sleep_for (20s); });
    }, testing::ExitedWithCode (3), "WATCHDOG: case \"wait\"");

    Watchdog watchdog (1000ms, 20s);
    int ran = 0;
    watchdog.run ("quick", [&] { ++ran; });
    EXPECT_EQ (ran, 1);
}
