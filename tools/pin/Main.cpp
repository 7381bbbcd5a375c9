// dede-pin FOLDER: writes what this build saves and shows a host, for later releases to be checked against:
// state blocks with the values they hold, the parameters' and the plug-in's identity, and a test input.
#include "FactoryPresets.h"
#include "Lv2Presets.h"
#include "Vst3Classes.h"
#include "source/engine/ParameterTable.h"
#include "source/plugin/Processor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>
#include <utility>
#include <vector>

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

struct StateCase
{
    juce::String file, description;
    juce::MemoryBlock block;
    bool complete = true; // every parameter stored
};

// Takes values in the parameters' own units, such as 120 for a time in ms, and normalises them
// because setValueNotifyingHost expects 0 to 1. Each id must name an existing parameter, as the
// pointer is used unchecked.
void set (EchoProcessor& p, const Settings& settings)
{
    for (const auto& [id, value] : settings)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
}

// Each call makes a new processor, so parameters not listed stay at their defaults and nothing
// carries over from an earlier case.
juce::MemoryBlock stateWith (const Settings& settings)
{
    EchoProcessor p;
    set (p, settings);
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// The block with its XML changed, written as the plug-in writes blocks.
template <typename Edit>
juce::MemoryBlock edited (const juce::MemoryBlock& block, Edit edit)
{
    // The block must be one that copyXmlToBinary wrote: any other gives a null pointer here, which
    // the edit would dereference.
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    edit (*xml);
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*xml, out);
    return out;
}

// Collects presets first, then each parameter's two extremes, every style and route both free and
// synced, the freeze and bypass switches, and last two blocks whose XML is edited by hand. File
// names must stay unique, since a repeated one would overwrite the earlier block.
std::vector<StateCase> stateCases()
{
    std::vector<StateCase> cases;
    for (const auto& preset : presets::factoryPresets())
    {
        // The preset is loaded and saved again, so the pinned block is what this build writes
        // after loading it, not the preset's own bytes.
        EchoProcessor p;
        p.setStateInformation (preset.state.getData(), (int) preset.state.getSize());
        juce::MemoryBlock block;
        p.getStateInformation (block);
        cases.push_back (
            { "preset-" + presets::presetSlug (preset.name), "factory preset \"" + preset.name + "\"", block });
    }

    const EchoProcessor defaults;
    for (auto* param : defaults.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const auto id = ranged->getParameterID();
        const auto range = ranged->getNormalisableRange();
        // The settings hold only a raw pointer into id, which works because stateWith finishes
        // while id is still alive. The range's ends are in plain units, as set() expects.
        cases.push_back ({ id + "-min", id + " at its lowest, the rest at defaults",
                           stateWith ({ { id.toRawUTF8(), range.start } }) });
        cases.push_back ({ id + "-max", id + " at its highest, the rest at defaults",
                           stateWith ({ { id.toRawUTF8(), range.end } }) });
    }

    for (int style = 0; style < (int) std::size (Choices::style); ++style)
        for (int route = 0; route < (int) std::size (Choices::route); ++route)
            for (int sync = 0; sync < 2; ++sync)
            {
                // Note and time are set in both variants, so the free and synced blocks of one
                // style and route are asked to differ in sync alone.
                const auto name = presets::presetSlug (Choices::style[style]) + "-"
                    + presets::presetSlug (Choices::route[route]) + (sync == 1 ? "-sync" : "-free");
                cases.push_back ({ name,
                                   juce::String (Choices::style[style]) + ", " + Choices::route[route]
                                       + (sync == 1 ? ", synced to 1/16, " : ", free at 120 ms, ")
                                       + "feedback 60, mix 50, drive 40, mod 30, duck 20",
                                   stateWith ({ { ParameterIds::style, (float) style },
                                                { ParameterIds::route, (float) route },
                                                { ParameterIds::sync, (float) sync },
                                                { ParameterIds::note, 11.0f },
                                                { ParameterIds::time, 120.0f },
                                                { ParameterIds::feedback, 60.0f },
                                                { ParameterIds::mix, 50.0f },
                                                { ParameterIds::drive, 40.0f },
                                                { ParameterIds::mod, 30.0f },
                                                { ParameterIds::duck, 20.0f } }) });
            }

    // Styles are given here as indices into the choice list: 4 is Dub, 7 is Space and 3 is Lo-Fi.
    // Reordering that list would make the descriptions wrong without any error.
    cases.push_back (
        { "freeze-on", "Dub, freeze on, feedback 80",
          stateWith (
              { { ParameterIds::style, 4.0f }, { ParameterIds::freeze, 1.0f }, { ParameterIds::feedback, 80.0f } }) });
    cases.push_back ({ "bypass-on", "Space, bypassed, time 700 ms free",
                       stateWith ({ { ParameterIds::style, 7.0f },
                                    { ParameterIds::bypass, 1.0f },
                                    { ParameterIds::sync, 0.0f },
                                    { ParameterIds::time, 700.0f } }) });

    // Time, feedback and highcut are set here so that the partial case has chosen values to lose;
    // mix is removed too, though it was left at its default. Style is the one value set here that
    // survives in both edited blocks.
    const auto base = stateWith ({ { ParameterIds::style, 3.0f },
                                   { ParameterIds::time, 640.0f },
                                   { ParameterIds::feedback, 72.0f },
                                   { ParameterIds::highcut, 4360.0f } });
    StateCase partial { "some-missing",
                        "Lo-Fi state with time, feedback, highcut and mix left out, as a host "
                        "that stored only some parameters writes it",
                        edited (base,
                                [] (juce::XmlElement& xml)
                                {
                                    for (auto* id : { "time", "feedback", "highcut", "mix" })
                                        xml.removeChildElement (xml.getChildByAttribute ("id", id), true);
                                }),
                        false };
    // This is the one case marked incomplete. The next only adds an element and removes none, so
    // it keeps the default of true.
    cases.push_back (partial);
    cases.push_back ({ "extra-param", "Lo-Fi state with an extra PARAM \"tilt\" a later version might add",
                       edited (base,
                               [] (juce::XmlElement& xml)
                               {
                                   // The tilt value shows up in the block alone: states.tsv has
                                   // columns just for the ids in parameterTable.
                                   auto* extra = xml.createNewChildElement ("PARAM");
                                   extra->setAttribute ("id", "tilt");
                                   extra->setAttribute ("value", 12.0);
                               }) });
    return cases;
}

juce::String number (float value)
{
    // Zeros go before the point, so the point shields a whole number's own zeros: 120 becomes
    // "120.000000", then "120.", then "120", while 0.5 ends as "0.5". Anything that rounds to zero
    // at six decimals is written as zero.
    return juce::String (value, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

// Reads the values back through a new processor, so the table records what loading the block
// gives, not what the case asked for. For the partial state this also pins what the left-out
// parameters end up as. The order is parameterTable's, which the header in writeStates follows
// too.
juce::String valuesAfterLoading (const juce::MemoryBlock& block)
{
    EchoProcessor p;
    p.setStateInformation (block.getData(), (int) block.getSize());
    juce::StringArray values;
    for (const auto& spec : parameterTable)
        values.add (number (p.apvts.getRawParameterValue (spec.id)->load()));
    return values.joinIntoString ("\t");
}

bool writeStates (const juce::File& folder)
{
    juce::String table = "# file\tcomplete";
    for (const auto& spec : parameterTable)
        table << "\t" << spec.id;
    table << "\tdescription\n";
    for (const auto& c : stateCases())
    {
        if (! folder.getChildFile ("states/" + c.file + ".state")
                  .replaceWithData (c.block.getData(), c.block.getSize()))
            return false;
        table << c.file << "\t" << (c.complete ? "yes" : "no") << "\t" << valuesAfterLoading (c.block) << "\t"
              << c.description << "\n";
    }
    return folder.getChildFile ("states.tsv").replaceWithText (table);
}

// Writes one row per parameter in the order the processor exposes them to hosts, which is why it
// walks getParameters() and not parameterTable.
bool writeParameters (const juce::File& folder)
{
    juce::String table =
        "# index\tid\tname\tmin\tmax\tinterval\tskew\tdefault\tsteps\tlabel\tchoices\tvst3 id\tlv2 uri\n";
    EchoProcessor p;
    int index = 0;
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const auto id = ranged->getParameterID();
        const auto& range = ranged->getNormalisableRange();
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param);
        // The default is converted back from 0 to 1 into plain units, to match min and max. The
        // VST3 number is the id string's hash with the top bit cleared, so a hash of -1 becomes
        // 2147483647; as the LV2 URI also ends in the id, renaming an id changes both.
        table << index++ << "\t" << id << "\t" << ranged->getName (100) << "\t" << number (range.start) << "\t"
              << number (range.end) << "\t" << number (range.interval) << "\t" << number (range.skew) << "\t"
              << number (ranged->convertFrom0to1 (ranged->getDefaultValue())) << "\t" << ranged->getNumSteps() << "\t"
              << ranged->getLabel() << "\t"
              << (choice != nullptr ? choice->choices.joinIntoString ("|") : juce::String()) << "\t"
              << juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu) << "\t" << JucePlugin_LV2URI ":" << id
              << "\n";
    }
    return folder.getChildFile ("parameters.tsv").replaceWithText (table);
}

// The LV2 URI is built from the preset's slug but the VST3 file from its plain name, so a rename
// can alter the file name even where the slug stays the same.
bool writePresets (const juce::File& folder)
{
    juce::String table = "# name\tlv2 uri\tvst3 file\n";
    for (const auto& preset : presets::factoryPresets())
        table << preset.name << "\t" << JucePlugin_LV2URI "/presets/" << presets::presetSlug (preset.name) << "\t"
              << preset.name << ".vstpreset\n";
    return folder.getChildFile ("presets.tsv").replaceWithText (table);
}

// Unpacks a four-character code from its highest byte down: 0x41626364 gives "Abcd". The mask
// keeps a single byte after each shift, whatever the sign of the code.
juce::String fourCharacters (int code)
{
    juce::String text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += (juce::juce_wchar) ((code >> shift) & 0xff);
    return text;
}

bool writePlugin (const juce::File& folder, const juce::File& vst3Library)
{
    juce::String error;
    // The class ids are read from the built library before anything is written, so a library that
    // yields none leaves plugin.tsv untouched. The reason is printed here, and main then adds its
    // general message.
    const auto classes = pin::vst3Classes (vst3Library, error);
    if (classes.empty())
    {
        std::cerr << "dede-pin: no VST3 classes: " << error << std::endl;
        return false;
    }
    juce::String table = "# what\tvalue\n";
    table << "name\t" << JucePlugin_Name << "\n"
          << "manufacturer\t" << JucePlugin_Manufacturer << "\n"
          << "manufacturer code\t" << fourCharacters (JucePlugin_ManufacturerCode) << "\n"
          << "plug-in code\t" << fourCharacters (JucePlugin_PluginCode) << "\n"
          << "au factory\t" << JucePlugin_AUExportPrefixQuoted "Factory"
          << "\n"
          << "lv2 uri\t" << JucePlugin_LV2URI << "\n";
    // These rows hold three values after the key, where the rows above hold one, and the key
    // repeats for each class.
    for (const auto& c : classes)
        table << "vst3 class\t" << c.id << "\t" << c.category << "\t" << c.name << "\n";
    return folder.getChildFile ("plugin.tsv").replaceWithText (table);
}

// A click, then a noise burst that differs between the channels, 0.25 s at 48 kHz, 32-bit float.
bool writeRenderInput (const juce::File& file)
{
    constexpr int length = 12000;
    juce::AudioBuffer<float> input (2, length);
    input.clear();
    // A fixed seed makes each run produce the same samples. Both channels draw from the one
    // generator in turn, which is what makes their noise differ.
    juce::Random rng (20261216);
    for (int ch = 0; ch < 2; ++ch)
    {
        input.setSample (ch, 0, 0.9f);
        // The burst runs from 0.1 s to 0.15 s, with silence before it for the click's echoes and
        // after it for its own. The noise is scaled to within 0.5 either side of zero: a draw of
        // 0.75 gives 0.25.
        for (int i = 4800; i < 7200; ++i)
            input.setSample (ch, i, 0.5f * (rng.nextFloat() * 2.0f - 1.0f));
    }
    // JUCE's file output stream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream != nullptr ? wav.createWriterFor (stream.get(), 48000.0, 2, 32, {}, 0) : nullptr);
    // A stream that could not be opened also ends up here, since the writer is then null as well.
    if (writer == nullptr)
        return false;
    // The writer now owns the stream and will delete it, so the pointer gives it up. This must
    // wait until the writer is known to exist, or a failed creation would leak the stream.
    stream.release();
    return writer->writeFromAudioSampleBuffer (input, 0, length);
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "Usage: dede-pin FOLDER VST3_LIBRARY\n"
                     "Writes this build's state blocks (states/, states.tsv), parameter, plug-in and preset\n"
                     "identity (parameters.tsv, plugin.tsv, presets.tsv) and a render input (input.wav) into\n"
                     "FOLDER; VST3_LIBRARY is the built VST3 bundle's library, whose class IDs hosts store.\n";
        return 2;
    }
    // Sets up JUCE's message manager for as long as main runs, so it has to come before the first
    // processor is created and outlive the last.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // The steps stop at the first failure, leaving files already written in place. The states
    // folder comes first because writeStates does not create it. Both arguments may be relative to
    // the working directory or absolute, as getChildFile takes an absolute path as it is.
    const bool ok = folder.getChildFile ("states").createDirectory().wasOk() && writeStates (folder)
        && writeParameters (folder) && writePresets (folder)
        && writePlugin (folder, juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]))
        && writeRenderInput (folder.getChildFile ("input.wav"));
    if (! ok)
    {
        std::cerr << "dede-pin: could not write into " << folder.getFullPathName() << std::endl;
        return 1;
    }
    return 0;
}
