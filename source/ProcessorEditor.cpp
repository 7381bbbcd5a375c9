/*
 * Gives the host JUCE's generic editor, built from the processor's own parameters.
 */
#include "Processor.h"

juce::AudioProcessorEditor* EchoProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
