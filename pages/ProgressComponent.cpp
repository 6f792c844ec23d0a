#include "pages/ProgressComponent.h"

#include <cmath>

MainContentComponent::ProgressComponent::~ProgressComponent() = default;

void MainContentComponent::ProgressComponent::setProgress (float fraction)
{
    setVisible (1.0f > fraction);
    progress = fraction;
    repaint();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (pumpMilliseconds);
}

void MainContentComponent::ProgressComponent::setStatusText (const juce::String& text)
{
    if (text == statusText)
        return;

    statusText = text;
    repaint();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (pumpMilliseconds);
}

void MainContentComponent::ProgressComponent::paint (juce::Graphics& g)
{
    auto w = (float) getWidth();
    auto h = (float) getHeight();

    g.setColour (juce::Colours::white);
    g.fillRect (0.0f, 0.0f, w, h);

    g.setColour (juce::Colours::lightgrey);
    g.fillRect (0.0f, 0.0f, w - juce::jmin (w, (1.0f - progress) * w), h);

    g.setColour (juce::Colours::black);
    g.drawRect (0.0f, 0.0f, w, h, 1.0f);

    g.drawFittedText (getText(), getLocalBounds().reduced (10), juce::Justification::centred, -1, 1.0f);
}

juce::String MainContentComponent::ProgressComponent::getText() const
{
    return juce::String (std::floor (progress * 100.0f)) + "%" + "\n\n" + statusText;
}
