/*
 * Makes the framework's folder chooser usable by keyboard and screen reader. The inner box is
 * taken out of both, and the chooser stands in for it: it takes the focus, hands on the box's
 * keys, draws the focus ring around the box and reports its state and folder. The inner parts are
 * looked up among the children at each use, and labelled again after a change of look.
 */
#include "pages/FolderChooser.h"

#include "pages/MyLookAndFeel.h"

namespace
{
    /** The chooser as a screen reader meets it: a collapsed list box named after its format,
        whose value is the chosen folder. */
    class FolderBoxAccessibility final : public juce::AccessibilityHandler
    {
    public:
        explicit FolderBoxAccessibility (FolderChooser& chooserToUse)
            : AccessibilityHandler (chooserToUse, juce::AccessibilityRole::comboBox, makeActions (chooserToUse),
                                    { std::make_unique<FolderValue> (chooserToUse) }),
              chooser (chooserToUse)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            // The base gives the general state, such as the focus; whether the list is open is
            // asked of the box each time.
            auto state = AccessibilityHandler::getCurrentState().withExpandable();
            auto* box = chooser.getFolderBox();
            return box != nullptr && box->isPopupActive() ? state.withExpanded() : state.withCollapsed();
        }

    private:
        class FolderValue final : public juce::AccessibilityTextValueInterface
        {
        public:
            explicit FolderValue (FolderChooser& c) : chooser (c) {}

            // Read-only, so the setter below does nothing: the folder changes through the list or
            // the browse button.
            bool isReadOnly() const override { return true; }
            juce::String getCurrentValueAsString() const override { return chooser.getCurrentFileText(); }
            void setValueAsString (const juce::String&) override {}

        private:
            FolderChooser& chooser;
        };

        // Static because it runs while the base class is still being built, before this object's
        // own members exist. The actions therefore hold the chooser, not the handler, and look for
        // the box only when they are used.
        static juce::AccessibilityActions makeActions (FolderChooser& chooser)
        {
            auto showList = [&chooser]
            {
                if (auto* box = chooser.getFolderBox())
                    box->showPopup();
            };

            return juce::AccessibilityActions()
                .addAction (juce::AccessibilityActionType::press, showList)
                .addAction (juce::AccessibilityActionType::showMenu, showList);
        }

        FolderChooser& chooser;
    };
}

FolderChooser::FolderChooser() : FilenameComponent ({}, {}, false, true, false, {}, {}, {})
{
    setWantsKeyboardFocus (true);
    // Virtual calls made in the base constructor do not reach this class, so the children it made
    // are set up here.
    labelChildren();
}

FolderChooser::~FolderChooser() = default;

void FolderChooser::setFolderLabel (const juce::String& label)
{
    folderLabel = label;
    setTitle (label + " folder");
    labelChildren();

    // Null while the chooser is in no window, for instance. A handler that exists has to be told,
    // and only after the title is set, so that a reader asking at once gets the new one.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
}

void FolderChooser::labelChildren()
{
    // The box is reached through this chooser, in screen readers as with the keyboard.
    if (auto* box = getFolderBox())
    {
        box->setWantsKeyboardFocus (false);
        box->setAccessible (false);
    }

    // Before a label is set the title stays empty, rather than naming a folder without a name.
    if (auto* button = getBrowseButton())
        button->setTitle (folderLabel.isEmpty() ? juce::String() : "Browse for the " + folderLabel + " folder");
}

juce::ComboBox* FolderChooser::getFolderBox() const
{
    for (auto* child : getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            return box;

    return nullptr;
}

// Ask again rather than keep the pointer: a change of look replaces the button.
juce::Button* FolderChooser::getBrowseButton() const
{
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            return button;

    return nullptr;
}

bool FolderChooser::keyPressed (const juce::KeyPress& key)
{
    // The box's own keys: the arrows step through the recent folders, Space, F4 and Alt+Down
    // open their list. Return and Escape go on to the page's default and "Cancel".
    auto* box = getFolderBox();

    if (box == nullptr || ! isEnabled())
        return false;

    auto code = key.getKeyCode();

    // The comparison includes the modifiers, so Alt+F4 is not taken for F4 and goes on to the
    // window.
    if (key == juce::KeyPress (juce::KeyPress::spaceKey) || key == juce::KeyPress (juce::KeyPress::F4Key)
        || (code == juce::KeyPress::downKey && key.getModifiers().isAltDown()))
    {
        box->showPopup();
        return true;
    }

    // Arrows with a modifier go on to the parents; Alt+Down was handled above.
    if (! key.getModifiers().isAnyModifierKeyDown()
        && (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey
            || code == juce::KeyPress::rightKey))
        return box->keyPressed (key);

    return false;
}

void FolderChooser::focusGained (FocusChangeType)
{
    // The ring painted over the children depends on the focus, so gaining or losing it needs a
    // repaint.
    repaint();
}

void FolderChooser::focusLost (FocusChangeType)
{
    repaint();
}

void FolderChooser::paintOverChildren (juce::Graphics& g)
{
    FilenameComponent::paintOverChildren (g);

    auto* box = getFolderBox();
    auto* look = dynamic_cast<MyLookAndFeel*> (&getLookAndFeel());

    // The false leaves the children out: while the browse button has the focus, the box gets no
    // ring. Under a look other than MyLookAndFeel none is drawn.
    if (box != nullptr && look != nullptr && hasKeyboardFocus (false))
        look->drawFocusRing (g, box->getBounds().toFloat(), box->findColour (juce::ComboBox::backgroundColourId));
}

void FolderChooser::lookAndFeelChanged()
{
    // The framework makes a new browse button for every look.
    FilenameComponent::lookAndFeelChanged();
    labelChildren();
}

std::unique_ptr<juce::ComponentTraverser> FolderChooser::createKeyboardFocusTraverser()
{
    // The framework's chooser gives none while it refuses the focus itself; this one takes it.
    return Component::createKeyboardFocusTraverser();
}

std::unique_ptr<juce::AccessibilityHandler> FolderChooser::createAccessibilityHandler()
{
    return std::make_unique<FolderBoxAccessibility> (*this);
}
