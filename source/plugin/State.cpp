#include "Processor.h"

#include <algorithm>
#include <cmath>
#include <string_view>

void EchoProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (! state.isValid())
        return;
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

namespace
{
// JUCE's XML reader loops for ever on a processing instruction followed by text inside an element
// ("<a><?x?>b"). A block we wrote has one only as its leading declaration, so a text with any other
// is not ours and is never handed to the reader, which would hang the host.
bool hasStrayProcessingInstruction (std::string_view text)
{
    const auto start = text.find_first_not_of (" \t\r\n");
    auto from = start;
    if (start != std::string_view::npos && text.compare (start, 2, "<?") == 0)
    {
        const auto declarationEnd = text.find ("?>", start + 2);
        from = declarationEnd == std::string_view::npos ? text.size() : declarationEnd + 2;
    }
    return from < text.size() && text.find ("<?", from) != std::string_view::npos;
}

// How many continuation bytes a byte leading a character announces; -1 for a byte that cannot lead one.
int continuationBytes (unsigned char lead)
{
    if (lead < 0x80)
        return 0;
    if ((lead & 0xe0) == 0xc0)
        return 1;
    if ((lead & 0xf0) == 0xe0)
        return 2;
    if ((lead & 0xf8) == 0xf0)
        return 3;
    return -1;
}

// Whether text is well-formed UTF-8 up to its first zero byte, where JUCE's reader stops. JUCE's own check
// lets overlong forms through ("\xc0\xb2" for "2"): its reader decodes them, but a name holding one is not
// written back the same, and the block the restored state saves would no longer read.
bool isWellFormedUtf8 (std::string_view text)
{
    // The smallest value a character of each length may encode; anything below is an overlong form.
    constexpr char32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };
    text = text.substr (0, text.find ('\0'));
    for (std::size_t i = 0; i < text.size();)
    {
        const auto lead = (unsigned char) text[i];
        const int extra = continuationBytes (lead);
        if (extra < 0 || text.size() - i <= (std::size_t) extra)
            return false;

        auto c = (char32_t) (lead & (0x7fu >> extra));
        for (int k = 1; k <= extra; ++k)
        {
            const auto next = (unsigned char) text[i + (std::size_t) k];
            if ((next & 0xc0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3fu);
        }
        if (c < smallest[extra] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return false;
        i += (std::size_t) extra + 1;
    }
    return true;
}

// Reads a state block as JUCE's getXmlFromBinary does, refusing text that is not valid UTF-8 (a stray
// byte, an overlong form, or a length that cuts a character short): JUCE's reader trusts its text and would
// read past it.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return {};
    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    const auto size = std::min (length, sizeInBytes - 8);
    const std::string_view text (bytes + 8, (size_t) size);
    if (! isWellFormedUtf8 (text) || hasStrayProcessingInstruction (text))
        return {};
    return juce::parseXML (juce::String::fromUTF8 (text.data(), size));
}

// An element may repeat an attribute; the tree would keep both and read the first, but write the last
// when the state is saved again, so a restored setting would change on its next save. Keep the first.
void dropRepeatedAttributes (juce::XmlElement& element)
{
    juce::StringArray names, values;
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        if (names.contains (element.getAttributeName (i)))
            continue;
        names.add (element.getAttributeName (i));
        values.add (element.getAttributeValue (i));
    }

    if (names.size() != element.getNumAttributes())
    {
        element.removeAllAttributes();
        for (int i = 0; i < names.size(); ++i)
            element.setAttribute (names[i], values[i]);
    }

    for (auto* child : element.getChildIterator())
        dropRepeatedAttributes (*child);
}
} // namespace

void EchoProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = readStateXml (data, sizeInBytes))
    {
        if (! xml->hasTagName (apvts.state.getType()))
            return;

        dropRepeatedAttributes (*xml);
        auto tree = juce::ValueTree::fromXml (*xml);

        // A value that is no number at all ("nan") would pass straight into the engine and silence
        // it; such a value keeps the parameter's current setting instead, wherever it stands.
        for (auto child : tree)
        {
            const auto value = child.getProperty ("value");
            if (value.isVoid() || std::isfinite ((double) value))
                continue;
            if (auto* param = apvts.getParameter (child.getProperty ("id").toString()))
                child.setProperty ("value", param->convertFrom0to1 (param->getValue()), nullptr);
            else
                child.removeProperty ("value", nullptr);
        }

        for (auto* param : getParameters())
        {
            auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*param);
            auto child = tree.getChildWithProperty ("id", ranged.paramID);

            // A parameter the block leaves out takes its default, as the tree would give it anyway;
            // writing it down keeps every later saved block complete.
            if (! child.hasProperty ("value"))
            {
                if (! child.isValid())
                {
                    child = juce::ValueTree ("PARAM");
                    child.setProperty ("id", ranged.paramID, nullptr);
                    tree.appendChild (child, nullptr);
                }
                child.setProperty ("value", ranged.convertFrom0to1 (ranged.getDefaultValue()), nullptr);
            }
        }
        apvts.replaceState (tree);
    }
}
