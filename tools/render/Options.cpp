/*
 * Turns the command-line arguments into an Options value and then checks that the files it names
 * can be used together. parseArguments steps through the arguments with an ArgumentCursor, which
 * hands out an option name and then, on request, that option's value. Small converters turn each
 * value text into its type and throw UsageError when it is malformed or out of range. checkPaths
 * works on the finished Options: it refuses contradictory combinations, gathers the files to be
 * written and compares them with the input and with each other. It queries the file system but
 * creates nothing.
 */
#include "Options.h"

#include "Errors.h"
#include "NumberText.h"
#include "OutputFile.h"

#include <cmath>
#include <filesystem>
#include <set>
#include <utility>

namespace render
{
namespace
{
juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }

// Relative paths are taken from the working directory, as a shell user expects.
juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Walks the arguments once; knows how to fetch an option's value, given separately or as --option=value.
class ArgumentCursor
{
public:
    explicit ArgumentCursor (const juce::StringArray& argsToRead) : args (argsToRead) {}

    bool atEnd() const { return index >= args.size(); }

    // The next argument, split into option name and attached value if it has the form --name=value.
    juce::String next()
    {
        // The caller must test atEnd() first, as nothing here checks the index.
        auto arg = args[index++];
        // Cleared for each argument, so that a value attached to one option cannot be taken for
        // the value of the next.
        attachedValue.reset();
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            // Only the first = splits, so --set=time=420 gives the name --set and the value
            // time=420. Arguments without the leading -- stay whole: a file called a=b.wav keeps
            // its name, and -o=x.wav ends up as an unknown option.
            attachedValue = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
        }
        return arg;
    }

    // Must be called before the following next(), which discards the attached value. An attached
    // value is returned as it is, even when empty or starting with --; a separate one is taken
    // from the argument list.
    juce::String valueFor (const juce::String& option, const juce::String& what)
    {
        if (attachedValue.has_value())
            return *attachedValue;
        if (atEnd())
            throw UsageError (option + " needs " + what);

        const auto value = args[index];
        // Catches a forgotten value, as in --bpm --stereo. A single dash is let through, so --tail
        // -1 reaches the range check and gets the more fitting message.
        if (value.startsWith ("--"))
            throw UsageError (option + " needs " + what + ", got the option " + value);
        // Steps over the value, so that next() does not read it as an argument of its own.
        ++index;
        return value;
    }

private:
    // A reference, so the array must outlive the cursor.
    const juce::StringArray& args;
    int index = 0;
    std::optional<juce::String> attachedValue;
};

// The option and the description of what it wants serve only for the message; range checks are
// left to the callers.
double numberFor (const juce::String& option, const juce::String& text, const juce::String& what)
{
    if (auto v = parseNumber (text))
        return *v;
    throw UsageError (option + " needs " + what + ", got " + quoted (text));
}

double bpmFrom (const juce::String& text)
{
    const auto bpm = numberFor ("--bpm", text, "a tempo in BPM");
    // The processor ignores tempos of 1 BPM and below, so they would silently do nothing.
    if (bpm <= 1.0 || bpm > 1000.0)
        throw UsageError ("--bpm must be above 1 and at most 1000, got " + text);
    return bpm;
}

// Reads the text as a double, so 512.0 and 5.12e2 are accepted as 512 while 512.5 is refused.
int blockSizeFrom (const juce::String& text)
{
    const auto v = numberFor ("--block", text, "a whole number of samples");
    if (v != std::floor (v))
        throw UsageError ("--block needs a whole number of samples, got " + quoted (text));
    // The range is tested on the double, before the cast, so an input such as 1e12 is reported
    // instead of overflowing the int.
    if (v < 1.0 || v > (double) maxBlockSize)
        throw UsageError ("--block must be between 1 and " + juce::String (maxBlockSize) + " samples, got " + text);
    return (int) v;
}

// Zero is a valid answer and differs from leaving the option out, which keeps tailSeconds empty.
double tailFrom (const juce::String& text)
{
    const auto v = numberFor ("--tail", text, "a number of seconds");
    if (v < 0.0 || v > maxTailSeconds)
        throw UsageError ("--tail must be between 0 and " + juce::String (maxTailSeconds) + " seconds, got " + text);
    return v;
}

int scaleFrom (const juce::String& text)
{
    const auto v = parseNumber (text);
    // Comparing for equality is exact here, since small whole numbers have exact double values.
    // Text that is no number matches no entry and gets the same error as a wrong number, while
    // 85.0 counts as 85.
    for (const int percent : editorScales)
        if (v.has_value() && *v == (double) percent)
            return percent;
    throw UsageError ("--scale must be 100, 85 or 75 (percent), got " + quoted (text));
}

// Compares text, not numbers, so 16.0 is refused; 32f may also be written 32F.
BitDepth bitsFrom (const juce::String& text)
{
    if (text == "16")
        return BitDepth::int16;
    if (text == "24")
        return BitDepth::int24;
    if (text.equalsIgnoreCase ("32f"))
        return BitDepth::float32;
    throw UsageError ("--bits must be 16, 24 or 32f, got " + quoted (text));
}

ParameterSetting settingFrom (const juce::String& text)
{
    // Splits at the first = and trims both halves: "time = 420" gives time and 420, and a=b=c
    // gives a and b=c. Whether the ID exists and the value suits it is for applySetting to decide.
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto value = text.fromFirstOccurrenceOf ("=", false, false).trim();
    if (! text.containsChar ('=') || id.isEmpty() || value.isEmpty())
        throw UsageError ("--set needs ID=VALUE (for example time=420), got " + quoted (text));
    return { id, value };
}

// True if both names lead to one file. Two files that do not exist yet can only be matched by
// path.
bool sameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;

    // Catches links and different spellings of one path.
    std::error_code error;
    // The overload with an error code returns false when the query fails, so such a pair counts as
    // different files and no exception escapes.
    return a.exists() && b.exists()
        && std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
}

// Tests the folder's permission because PendingFile puts its temporary beside the target and then
// moves it into place. The role goes into the message, so the user can tell which option is meant.
void checkWritable (const juce::File& file, const juce::String& role)
{
    if (file.isDirectory())
        throw UsageError (role + " " + file.getFullPathName() + " is a folder");
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        throw UsageError (role + " folder does not exist: " + folder.getFullPathName());
    if (! folder.hasWriteAccess())
        throw UsageError ("cannot write to the " + role + " folder " + folder.getFullPathName());
}
} // namespace

Options parseArguments (const juce::StringArray& args)
{
    Options options;
    // Looked for across the whole list before any parsing, so --help works even beside an argument
    // that would otherwise throw. The returned Options then holds defaults apart from the flag;
    // help wins over version.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        options.showHelp = true;
        return options;
    }
    if (args.contains ("--version"))
    {
        options.showVersion = true;
        return options;
    }

    std::set<juce::String> seen;
    ArgumentCursor cursor (args);
    while (! cursor.atEnd())
    {
        const auto arg = cursor.next();
        // A lone - is not an option and is taken as an input file name.
        const bool isOption = arg.startsWith ("-") && arg.length() > 1;

        // insert() reports false for a name already in the set. The name has lost any attached
        // value by now, so --bpm=120 --bpm 90 is caught as a repeat. --set is exempt because each
        // use adds another setting.
        if (isOption && arg != "--set" && ! seen.insert (arg).second)
            throw UsageError (arg + " given more than once");

        // Branches for options with a value call valueFor, which also moves the cursor past a
        // separate value. The last three branches depend on their order: an unmatched option is an
        // error, then a second input file is, and what remains is the input.
        if (arg == "-o")
            options.output = fileArgument (cursor.valueFor (arg, "an output file name"));
        else if (arg == "--bits")
            options.bits = bitsFrom (cursor.valueFor (arg, "16, 24 or 32f"));
        else if (arg == "--stereo")
            options.stereo = true;
        else if (arg == "--preset")
            options.preset = cursor.valueFor (arg, "a preset name (see --list-presets)");
        else if (arg == "--list-presets")
            options.listPresets = true;
        else if (arg == "--set")
            options.settings.push_back (settingFrom (cursor.valueFor (arg, "ID=VALUE")));
        else if (arg == "--bpm")
            options.bpm = bpmFrom (cursor.valueFor (arg, "a tempo in BPM"));
        else if (arg == "--block")
            options.blockSize = blockSizeFrom (cursor.valueFor (arg, "a block size in samples"));
        else if (arg == "--tail")
            options.tailSeconds = tailFrom (cursor.valueFor (arg, "a number of seconds"));
        else if (arg == "--state")
            options.stateIn = fileArgument (cursor.valueFor (arg, "a state file name"));
        else if (arg == "--save-state")
            options.stateOut = fileArgument (cursor.valueFor (arg, "a state file name"));
        else if (arg == "--editor-png")
            options.editorPng = fileArgument (cursor.valueFor (arg, "a .png file name"));
        else if (arg == "--scale")
            options.editorScale = scaleFrom (cursor.valueFor (arg, "a window size in percent"));
        else if (isOption)
            throw UsageError ("unknown option " + quoted (arg) + " (see --help)");
        else if (options.input.has_value())
            throw UsageError ("more than one input file: " + options.input->getFullPathName() + " and " + arg);
        else
            options.input = fileArgument (arg);
    }
    return options;
}

// Throws UsageError at the first problem found. The groups below run in order, since the input and
// pair comparisons need the complete list of written files.
void checkPaths (const Options& options)
{
    // --save-state alone does not satisfy this; a run must produce audio or a snapshot.
    if (! options.output.has_value() && ! options.editorPng.has_value())
        throw UsageError (
            "missing -o OUTPUT (the .wav, .flac or .aiff file to write) or --editor-png FILE (see --help)");
    // An option with nothing to act on is an error, so the user learns that it would have had no
    // effect.
    if (options.bits.has_value() && ! options.output.has_value())
        throw UsageError ("--bits sets the sample format of -o OUTPUT, which was not asked for");
    if (options.preset.has_value() && options.stateIn.has_value())
        throw UsageError ("--preset and --state both set every parameter; give one of them");
    if (options.editorScale.has_value() && ! options.editorPng.has_value())
        throw UsageError ("--scale sizes the --editor-png snapshot, which was not asked for");

    // Every file the run writes, with its role, so that none can overwrite the input or another.
    std::vector<std::pair<juce::File, juce::String>> written;

    if (options.output.has_value())
    {
        // Called for its exceptions only; the format it returns is dropped. An unknown extension
        // or 32f for FLAC is thus refused here.
        outputFormatFor (*options.output, options.bits);
        checkWritable (*options.output, "output");
        written.emplace_back (*options.output, "output");
    }

    if (options.editorPng.has_value())
    {
        if (! options.editorPng->hasFileExtension ("png"))
            throw UsageError ("--editor-png must name a .png file, got " + options.editorPng->getFullPathName());
        checkWritable (*options.editorPng, "--editor-png");
        written.emplace_back (*options.editorPng, "--editor-png");
    }

    if (options.stateOut.has_value())
    {
        checkWritable (*options.stateOut, "--save-state");
        written.emplace_back (*options.stateOut, "--save-state");
    }

    if (options.input.has_value())
    {
        const auto& input = *options.input;
        // Tested first because existsAsFile() is also false for a folder, which would then be
        // reported as not found.
        if (input.isDirectory())
            throw UsageError ("input " + input.getFullPathName() + " is a folder");
        if (! input.existsAsFile())
            throw UsageError ("input file not found: " + input.getFullPathName());
        // This runs even when the output does not exist yet; sameFile then compares just the
        // paths.
        for (const auto& [file, role] : written)
            if (sameFile (input, file))
                throw UsageError (role + " is the same file as the input (" + input.getFullPathName()
                                  + "); choose another name");
    }

    // Starting j at i + 1 compares each pair once and no file with itself: three files give 0-1,
    // 0-2 and 1-2.
    for (size_t i = 0; i < written.size(); ++i)
        for (size_t j = i + 1; j < written.size(); ++j)
            if (sameFile (written[i].first, written[j].first))
                throw UsageError (written[j].second + " must name a file other than the " + written[i].second);

    // The state to load is only read, so it has to exist already as an ordinary file.
    if (options.stateIn.has_value() && ! options.stateIn->existsAsFile())
        throw UsageError ("cannot read --state file " + options.stateIn->getFullPathName()
                          + (options.stateIn->isDirectory() ? ": it is a folder" : ": not found"));
}

} // namespace render
