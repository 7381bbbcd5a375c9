#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <utility>

using namespace hosting;

namespace
{
// The built Debian package unpacked as dpkg would install it, into a folder of its own; the hosts of
// these tests load the unpacked bundles.
class Package : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // createTempFile only picks an unused name, so the folder still has to be made before
        // dpkg-deb extracts into it.
        root = juce::File::createTempFile ("dede-package");
        root.createDirectory();
        juce::String output;
        // A missing package short-circuits the command and leaves the output empty. The result is
        // only recorded here; SetUp turns it into a failure of each test.
        unpacked = juce::File (DEDE_PACKAGE_FILE).existsAsFile()
            && runCommand ({ "dpkg-deb", "-x", DEDE_PACKAGE_FILE, root.getFullPathName() }, output) == 0;
        unpackOutput = output;
        useBundles (installed ("/usr/lib/vst3/OX Dede.vst3"), installed ("/usr/lib/lv2/OX Dede.lv2"));
    }

    static void TearDownTestSuite()
    {
        // The hosts go back to the built bundles before the folder disappears, so that a suite run
        // later in the same process does not look for bundles in a deleted tree.
        useBundles (juce::File (DEDE_VST3_BUNDLE), juce::File (DEDE_LV2_BUNDLE));
        root.deleteRecursively();
    }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test's body from running, so the tests can take the
        // unpacked tree for granted.
        ASSERT_TRUE (unpacked) << DEDE_PACKAGE_FILE
                               << " does not unpack (build it with scripts/package.sh): " << unpackOutput;
    }

    // Drops the leading slash, because getChildFile takes an absolute path as it stands and would
    // return the machine's own file. "/usr/bin/ox-dede" becomes usr/bin/ox-dede below root.
    static juce::File installed (const juce::String& path) { return root.getChildFile (path.substring (1)); }

    static juce::String field (const char* name)
    {
        juce::String output;
        runCommand ({ "dpkg-deb", "--field", DEDE_PACKAGE_FILE, name }, output);
        // dpkg-deb ends the value with a newline, which would spoil the exact comparisons made
        // with it.
        return output.trim();
    }

    static juce::String gunzipped (const juce::File& file)
    {
        juce::FileInputStream in (file);
        // The false leaves ownership with the local file stream, which must not be deleted twice.
        // The format has to be named because the default expects a zlib header, not a gzip one.
        juce::GZIPDecompressorInputStream text (&in, false, juce::GZIPDecompressorInputStream::gzipFormat);
        return text.readEntireStreamAsString();
    }

    // SetUpTestSuite runs for Package and again for the suite derived from it, so each run
    // overwrites these three with a folder and result of its own.
    static inline juce::File root;
    static inline bool unpacked = false;
    static inline juce::String unpackOutput;
};

float peakIn (const juce::AudioBuffer<float>& out, int channel, int from, int to)
{
    // The range is half open, from included and to excluded, while getMagnitude wants a start and
    // a length: 600 to 4700 reads 4100 samples.
    return out.getMagnitude (channel, from, to - from);
}
} // namespace

TEST_F (Package, HoldsEveryPartWhereDebiansAudioPackagesPutThem)
{
    const char* files[] = {
        "/usr/lib/vst3/OX Dede.vst3/Contents/" DEDE_VST3_ARCHITECTURE "/OX Dede.so",
        "/usr/lib/lv2/OX Dede.lv2/libOX Dede.so",
        "/usr/lib/lv2/OX Dede.lv2/manifest.ttl",
        "/usr/lib/lv2/OX Dede.lv2/dsp.ttl",
        "/usr/lib/lv2/OX Dede.lv2/ui.ttl",
        "/usr/bin/ox-dede",
        "/usr/bin/dede-render",
        "/usr/share/applications/ox-dede.desktop",
        "/usr/share/man/man1/dede-render.1.gz",
        "/usr/share/man/man1/ox-dede.1.gz",
        "/usr/share/doc/ox-dede/copyright",
        "/usr/share/doc/ox-dede/changelog.gz",
    };
    for (const auto* path : files)
        EXPECT_TRUE (installed (path).existsAsFile()) << path;

    for (const auto* program : { "/usr/bin/ox-dede", "/usr/bin/dede-render" })
    {
        const auto permissions =
            std::filesystem::status (installed (program).getFullPathName().toStdString()).permissions();
        EXPECT_NE (permissions & std::filesystem::perms::others_exec, std::filesystem::perms::none) << program;
    }

    // Nothing outside /usr: no file of the build machine's own folders.
    for (const auto& entry : juce::RangedDirectoryIterator (root, false, "*", juce::File::findFilesAndDirectories))
        EXPECT_EQ (entry.getFile().getFileName(), "usr");

    // The plug-in folders hold our bundles alone: the hosted benchmark's null plug-in, built in the same
    // tree, is never shipped.
    const std::pair<const char*, const char*> bundles[] = { { "/usr/lib/vst3", "OX Dede.vst3" },
                                                            { "/usr/lib/lv2", "OX Dede.lv2" } };
    // The search is not recursive, so it sees the bundles' names and not their contents. An empty
    // folder would pass this loop; the file list above is what proves the bundles are there.
    for (const auto& [folder, bundle] : bundles)
        for (const auto& entry :
             juce::RangedDirectoryIterator (installed (folder), false, "*", juce::File::findFilesAndDirectories))
            EXPECT_EQ (entry.getFile().getFileName(), bundle) << folder;

    EXPECT_EQ (field ("Package"), "ox-dede");
    EXPECT_EQ (field ("Version"), DEDE_PACKAGE_VERSION);
    EXPECT_EQ (field ("Section"), "sound");

    // The dependencies come from the binaries: the C++ runtime, ALSA for the Standalone, FreeType for
    // the editors' text.
    const auto depends = field ("Depends");
    // Matches parts of the field, so version constraints and longer package names pass too:
    // "libasound2" is also found in "libasound2t64".
    for (const auto* library : { "libc6", "libstdc++6", "libasound2", "libfreetype6" })
        EXPECT_TRUE (depends.contains (library)) << library << " missing from: " << depends;
}

TEST_F (Package, DesktopEntryStartsTheStandaloneWithTheLogoAsIcon)
{
    const auto entry = installed ("/usr/share/applications/ox-dede.desktop").loadFileAsString();
    // Splitting into lines makes each check below compare a whole line: "Exec=ox-dede" is not
    // satisfied by an Exec line with further arguments.
    juce::StringArray lines;
    lines.addLines (entry);
    EXPECT_TRUE (lines.contains ("Type=Application"));
    EXPECT_TRUE (lines.contains ("Exec=ox-dede"));
    EXPECT_TRUE (lines.contains ("Icon=ox-dede"));
    EXPECT_TRUE (lines.contains ("Categories=Audio;AudioVideo;"));

    // The icon's size folder in the hicolor theme must be the image's own size.
    const auto apps = installed ("/usr/share/icons/hicolor");
    // Searches all size folders, so a second size of the icon would fail the count and call for a
    // check of each image below.
    const auto icons = apps.findChildFiles (juce::File::findFiles, true, "ox-dede.png");
    ASSERT_EQ (icons.size(), 1);
    const auto image = juce::ImageFileFormat::loadFrom (icons[0]);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (icons[0].getParentDirectory().getFileName(), "apps");
    // With the path hicolor/256x256/apps/ox-dede.png, two steps up from the file is "256x256",
    // which a 256 by 256 pixel image has to match.
    EXPECT_EQ (icons[0].getParentDirectory().getParentDirectory().getFileName(),
               juce::String (image.getWidth()) + "x" + juce::String (image.getHeight()));
}

TEST_F (Package, RendererRunsAndItsManualPageCoversEveryOption)
{
    juce::String help;
    ASSERT_EQ (runCommand ({ installed ("/usr/bin/dede-render").getFullPathName(), "--help" }, help), 0) << help;

    juce::StringArray options;
    // Each pass reads the option after the first "--" and then cuts the text just behind that
    // "--", so the text shrinks until none is left.
    for (auto rest = help; rest.contains ("--"); rest = rest.fromFirstOccurrenceOf ("--", false, false))
    {
        const auto option = "--"
            + rest.fromFirstOccurrenceOf ("--", false, false)
                  .initialSectionContainingOnly ("abcdefghijklmnopqrstuvwxyz-");
        // The name ends at the first character that is no lower-case letter or dash, so
        // "--name=value" gives "--name". A bare "--" followed by a space has length 2 and is
        // skipped.
        if (option.length() > 2)
            options.addIfNotAlreadyThere (option);
    }
    // Shows that the help text was really parsed; with an empty list the loop over the options
    // below would pass without checking a thing.
    ASSERT_TRUE (options.contains ("--help")) << help;

    // help2man writes a dash of an option as "\-".
    const auto page = gunzipped (installed ("/usr/share/man/man1/dede-render.1.gz")).replace ("\\-", "-");
    EXPECT_TRUE (page.contains (".TH DEDE-RENDER \"1\"")) << page.substring (0, 300);
    for (const auto& option : options)
        EXPECT_TRUE (page.contains (option)) << option << " is not in the manual page";
}

TEST_F (Package, CopyrightIsMachineReadableGpl3)
{
    const auto copyright = installed ("/usr/share/doc/ox-dede/copyright").loadFileAsString();
    EXPECT_TRUE (copyright.startsWith ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"));
    // One string over several lines also fixes their order and that nothing stands between them.
    EXPECT_TRUE (copyright.contains ("\nFiles: *\nCopyright: 2026, Pellwick Audio\nLicense: GPL-3\n"));
    EXPECT_TRUE (copyright.contains ("/usr/share/common-licenses/GPL-3"));
    // A Debian changelog starts with its newest entry, so the package version has to be the one
    // described at the top.
    EXPECT_TRUE (gunzipped (installed ("/usr/share/doc/ox-dede/changelog.gz"))
                     .startsWith ("ox-dede (" DEDE_PACKAGE_VERSION ") "));
}

TEST_F (Package, CarriesTheFactoryPresetsForBothFormats)
{
    const auto vst3Presets = installed ("/usr/share/vst3/presets/Pellwick Audio/OX Dede")
                                 .findChildFiles (juce::File::findFiles, false, "*.vstpreset");
    EXPECT_GE (vst3Presets.size(), 24);

    // Presets the manifest lists, its type written with or without the prefix.
    const auto manifest = installed ("/usr/lib/lv2/OX Dede.lv2/manifest.ttl").loadFileAsString();
    int lv2Presets = 0;
    // Counts one spelling at a time by cutting the text behind each match. Neither spelling
    // contains the other, so no preset is counted twice and the two counts can be added.
    for (const auto* type : { "pset:Preset", "<http://lv2plug.in/ns/ext/presets#Preset>" })
        for (auto rest = manifest; rest.contains (type); rest = rest.fromFirstOccurrenceOf (type, false, false))
            ++lv2Presets;
    EXPECT_GE (lv2Presets, 24);
}

// Package is already a ::testing::Test, so the parameter comes from the bare interface;
// TestWithParam would bring in a second Test base.
class PackagedPlugin : public Package, public ::testing::WithParamInterface<Format>
{};

TEST_P (PackagedPlugin, LoadsFromTheUnpackedBundleAndEchoes)
{
    PluginHost host (GetParam());
    ASSERT_EQ (host.numTypesFound(), 1);
    // LV2 descriptions name the plug-in's URI only; the private ~/.lv2, which JUCE searches first, links
    // the unpacked bundle.
    if (GetParam() == Format::vst3)
    {
        // Proves that the host found the unpacked bundle and not a copy installed on the machine.
        EXPECT_TRUE (juce::File (host.getDescription()->fileOrIdentifier).isAChildOf (root))
            << host.getDescription()->fileOrIdentifier;
    }

    constexpr double rate = 48000.0;
    // 100 ms at 48 kHz, the same as the "time" setting below. A block of twice that, 9600 samples,
    // has room for the burst and its echo.
    constexpr int delay = 4800;
    juce::String error;
    auto instance = host.create (rate, 2 * delay, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->prepareToPlay (rate, 2 * delay);

    for (const auto& e : expectedParameters())
        ASSERT_NE (findParameter (host, *instance, e.id), nullptr) << e.id;
    const std::pair<const char*, const char*> settings[] = { { "sync", "Free" },     { "time", "100" },
                                                             { "feedback", "0" },    { "mix", "50" },
                                                             { "style", "Digital" }, { "route", "Stereo" },
                                                             { "spread", "0" } };
    for (const auto& [id, text] : settings)
        setByText (*findParameter (host, *instance, id), text);
    flushParameters (*instance);

    // One block: a 10 ms burst and, 100 ms later, its one echo.
    juce::AudioBuffer<float> buffer (2, 2 * delay);
    buffer.clear();
    // 480 samples are 10 ms, or ten whole periods of 1 kHz at 48 samples each, so the burst starts
    // and ends near zero.
    for (int i = 0; i < 480; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i,
                              0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
    {
        // The first window, 600 to 4700, lies between the burst's end at 480 and the echo due at
        // 4800 and must be silent. The second, 4700 to 5400, holds the echo's 4800 to 5280 with
        // some slack; its peak must exceed half the burst's 0.5.
        EXPECT_LT (peakIn (buffer, c, 600, delay - 100), 1.0e-3f);
        EXPECT_GT (peakIn (buffer, c, delay - 100, delay + 600), 0.25f);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, PackagedPlugin, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& test) { return formatName (test.param); });
