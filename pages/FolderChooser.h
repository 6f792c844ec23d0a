#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A location page's folder box with its browse button.

    The framework's chooser lets neither itself nor its box take part in Tab's round (the box
    takes the focus and Tab brings it back there), and a screen reader hears its box named
    only by the path. So this chooser takes the keyboard focus itself in place of its box,
    passing the box's own keys on to it, and carries the format's name: "VST3 64bit folder",
    "Browse for the VST3 64bit folder". */
class FolderChooser final : public juce::FilenameComponent
{
public:
    FolderChooser();
    ~FolderChooser() override;

    /** Names the box and its browse button after the format or item they are for. */
    void setFolderLabel (const juce::String& label);

    juce::ComboBox* getFolderBox() const;
    juce::Button* getBrowseButton() const;

    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void paintOverChildren (juce::Graphics& g) override;
    void lookAndFeelChanged() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void labelChildren();

    juce::String folderLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderChooser)
};
