#include "plugin/DevuvuduzavAudioProcessor.h"

DevuvuduzavAudioProcessor::DevuvuduzavAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

void DevuvuduzavAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DevuvuduzavAudioProcessor();
}
