#include "TargetFiles.h"

#include "SettingsFiles.h"   // getTargetsFolder, getTargetFile, isPlainTargetName
#include "platform/UntrustedText.h" // parseUntrustedXmlFile, parseLeadingNumberOrZero

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace automaster
{
namespace
{
    const char* const extension = ".orvelle_target";

    // The leading number of a text, as the framework reads it (0 when none),
    // but NaN (refused by the range checks) for a number beyond the range of
    // a double, which the framework would read as 0 or a wrapped value.
    double leadingNumber (const juce::String& text)
    {
        return parseLeadingNumberOrZero (text).value_or (std::numeric_limits<double>::quiet_NaN());
    }

    // The element a target is saved as, attributes in file order. Scalars are
    // written as doubles (16 significant digits), so a float reads back exactly.
    std::unique_ptr<juce::XmlElement> targetXml (const juce::String& name, const AutoMasterTarget& target)
    {
        juce::ValueTree tree ("ORVELLE_TARGET");
        tree.setProperty ("name", name, nullptr);
        tree.setProperty ("lufs", (double) target.lufs, nullptr);
        tree.setProperty ("crestDb", (double) target.crestDb, nullptr);
        tree.setProperty ("widthPct", (double) target.widthPct, nullptr);

        juce::StringArray spectrum;
        for (auto v : target.spectrum31)
            spectrum.add (juce::String (v, 3));
        tree.setProperty ("spectrum31", spectrum.joinIntoString (","), nullptr);

        return tree.createXml();
    }
}

std::optional<AutoMasterTarget> readTargetFile (const juce::File& file)
{
    const auto xml = parseUntrustedXmlFile (file);
    if (xml == nullptr || xml->getTagName().toUpperCase() != "ORVELLE_TARGET")
        return std::nullopt;

    AutoMasterTarget target;
    const auto scalar = [&xml] (const char* attribute, double otherwise)
    {
        return (float) (xml->hasAttribute (attribute) ? leadingNumber (xml->getStringAttribute (attribute)) : otherwise);
    };
    target.lufs = scalar ("lufs", -8.4);
    target.crestDb = scalar ("crestDb", 10.6);
    target.widthPct = scalar ("widthPct", 50.0);

    // Split at every comma, empty items kept; an empty text gives no items.
    const auto text = xml->getStringAttribute ("spectrum31");
    juce::StringArray items;
    if (text.isNotEmpty())
    {
        int start = 0;
        for (;;)
        {
            const int comma = text.indexOfChar (start, ',');
            items.add (text.substring (start, comma < 0 ? text.length() : comma));
            if (comma < 0 || items.size() > 31)
                break;
            start = comma + 1;
        }
    }
    if (items.size() != 31)
        return std::nullopt;

    for (int k = 0; k < 31; ++k)
        target.spectrum31[k] = (float) leadingNumber (items[k]);

    if (! isWithinTargetRanges (target))
        return std::nullopt;

    target.hasTarget = true;
    return target;
}

juce::String targetFileText (const juce::String& name, const AutoMasterTarget& target)
{
    return targetXml (name, target)->toString();
}

juce::String sanitiseTargetName (const juce::String& wished)
{
    juce::String plain;
    for (auto c : wished.trim())
        if (c >= 0x20 && c != 0x7f)
            plain += juce::String::charToString (c);

    auto base = juce::File::createLegalFileName (plain.trim());

    // "." and ".." are legal file names but not names of a file of ours.
    if (! isPlainTargetName (base))
        base = {};

    return base.isEmpty() ? juce::String ("Custom target") : base;
}

std::optional<juce::String> writeNewTargetFile (const juce::String& base, const AutoMasterTarget& target)
{
    const auto folder = getTargetsFolder();
    auto candidate = base;

    // Bounded: a folder holding this many numbered copies is not a folder to add to.
    for (int n = 2; folder.getChildFile (candidate + extension).exists(); ++n)
    {
        if (n > 100000)
            return std::nullopt;
        candidate = base + " " + juce::String (n);
    }

    const auto file = getTargetFile (candidate);
    if (file == juce::File())
        return std::nullopt;

    const auto xml = targetXml (candidate, target);
    if (xml == nullptr || ! xml->writeTo (file))
        return std::nullopt;

    return candidate;
}

juce::StringArray listUserTargets()
{
    auto files = getTargetsFolder().findChildFiles (juce::File::findFiles, false, juce::String ("*") + extension);

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().toUpperCase().compare (b.getFullPathName().toUpperCase()) < 0;
    });

    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileNameWithoutExtension());
    return names;
}
}
