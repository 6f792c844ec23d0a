/*
 * Covers the pages with the license text until the user agrees or quits. Agreeing uncovers the
 * pages, fades this screen out and posts a command to the owner, in that order. While the text has
 * the focus, the screen also scrolls it by keyboard, as the read-only editor leaves those keys to
 * its parents.
 */
#include "pages/LicenseScreen.h"

#include "pages/QuitRequests.h"

#include <limits>

// The owner is used without a null test, so it must be valid for as long as this screen can be
// clicked or hidden.
MainContentComponent::LicenseScreen::LicenseScreen (const juce::String& licenseText, MainContentComponent* ownerToUse)
    : owner (ownerToUse)
{
    licenseEditor.setMultiLine (true, true);
    licenseEditor.setReadOnly (true);
    licenseEditor.setText (licenseText, true);
    licenseEditor.setTitle ("License agreement text");
    setTitle ("License Agreement");
    setFocusContainerType (FocusContainerType::focusContainer);

    cancelButton.addListener (this);
    agreeButton.addListener (this);

    addAndMakeVisible (cancelButton);
    addAndMakeVisible (agreeButton);
    addAndMakeVisible (licenseEditor);
}

MainContentComponent::LicenseScreen::~LicenseScreen() = default;

void MainContentComponent::LicenseScreen::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff001f36));
}

void MainContentComponent::LicenseScreen::resized()
{
    auto w = getWidth();
    auto h = getHeight();

    // At 800 by 600 the text is 490 high and ends at 500, and the buttons run from 510 to 590. In
    // a very small window the size stops at 0 instead of going negative.
    licenseEditor.setBounds (10, 10, juce::jmax (0, w - 20), juce::jmax (0, h - juce::jmin (h, 90) - 20));
    cancelButton.setBounds (10, h - 90, w / 2 - 15, 80);
    agreeButton.setBounds (w / 2 + 5, h - 90, w / 2 - 15, 80);
}

void MainContentComponent::LicenseScreen::buttonClicked (juce::Button* button)
{
    if (button == &agreeButton)
    {
        // The pages are shown under it first, so that the focus moves on to them.
        owner->uncoverPages();

        // Hidden at once, so a second quick press cannot post the command again.
        owner->getAnimator().fadeOut (this, 1000);
        // Posted, not called: the owner gets it after this click has been handled.
        owner->postCommandMessage (1);
    }
    else if (button == &cancelButton)
    {
        quitApplication();
    }
}

bool MainContentComponent::LicenseScreen::keyPressed (const juce::KeyPress& key)
{
    // A read-only editor leaves every key but copying to its parents.
    if (licenseEditor.hasKeyboardFocus (true))
        return scrollLicense (key);

    return false;
}

bool MainContentComponent::LicenseScreen::scrollLicense (const juce::KeyPress& key)
{
    juce::Viewport* viewport = nullptr;

    for (auto* child : licenseEditor.getChildren())
        if (auto* v = dynamic_cast<juce::Viewport*> (child))
            viewport = v;

    auto mods = key.getModifiers();

    if (viewport == nullptr || mods.isShiftDown() || mods.isAltDown())
        return false;

    auto code = key.getKeyCode();
    auto ctrl = mods.isCommandDown();
    auto line = juce::roundToInt (licenseEditor.getFont().getHeight());
    // A page keeps one line of the previous view: 400 high with lines of 15 moves 385. It is never
    // less than a line, so a tiny view still scrolls.
    auto page = juce::jmax (line, viewport->getViewHeight() - line);
    auto y = viewport->getViewPositionY();

    // Ctrl rules out the arrows and page keys but not Home and End. End asks for a position far
    // past the text, halved to leave room for sums without overflow.
    if (code == juce::KeyPress::upKey && ! ctrl)
        y -= line;
    else if (code == juce::KeyPress::downKey && ! ctrl)
        y += line;
    else if (code == juce::KeyPress::pageUpKey && ! ctrl)
        y -= page;
    else if (code == juce::KeyPress::pageDownKey && ! ctrl)
        y += page;
    else if (code == juce::KeyPress::homeKey)
        y = 0;
    else if (code == juce::KeyPress::endKey)
        y = std::numeric_limits<int>::max() / 2;
    else
        return false;

    // The viewport keeps the position within the text.
    viewport->setViewPosition (viewport->getViewPositionX(), y);
    // The key counts as used even when the text is already at its end.
    return true;
}

void MainContentComponent::LicenseScreen::visibilityChanged()
{
    // However the screen gets hidden, the pages come back. Agreeing also passes through here, so
    // uncoverPages is called twice then.
    if (! isVisible())
        owner->uncoverPages();
}

std::unique_ptr<juce::AccessibilityHandler> MainContentComponent::LicenseScreen::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}
