#include "LumenProcessor.h"

namespace
{
    // The response as a WAV file in memory: a single click, then silence.
    juce::MemoryBlock makeImpulseFile()
    {
        juce::AudioBuffer<float> click (1, 64);
        click.clear();
        click.setSample (0, 0, 1.0f);

        juce::MemoryBlock file;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (file, false), 44100.0, 1, 16, {}, 0));

        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (click, 0, click.getNumSamples());

        return file;
    }
} // namespace

LumenProcessor::LumenProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo())
                                .withOutput ("Output", juce::AudioChannelSet::stereo()))
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto file = makeImpulseFile();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (file, false)));

    if (reader != nullptr)
    {
        impulse.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&impulse, 0, impulse.getNumSamples(), 0, true, true);
    }
}

void LumenProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The click's height is the dry level: a response that was not read leaves the input as it is.
    if (impulse.getNumSamples() > 0)
        buffer.applyGain (impulse.getSample (0, 0));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LumenProcessor();
}
