/*
 * Polls from a JUCE timer for the current modal alert window, records what it shows, then closes
 * it with the next scripted answer or, without one, its last button. Timer callbacks come on the
 * message thread, so a box is answered only while messages are being dispatched.
 */
#include "DialogResponder.h"

DialogResponder::DialogResponder()
{
    startTimer (20);
}

DialogResponder::~DialogResponder()
{
    stopTimer();
}

DialogResponder& DialogResponder::firstPress (const juce::String& buttonText)
{
    // Goes to the front, so of two calls in a row the later one answers first.
    script.emplace_front (buttonText, std::function<void()>());
    return *this;
}

DialogResponder& DialogResponder::thenPress (const juce::String& buttonText, std::function<void()> action)
{
    script.emplace_back (buttonText, std::move (action));
    return *this;
}

juce::StringArray DialogResponder::getTitles() const
{
    juce::StringArray titles;

    for (auto& box : boxes)
        titles.add (box.title);

    return titles;
}

void DialogResponder::timerCallback()
{
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

    // A box stays skipped while it closes. The safe pointer turns null once that window is
    // deleted, so a new one at the same address is still answered.
    if (alert == nullptr || alert == lastSeen.getComponent() || ! alert->isVisible())
        return;

    // Returns before the script is touched, so a progress window uses up no answer.
    if (! includeSearchWindows && alert->getName().startsWith ("Search for previously installed"))
        return;

    Box box { alert->getName(), {}, alert->getAlertType(), {}, {}, ! script.empty() };
    auto prefix = alert->getName() + ". ";
    box.message = alert->getDescription().startsWith (prefix) ? alert->getDescription().substring (prefix.length())
                                                              : juce::String();

    juce::Array<juce::TextButton*> buttons;

    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (button);

    for (auto* button : buttons)
        box.buttons.add (button->getButtonText());

    auto answer = box.buttons[box.buttons.size() - 1];

    if (box.wasScripted)
    {
        auto [text, action] = script.front();
        // Popped before the action runs, as a firstPress inside the action would otherwise be the
        // one removed.
        script.pop_front();
        answer = text;

        if (action)
            action();
    }

    box.pressed = answer;
    boxes.push_back (box);
    lastSeen = alert;

    for (auto* button : buttons)
    {
        if (button->getButtonText() == answer)
        {
            alert->exitModalState (button->getCommandID());
            return;
        }
    }

    // Reached when no button carries the answer's text, and for a box without buttons.
    alert->exitModalState (0);
}
