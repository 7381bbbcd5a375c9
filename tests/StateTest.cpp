/*
 * Checks the saved-state format from both sides: what getStateInformation writes and what
 * setStateInformation accepts, ignores or refuses. A block is a four-byte magic number, a
 * four-byte little-endian length, that many bytes of UTF-8 XML and a closing zero. Blocks come
 * either from a real processor through saveState or are built by hand, and the result is judged by
 * raw parameter values or by saving again and comparing bytes. One test also runs audio blocks to
 * see that restored values reach the delay engine.
 */
#include "source/plugin/Processor.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock saveState (EchoProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Takes the value in the parameter's own units, such as 1200 for time, and normalizes it because
// setValueNotifyingHost expects 0 to 1. The id must name an existing parameter, since the pointer
// is used unchecked.
void setRaw (EchoProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

float raw (EchoProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

juce::MemoryBlock blockWithXml (const juce::String& xml, int lengthAdjust = 0)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    const auto utf8 = xml.toUTF8();
    // sizeInBytes counts the terminating zero, which is left out of the stored length and written
    // separately below.
    const auto len = (int) utf8.sizeInBytes() - 1;
    // lengthAdjust falsifies only the stored length; the text is still written in full.
    out.writeInt (len + lengthAdjust);
    out.write (utf8.getAddress(), (size_t) len);
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

TEST (State, FreshBlockLayout)
{
    EchoProcessor p;
    const auto block = saveState (p);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    // Stops here on a short block, since the size - 9 below would wrap around. The 9 is eight
    // header bytes plus the closing zero.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // Assembled byte by byte, so the check holds whatever the machine's byte order. The casts keep
    // the shift by 24 out of signed arithmetic.
    const auto length = (juce::uint32) bytes[4] | ((juce::uint32) bytes[5] << 8) | ((juce::uint32) bytes[6] << 16)
        | ((juce::uint32) bytes[7] << 24);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 ((const char*) bytes + 8), (size_t) length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OXEcho>"));
    EXPECT_FALSE (text.containsChar ('\n'));

    // Children in ascending byte order of their IDs, values as decimals.
    const char* order[] = { "bypass", "drive", "duck",  "feedback", "freeze", "highcut", "lowcut", "mix",
                            "mod",    "note",  "route", "spread",   "style",  "sync",    "time" };
    int from = 0;
    for (auto* id : order)
    {
        // Searching from the previous hit enforces the order: an id that is missing or stands
        // earlier gives -1, which fails the check against from.
        const auto at = text.indexOf (from, "<PARAM id=\"" + juce::String (id) + "\"");
        ASSERT_GE (at, from) << id;
        from = at;
    }
    EXPECT_TRUE (text.contains ("<PARAM id=\"time\" value=\"350.0\"/>"));
    EXPECT_TRUE (text.contains ("<PARAM id=\"note\" value=\"7.0\"/>"));
    EXPECT_TRUE (text.endsWith ("</OXEcho>"));
}

TEST (State, RoundTripRestoresEveryParameter)
{
    EchoProcessor a;
    setRaw (a, "route", 0);
    setRaw (a, "time", 1200);
    setRaw (a, "style", 4);
    setRaw (a, "highcut", 4361);
    setRaw (a, "freeze", 1);
    setRaw (a, "duck", 63);

    EchoProcessor b;
    const auto block = saveState (a);
    b.setStateInformation (block.getData(), (int) block.getSize());

    for (auto* param : a.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        EXPECT_FLOAT_EQ (raw (b, ranged->getParameterID().toRawUTF8()), raw (a, ranged->getParameterID().toRawUTF8()))
            << ranged->getParameterID();
    }
    // Compares bytes as well, because EXPECT_FLOAT_EQ tolerates tiny differences that could still
    // change the saved text.
    EXPECT_EQ (saveState (b), block);
}

TEST (State, RestoredRouteAndTimeReachTheEngine)
{
    EchoProcessor a;
    setRaw (a, "route", 0);
    setRaw (a, "time", 1200);
    setRaw (a, "sync", 0);
    const auto block = saveState (a);

    EchoProcessor b;
    b.prepareToPlay (48000, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    buffer.clear();
    // Settles the engine on its defaults, so the glide checked below has a known start. The state
    // then arrives between two blocks, with no new prepareToPlay.
    b.processBlock (buffer, midi);
    EXPECT_EQ (b.lastRoute, 2);

    b.setStateInformation (block.getData(), (int) block.getSize());
    b.processBlock (buffer, midi);
    EXPECT_EQ (b.lastRoute, 0);
    // One block of glide from 375 ms towards 1200 ms.
    const double expected = 18000.0 + (57600.0 - 18000.0) * (1.0 - std::exp (-64.0 / (0.12 * 48000.0)));
    EXPECT_NEAR (b.currentDelay[0], expected, 0.5);
}

TEST (State, MalformedOrForeignBlocksChangeNothing)
{
    const juce::String goodXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OXEcho><PARAM id=\"time\" value=\"999.0\"/></OXEcho>";
    const auto good = blockWithXml (goodXml);

    // Takes the block by value, so good itself stays intact for the other cases.
    auto withByte = [] (juce::MemoryBlock b, size_t index, char value)
    {
        b[index] = value;
        return b;
    };
    // The good block with its element's name cut to "PAR" and the given bytes after it, which are not
    // well-formed UTF-8 (the overlong forms spell "M").
    auto withLetterAs = [&good] (const char* bytes)
    {
        const auto text = juce::String::fromUTF8 ((const char*) good.getData() + 8, (int) good.getSize() - 9);
        const auto xml = text.replace ("<PARAM", "<PAR").toStdString();
        const auto at = xml.find ("<PAR") + 4;
        // Spliced as raw bytes in a std::string, since blockWithXml takes a juce::String and these
        // bytes are not valid text. The length is taken after splicing, so the header is correct
        // and only the encoding is at fault.
        const auto spelled = xml.substr (0, at) + bytes + xml.substr (at);
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) spelled.size());
        out.write (spelled.data(), spelled.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    // The zero-length case subtracts the whole text size from the stored length. Byte 7 is the
    // length's top byte, so 0x80 there sets the sign bit. Forty bytes leave 32 of XML, which ends
    // inside the declaration. The noise has the right magic and claims 16 bytes where 10 follow;
    // its size is passed explicitly because it contains zeros. In the encodings, c1 8d decodes to
    // (1 << 6) + 0x0d = 0x4d, ed a0 80 to U+D800 and f4 90 80 80 to U+110000.
    const Case cases[] = {
        { "empty", {} },
        { "exactly eight bytes", juce::MemoryBlock (good.getData(), 8) },
        { "wrong magic", withByte (good, 0, 'X') },
        { "zero length", blockWithXml (goodXml, -(int) goodXml.getNumBytesAsUTF8()) },
        { "negative length", withByte (good, 7, (char) 0x80) },
        { "foreign root", blockWithXml ("<OtherPlugin><PARAM id=\"time\" value=\"999.0\"/></OtherPlugin>") },
        { "not XML", blockWithXml ("this is not xml at all") },
        { "truncated XML", juce::MemoryBlock (good.getData(), 40) },
        { "binary noise",
          juce::MemoryBlock ("\x56\x43\x32\x21\x10\x00\x00\x00\xff\xfe\x00\x01\x02\x03\x04\x05\x06\x07", 18) },
        { "an overlong two-byte form", withLetterAs ("\xc1\x8d") },
        { "an overlong three-byte form", withLetterAs ("\xe0\x81\x8d") },
        { "a surrogate", withLetterAs ("\xed\xa0\x80") },
        { "past the last code point", withLetterAs ("\xf4\x90\x80\x80") },
    };

    for (const auto& c : cases)
    {
        EchoProcessor p;
        // 500 differs from both the default 350 and the 999 in the blocks, so a reset to defaults
        // would show up as clearly as an accepted block.
        setRaw (p, "time", 500);
        const auto before = saveState (p);
        p.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (saveState (p), before) << c.what;
        EXPECT_FLOAT_EQ (raw (p, "time"), 500.0f) << c.what;
    }
}

TEST (State, LenientReadingOfValidBlocks)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        float expectedTime;
    };
    const juce::String xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OXEcho><PARAM id=\"time\" value=\"999.0\" extra=\"1\"/>"
        "<PARAM id=\"nosuch\" value=\"3.0\"/></OXEcho>";
    // These blocks must still load. Whatever a block omits or gives unreadably keeps its current
    // value, which in a fresh processor is the default: 350 for time, 2 for route. The multi-byte
    // case is the counterpart of the malformed encodings above: valid non-ASCII text must not
    // cause a refusal.
    const Case cases[] = {
        { "length larger than the data", blockWithXml (xml, 1000), 999.0f },
        { "root differing only in case", blockWithXml ("<oxecho><PARAM id=\"time\" value=\"777.0\"/></oxecho>"),
          777.0f },
        { "extra attributes and unknown ids", blockWithXml (xml), 999.0f },
        { "a value that is not a number keeps the setting",
          blockWithXml ("<OXEcho><PARAM id=\"time\" value=\"nan\"/></OXEcho>"), 350.0f },
        { "characters of two, three and four bytes",
          blockWithXml (juce::String (juce::CharPointer_UTF8 (
              "<OXEcho><PARAM id=\"time\" value=\"999.0\" note=\"\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e\"/></OXEcho>"))),
          999.0f },
    };

    for (const auto& c : cases)
    {
        EchoProcessor p;
        p.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_FLOAT_EQ (raw (p, "time"), c.expectedTime) << c.what;
        EXPECT_FLOAT_EQ (raw (p, "route"), 2.0f) << c.what;

        // What was left out is written down, so the next saved block is complete.
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        // Decoding with JUCE's own reader also shows that the saved block stays readable by
        // getXmlFromBinary.
        const auto resaved = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (resaved, nullptr);
        for (auto* param : p.getParameters())
        {
            const auto* element =
                resaved->getChildByAttribute ("id", dynamic_cast<juce::RangedAudioParameter*> (param)->paramID);
            ASSERT_NE (element, nullptr) << c.what;
            EXPECT_TRUE (element->hasAttribute ("value")) << c.what;
        }
    }
}
