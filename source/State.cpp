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

// Reads a state block as JUCE's getXmlFromBinary does, refusing text that is not valid UTF-8 (a stray
// byte, or a length that cuts a character short): JUCE's reader trusts its text and would read past it.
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
    if (! juce::CharPointer_UTF8::isValidString (text.data(), size) || hasStrayProcessingInstruction (text))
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
