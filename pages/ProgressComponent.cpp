#include "pages/ProgressComponent.h"

#include <cmath>

namespace
{
    /** The percentage, from 0 to 100, for screen readers. */
    class PercentageValue final : public juce::AccessibilityValueInterface
    {
    public:
        // The box owns the accessibility handler, which owns this object, so the reference stays
        // valid for as long as it is used.
        explicit PercentageValue (MainContentComponent::ProgressComponent& box) : progressBox (box) {}

        bool isReadOnly() const override { return true; }
        double getCurrentValue() const override { return (double) progressBox.getPercentage(); }
        juce::String getCurrentValueAsString() const override { return juce::String (progressBox.getPercentage()) + "%"; }
        void setValue (double) override {}
        void setValueAsString (const juce::String&) override {}
        AccessibleValueRange getRange() const override { return { { 0.0, 100.0 }, 1.0 }; }

    private:
        MainContentComponent::ProgressComponent& progressBox;
    };
}

MainContentComponent::ProgressComponent::ProgressComponent()
    : announce ([] (const juce::String& line)
                { juce::AccessibilityHandler::postAnnouncement (line, juce::AccessibilityHandler::AnnouncementPriority::low); })
{
    setTitle ("Progress");
}

MainContentComponent::ProgressComponent::~ProgressComponent()
{
    stopTimer();
}

std::unique_ptr<juce::AccessibilityHandler> MainContentComponent::ProgressComponent::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::progressBar, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<PercentageValue> (*this) });
}

int MainContentComponent::ProgressComponent::getPercentage() const
{
    // Not a number, as the box may be given, counts as nothing done.
    auto percent = std::floor (progress * 100.0f);
    return percent >= 0.0f ? (int) juce::jmin (percent, 100.0f) : 0;
}

void MainContentComponent::ProgressComponent::setProgress (float fraction)
{
    auto before = getPercentage();
    setVisible (1.0f > fraction);
    progress = fraction;
    repaint();

    if (auto* handler = getAccessibilityHandler(); handler != nullptr && before != getPercentage())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void MainContentComponent::ProgressComponent::follow (const RunMeter* meterToFollow)
{
    meter = meterToFollow;
    lastFileShown.clear();
    timeLeft.clear();

    if (meter != nullptr)
    {
        // A few times a second is smooth enough for a bar and costs the run nothing.
        startTimer (100);
        timerCallback();
        return;
    }

    stopTimer();
    taskbar.clear();
    setProgress (1.0f);
}

void MainContentComponent::ProgressComponent::timerCallback()
{
    if (meter == nullptr)
        return;

    auto reading = meter->read();

    if (! reading.active)
    {
        if (isVisible())
        {
            setVisible (false);
            taskbar.clear();
        }

        return;
    }

    if (reading.currentFile.isNotEmpty() && reading.currentFile != lastFileShown)
    {
        // Each file of a library would be read out: the log's lines are, the files only shown.
        lastFileShown = reading.currentFile;
        setStatusText (reading.currentFile, false);
    }

    auto seconds = reading.estimateSecondsLeft();
    timeLeft = seconds >= 0.0 && reading.secondsRunning >= 3.0 ? describeTimeLeft (seconds) : juce::String();

    // Never quite full while work goes on: the box goes when the run is over.
    setProgress (juce::jmin (0.999f, (float) reading.getFraction()));
    taskbar.show (getTopLevelComponent() != nullptr && getTopLevelComponent()->getPeer() != nullptr
                      ? getTopLevelComponent()->getPeer()->getNativeHandle()
                      : nullptr,
                  reading.getFraction());
}

juce::String MainContentComponent::ProgressComponent::describeTimeLeft (double seconds)
{
    auto s = juce::roundToInt (seconds);

    // Rounded up to five seconds, so that the figure a user reads last before the end is never 0.
    if (s < 55)
        return "About " + juce::String (juce::jmax (5, (s + 4) / 5 * 5)) + " seconds left";

    auto minutes = juce::jmax (1, juce::roundToInt (seconds / 60.0));
    return minutes == 1 ? juce::String ("About 1 minute left") : "About " + juce::String (minutes) + " minutes left";
}

void MainContentComponent::ProgressComponent::setStatusText (const juce::String& text, bool announced)
{
    if (text == statusText)
        return;

    statusText = text;
    setDescription (statusText);
    repaint();

    if (announced && statusText.isNotEmpty() && isVisible() && announce)
        announce (statusText);
}

void MainContentComponent::ProgressComponent::paint (juce::Graphics& g)
{
    auto w = (float) getWidth();
    auto h = (float) getHeight();

    g.setColour (juce::Colours::white);
    g.fillRect (0.0f, 0.0f, w, h);

    g.setColour (juce::Colours::lightgrey);
    // The bar is the width less the part still to do: at 400 pixels and 0.25 that is 400 - 300 =
    // 100. The limit keeps a negative progress from giving a negative width.
    g.fillRect (0.0f, 0.0f, w - juce::jmin (w, (1.0f - progress) * w), h);

    g.setColour (juce::Colours::black);
    g.drawRect (0.0f, 0.0f, w, h, 1.0f);

    g.drawFittedText (getText(), getLocalBounds().reduced (10), juce::Justification::centred, -1, 1.0f);
}

juce::String MainContentComponent::ProgressComponent::getText() const
{
    auto percentage = juce::String (std::floor (progress * 100.0f)) + "%";
    return (timeLeft.isEmpty() ? percentage : percentage + "   " + timeLeft) + "\n\n" + statusText;
}
