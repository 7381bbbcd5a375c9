// dede-presets: writes the factory presets in the forms the plug-in formats' hosts read.
#include "Lv2Presets.h"
#include "Vst3Presets.h"

#include <iostream>

// The options have a fixed order, and argc of 5 counts the program name. The VST3 step is skipped
// when the LV2 step fails; its failure is then carried over in vst3, so one check reports either.
// Wrong usage returns 2, a failed write 1.
int main (int argc, char* argv[])
{
    if (argc != 5 || juce::String (argv[1]) != "--lv2" || juce::String (argv[3]) != "--vst3")
    {
        std::cerr << "Usage: dede-presets --lv2 BUNDLE --vst3 FOLDER\n"
                     "Writes the factory presets into the LV2 bundle BUNDLE (its presets folder and manifest.ttl)\n"
                     "and as .vstpreset files into FOLDER.\n";
        return 2;
    }

    const auto lv2 = presets::writeLv2Presets (juce::File (argv[2]));
    const auto vst3 = lv2.wasOk() ? presets::writeVst3Presets (juce::File (argv[4])) : lv2;
    if (vst3.failed())
    {
        std::cerr << "dede-presets: " << vst3.getErrorMessage() << std::endl;
        return 1;
    }
    std::cout << "dede-presets: wrote " << presets::factoryPresets().size() << " presets" << std::endl;
    return 0;
}
