/*
 * Applies one gain, set in decibels by a parameter, to the audio passing through, and ramps
 * between values so that a change does not click. The parameter tree owns the level; prepareToPlay
 * and processBlock read it through an atomic, with no lookup by name while audio runs.
 * prepareToPlay has to come before the first block, since it gives the ramp its length in samples.
 * Saving and loading use the same tree, so a restored level is picked up as the target of the next
 * block.
 */
#include "PluginProcessor.h"

namespace
{
    juce::AudioProcessorValueTreeState::ParameterLayout makeParameters()
    {
        return { std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "level", 1 }, "Level", juce::NormalisableRange<float> (-48.0f, 12.0f, 0.1f), 0.0f,
            juce::AudioParameterFloatAttributes().withLabel ("dB")) };
    }
} // namespace

// levelDecibels refers to a value inside parameters, so parameters must stay declared before it in
// the class: members are built in that order.
TesselProcessor::TesselProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo())
                                .withOutput ("Output", juce::AudioChannelSet::stereo())),
      parameters (*this, nullptr, "Tessel", makeParameters()),
      levelDecibels (*parameters.getRawParameterValue ("level"))
{
}

void TesselProcessor::prepareToPlay (double sampleRate, int)
{
    // A short ramp: a change of level is heard at once, without a click.
    gain.reset (sampleRate, 0.02);
    // Starts at the level itself, so playback does not open with a ramp. 0 dB gives a factor of 1,
    // and -20 dB gives 0.1.
    gain.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (levelDecibels.load()));
}

bool TesselProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    return (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo()) &&
           layouts.getMainInputChannelSet() == output;
}

void TesselProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    gain.setTargetValue (juce::Decibels::decibelsToGain (levelDecibels.load()));

    if (! gain.isSmoothing())
    {
        buffer.applyGain (gain.getTargetValue());
        return;
    }

    // The ramp moves one step per sample, outside the channel loop, so both channels get the same
    // factor. With the loops swapped, the second channel would go on where the first one ended.
    for (auto sample = 0; sample < buffer.getNumSamples(); ++sample)
    {
        const auto factor = gain.getNextValue();

        for (auto channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.setSample (channel, sample, buffer.getSample (channel, sample) * factor);
    }
}

juce::AudioProcessorEditor* TesselProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void TesselProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    if (const auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destination);
}

void TesselProcessor::setStateInformation (const void* data, int size)
{
    // State from another product or a damaged session is left out rather than half applied.
    if (const auto xml = getXmlFromBinary (data, size))
        if (xml->hasTagName (parameters.state.getType()))
            parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TesselProcessor();
}
