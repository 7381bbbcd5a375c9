/*
 * Hands JUCE's plug-in wrapper a new processor, which the wrapper then owns.
 */
#include "Processor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new EchoProcessor(); }
