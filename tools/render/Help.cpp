/*
 * Builds the text that --help and --version print. The usage text is one long stream of literals,
 * broken only where a value comes from code: the example settings, the default block size, the
 * plug-in's tail time and the parameter list. Everything else in it is typed by hand and has to be
 * kept in step with the code it describes.
 */
#include "Help.h"

#include "Options.h"
#include "source/engine/ParameterTable.h"

namespace render
{
namespace
{
// Takes the IDs and choice names from the parameter table, so the example follows a renamed
// parameter or choice. It does rely on the note list having an entry at index 8.
juce::String exampleSettings()
{
    // The first literal is wrapped in a juce::String so that each + joins text; two plain
    // character pointers cannot be added.
    return juce::String ("--set ") + ParameterIds::time + "=420 --set " + ParameterIds::style + "="
        + Choices::style[styleDub] + " --set " + ParameterIds::note + "=" + Choices::note[8];
}
} // namespace

juce::String versionText() { return juce::String ("dede-render ") + DEDE_RENDER_VERSION; }

// Both arguments come from a live processor, which printHelp creates for this purpose, so the
// parameter list and the tail limit are the plug-in's own.
juce::String usageText (const juce::String& parameterHelp, double pluginTailSeconds)
{
    juce::String text;
    // Adjacent literals are joined by the compiler, which lets the #if below swap one line in the
    // middle of the stream; each branch must stay a bare literal ending in a newline. Option
    // descriptions start at column 22, counted from 0, and their continuation lines are indented
    // to match. Figures typed here repeat values held elsewhere: the window sizes are those of
    // editorScales, exit codes 2 and 1 are exitUsage and exitRunFailed, and the demo's 3 s at 48
    // kHz comes from DemoSignal.cpp.
    text << "Usage: dede-render [INPUT] [-o OUTPUT] [--editor-png FILE] [OPTION]...\n"
            "  or:  dede-render --list-presets\n"
            "\n"
            "Runs the OX Dede echo over INPUT the way a host does and writes OUTPUT, a picture of\n"
            "the editor as it looks after the audio, or both; at least one of -o and --editor-png\n"
            "is required.\n"
            "INPUT is a mono or stereo audio file in any format libsndfile decodes (WAV, AIFF, FLAC,\n"
#if JUCE_WINDOWS // the Windows build's libsndfile is built without an MP3 decoder
            "Ogg Vorbis, Opus, RF64, W64 and more; not MP3). Without INPUT a built-in demo is used:\n"
#else
            "Ogg Vorbis, Opus, MP3, RF64, W64 and more). Without INPUT a built-in demo is used:\n"
#endif
            "plucked tones and a click, 3 s at 48 kHz stereo.\n"
            "OUTPUT is a .wav, .flac or .aiff file at the input's sample rate and channel count.\n"
            "\n"
            "Options:\n"
            "  -o OUTPUT           the .wav, .flac or .aiff file to write\n"
            "  --bits 16|24|32f    sample format of OUTPUT (default 32f, 32-bit float, for WAV and\n"
            "                      AIFF; 24 for FLAC, which holds no float); 16 and 24 bits are\n"
            "                      dithered (TPDF)\n"
            "  --stereo            feed a mono INPUT to both inputs and write stereo, so Ping Pong\n"
            "                      and spread are heard; without it a mono INPUT runs the mono\n"
            "                      layout, as on a host's mono track\n"
            "  --editor-png FILE   after the audio, open the plug-in's editor as a host would and\n"
            "                      save it as a PNG at its own size; its display and meters show\n"
            "                      the last moment of the audio, the tail included\n"
            "  --scale PERCENT     window size of the snapshot: 100, 85 or 75 (default 100); the\n"
            "                      size the user chose in the editor is neither used nor changed\n"
            "  --preset NAME       start from a factory preset (any letter case); see --list-presets\n"
            "  --list-presets      list the factory presets and exit\n"
            "  --set ID=VALUE      set a parameter in its own units, or a choice by name or index\n"
            "                      (0 for the first), e.g. "
         << exampleSettings()
         << ".\n"
            "                      Repeatable; applied in order after --state or --preset; values\n"
            "                      snap to the parameter's steps as a host's would.\n"
            "  --bpm X             host tempo for tempo sync (above 1, at most 1000); without it\n"
            "                      the processor runs at its default of 120\n"
            "  --block N           block size in samples (default "
         << defaultBlockSize
         << ")\n"
            "  --tail SECONDS      render exactly this long after the input; 0 turns the tail off.\n"
            "                      Default with -o: until the echoes have rung out (the output\n"
            "                      stays below -90 dBFS for 0.5 s plus two echo times), at most\n"
            "                      the plug-in's tail time of "
         << pluginTailSeconds
         << " s; without -o: none\n"
            "  --state FILE        load a saved state block before any --set\n"
            "  --save-state FILE   write the state block after the run\n"
            "  -h, --help          show this help and exit\n"
            "  --version           show the version and exit\n"
            "\n"
            "Options taking a value also accept --option=value.\n"
            "\n"
            "A progress bar is drawn on stderr when it is a terminal; a summary line goes to stdout.\n"
            "Nothing reaches its final name until the run has succeeded; an interrupted or failed\n"
            "run leaves no partial file.\n"
            "\n"
            "Exit status: 0 on success, 2 for bad arguments or input (nothing is written),\n"
            "1 if writing an output failed.\n"
            "\n"
            "Parameters:\n"
         << parameterHelp;
    // Nothing is added after parameterHelp, and printHelp adds no line break either, so the last
    // newline of the output has to come from that text.
    return text;
}
} // namespace render
