/*
 * Draws a progress box and reports the same state to screen readers. Callers feed it through
 * setProgress() and setStatusText(), which store the new value, ask for a repaint, tell the
 * accessibility side and then run the message loop so that the change reaches the screen during
 * blocking work. Both must therefore be called on the message thread, and other events may be
 * handled before they return.
 */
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

MainContentComponent::ProgressComponent::~ProgressComponent() = default;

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
    // Taken before progress changes, so that an event goes out just when the whole percentage
    // moves: from 0.501 to 0.509 both read 50 and nothing is sent.
    auto before = getPercentage();
    setVisible (1.0f > fraction);
    progress = fraction;
    repaint();

    if (auto* handler = getAccessibilityHandler(); handler != nullptr && before != getPercentage())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (pumpMilliseconds);
}

void MainContentComponent::ProgressComponent::setStatusText (const juce::String& text)
{
    // Leaving here also skips the message loop, so a repeated line costs no waiting time.
    if (text == statusText)
        return;

    statusText = text;
    setDescription (statusText);
    repaint();

    // An empty line clears the status without being announced, and a hidden box stays silent. The
    // last test allows announce to be set to nothing.
    if (statusText.isNotEmpty() && isVisible() && announce)
        announce (statusText);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (pumpMilliseconds);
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
    return juce::String (std::floor (progress * 100.0f)) + "%" + "\n\n" + statusText;
}
