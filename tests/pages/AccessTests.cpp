/*
 * Checks what the installer window offers to a screen reader and to the keyboard. The fixture puts
 * a real window on the desktop, then turns its accessibility tree and its Tab order into lines of
 * text that the tests compare with expected lists. Other tests measure the layout of the pages,
 * the contrast of the focus ring, the announcements of the progress box and the scrolling of the
 * licence. Tests call show() before they read the tree or move the focus, since both need a window
 * on the screen.
 */
#include "InstallFixture.h"
#include "TestSystem.h"
#include "pages/LicenseScreen.h"
#include "pages/PluginLocationInstaller.h"
#include "pages/ProgressComponent.h"

#include <cmath>

namespace
{
    juce::String roleName (juce::AccessibilityRole role)
    {
        using R = juce::AccessibilityRole;
        const std::pair<R, const char*> names[] = {
            { R::button, "button" },           { R::toggleButton, "toggle" }, { R::comboBox, "combo" },
            { R::staticText, "text" },         { R::editableText, "editable" }, { R::progressBar, "progress" },
            { R::group, "group" },             { R::scrollBar, "scrollbar" }, { R::window, "window" },
            { R::unspecified, "unspecified" },
        };

        for (auto& [known, name] : names)
            if (known == role)
                return name;

        // A role outside the table is printed by its number, so a failed comparison still tells
        // which role was found.
        return "role " + juce::String ((int) role);
    }

    /** One line per element a screen reader can reach below the handler: its depth, role,
        title, and value or description where it has one. */
    void describeTree (juce::AccessibilityHandler& handler, juce::StringArray& lines, int depth = 0)
    {
        // Each element is written before its own children, and each level adds two spaces. A
        // button inside a group at depth 1 gets four spaces, and the expected lists rely on that
        // indentation.
        for (auto* child : handler.getChildren())
        {
            auto line = juce::String::repeatedString ("  ", depth) + roleName (child->getRole()) + " '" +
                        child->getTitle() + "'";

            // The value interface is null for elements without a value, such as groups and plain
            // buttons, so their lines end after the title. A switch that is on ends with " = On".
            if (auto* value = child->getValueInterface())
                line << " = " << value->getCurrentValueAsString();

            if (child->getDescription().isNotEmpty())
                line << " (" << child->getDescription() << ")";

            lines.add (line);
            describeTree (*child, lines, depth + 1);
        }
    }

    /** The relative luminance of WCAG 2.2. */
    double luminance (juce::Colour c)
    {
        // Turns an 8-bit channel into linear light: a straight line near black, a power curve
        // above it. 0 gives 0 and 255 gives 1. The three weights add up to 1, so white has
        // luminance 1 and black 0.
        auto channel = [] (juce::uint8 v)
        {
            auto s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };

        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    }

    // The lighter colour is put on top, so the order of the arguments does not matter. Black and
    // white give (1 + 0.05) / (0 + 0.05) = 21, and two equal colours give 1.
    double contrast (juce::Colour a, juce::Colour b)
    {
        auto la = luminance (a), lb = luminance (b);
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    }
}

/** The installer shown on the screen, where JUCE gives its components accessibility handlers
    and the keyboard focus. */
class Access : public Install
{
protected:
    MainContentComponent& show (MainContentComponent& installer)
    {
        installer.addToDesktop (0);
        installer.setVisible (true);
        installer.toFront (true);
        // The window system grants the focus some time after the request, so the peer is polled
        // before a test goes on.
        runUntil ([&] { return installer.getPeer() != nullptr && installer.getPeer()->isFocused(); }, 3000);
        return installer;
    }

    juce::StringArray tree()
    {
        auto* handler = mainComponent->getAccessibilityHandler();

        if (handler == nullptr)
            return { "(no handler)" };

        // The root gets its line here because describeTree writes the children of the handler it
        // is given, not the handler itself. They start at depth 1 to stand below it.
        juce::StringArray lines { roleName (handler->getRole()) + " '" + handler->getTitle() + "'" };
        describeTree (*handler, lines, 1);
        return lines;
    }

    /** The keyboard's round through the window, as Tab takes it. */
    std::vector<juce::Component*> tabOrder()
    {
        return mainComponent->createKeyboardFocusTraverser()->getAllComponents (mainComponent.get());
    }

    // The title is what a screen reader would say. A component without a handler falls back to its
    // name with a mark in front, so it cannot pass for a properly titled one.
    juce::String describe (juce::Component* c)
    {
        if (auto* handler = c->getAccessibilityHandler())
            return handler->getTitle();

        return "(no handler) " + c->getName();
    }

    juce::StringArray describeTabOrder()
    {
        juce::StringArray names;

        for (auto* c : tabOrder())
            names.add (describe (c));

        return names;
    }

    /** Gives the control the keyboard focus. Tests running beside this one share its display, and a
        window of theirs may take the system's focus from this one: it is brought back first. */
    bool focus (juce::Component& control)
    {
        // The condition is tested before each attempt, so a control that already has the focus is
        // left alone. Within an attempt the window comes first and the control second. After five
        // attempts the result is reported to the caller instead of trying on.
        for (int attempt = 0; attempt < 5 && ! control.hasKeyboardFocus (false); ++attempt)
        {
            auto* window = control.getTopLevelComponent();
            window->toFront (true);
            runUntil ([window] { return window->getPeer() != nullptr && window->getPeer()->isFocused(); }, 1000);
            control.grabKeyboardFocus();
        }

        return control.hasKeyboardFocus (false);
    }

    // The picture is cut out of the whole installer instead of being painted from the control
    // alone, so it holds what parents and overlapping components draw in that area. At scale 1 an
    // image pixel equals a layout unit, which lets the ring test compare pixel counts with control
    // sizes.
    juce::Image snapshotOf (juce::Component& c)
    {
        return mainComponent->createComponentSnapshot (mainComponent->getLocalArea (&c, c.getLocalBounds()), true, 1.0f);
    }
};

TEST_F (Access, TheLicenceAloneIsExposedAndFocusedAtTheStart)
{
    auto payload = PayloadBuilder::product ("Corvane", true, true);
    // The payload moves into the fixture, so it outlives this local variable while the installer
    // made from it is in use.
    stored = std::make_unique<PayloadBuilder> (std::move (payload));
    auto& installer = show (createInstaller (*stored));

    // The comparison is exact: a page behind the licence, or one of the window's own buttons,
    // would add a line and fail it.
    EXPECT_EQ (tree(), juce::StringArray ({ "group 'Corvane Studio 1.6.047'",
                                            "  group 'License Agreement'",
                                            "    text 'License agreement text'",
                                            "    button 'Cancel'",
                                            "    button 'I Agree'" }));

    EXPECT_EQ (describeTabOrder(), juce::StringArray ({ "License agreement text", "Cancel", "I Agree" }));

    // While the licence is showing, the default control is its agree button. Once it is hidden,
    // the default moves to the pages.
    installer.focusDefaultControl();
    EXPECT_TRUE (findControl<MainContentComponent::LicenseScreen> (installer, "licence")->agreeButton.hasKeyboardFocus (false));
}

TEST_F (Access, EveryControlOfThePagesIsNamedAfterItsFormatInTheOrderOfTheScreen)
{
    auto& installer = show (start (fullProduct()));
    // Hiding the licence directly brings the pages into the tree without going through the agree
    // button.
    findControl<MainContentComponent::LicenseScreen> (installer, "licence")->setVisible (false);

    // The folder texts are read from the pages at run time, so this list fixes names, roles, order
    // and switch states without depending on the paths of the machine.
    const juce::StringArray expected {
        "group 'Corvane Studio 1.6.047'",
        "  group 'Corvane Content Library'",
        "    toggle 'Corvane Content Library' = On",
        "    combo 'Corvane Content Library folder' = " + page ("ContentLibrary").folderChooser.getCurrentFileText(),
        "    button 'Browse for the Corvane Content Library folder'",
        "  group 'VST 32bit'",
        "    toggle 'VST 32bit' = On",
        "    combo 'VST 32bit folder' = " + page ("VST_32").folderChooser.getCurrentFileText(),
        "    button 'Browse for the VST 32bit folder'",
        "  group 'VST 64bit'",
        "    toggle 'VST 64bit' = On",
        "    combo 'VST 64bit folder' = " + page ("VST_64").folderChooser.getCurrentFileText(),
        "    button 'Browse for the VST 64bit folder'",
        "  group 'VST3 32bit'",
        "    toggle 'VST3 32bit' = On",
        "    combo 'VST3 32bit folder' = " + page ("VST3_32").folderChooser.getCurrentFileText(),
        "    button 'Browse for the VST3 32bit folder'",
        "  group 'VST3 64bit'",
        "    toggle 'VST3 64bit' = On",
        "    combo 'VST3 64bit folder' = " + page ("VST3_64").folderChooser.getCurrentFileText(),
        "    button 'Browse for the VST3 64bit folder'",
        "  group 'AAX 64bit'",
        "    toggle 'AAX 64bit' = Off",
        "    combo 'AAX 64bit folder' = " + page ("AAX_64").folderChooser.getCurrentFileText(),
        "    button 'Browse for the AAX 64bit folder'",
        "  button 'Cancel'",
        "  button 'Install Now!'",
    };

    EXPECT_EQ (tree(), expected);

    // Tab: each page's switch, folder box and browse button, then the buttons; "Uninstall" is
    // hidden until there is something to remove, and then takes its place before "Cancel".
    juce::StringArray tabs;

    // Controls of a page are the lines with four spaces, and their titles stand between the
    // quotes: "    toggle 'VST 32bit' = On" gives VST 32bit. Group lines have two spaces and are
    // skipped, as Tab does not stop on them.
    for (auto& line : expected)
        if (line.startsWith ("    "))
            tabs.add (line.fromFirstOccurrenceOf ("'", false, false).upToLastOccurrenceOf ("'", false, false));

    // The window's own buttons sit one level higher, with two spaces, so the loop passed them over
    // and they are added by hand.
    tabs.addArray ({ "Cancel", "Install Now!" });
    EXPECT_EQ (describeTabOrder(), tabs);

    button (installer, "uninstall").setVisible (true);
    button (installer, "uninstall").setEnabled (true);
    // Six pages with three stops each and two buttons make 20 entries, so the insertion goes to
    // index 18, just before "Cancel".
    tabs.insert (tabs.size() - 2, "Uninstall");
    EXPECT_EQ (describeTabOrder(), tabs);

    // After the licence the focus is on the first page's switch.
    installer.focusDefaultControl();
    EXPECT_TRUE (page ("ContentLibrary").enableSwitch.hasKeyboardFocus (false));
}

TEST_F (Access, TheStandalonePagesDesktopBoxIsNamedAndComesBetweenItsSwitchAndItsFolder)
{
    auto payload = PayloadBuilder::product ("Corvane");
    // The standalone program brings in a page with one control more than the plug-in pages have:
    // the desktop shortcut box.
    payload.file ("Standalone 64bit/Corvane.exe", PayloadBuilder::bytes (100, 'e'));
    auto& installer = show (start (payload));
    findControl<MainContentComponent::LicenseScreen> (installer, "licence")->setVisible (false);
    // Hidden pages drop out of the Tab order, which leaves one ordinary page to compare with the
    // standalone page.
    page ("AAX_64").setVisible (false);
    page ("VST_64").setVisible (false);

    EXPECT_EQ (describeTabOrder(),
               juce::StringArray ({ "VST3 64bit", "VST3 64bit folder", "Browse for the VST3 64bit folder",
                                    "Standalone 64bit", "Desktop shortcut for Standalone 64bit",
                                    "Standalone 64bit folder", "Browse for the Standalone 64bit folder", "Cancel",
                                    "Install Now!" }));

    auto& box = control<juce::ToggleButton> (page ("Standalone_64"), "desktop");
    EXPECT_EQ (box.getAccessibilityHandler()->getRole(), juce::AccessibilityRole::toggleButton);
}

TEST_F (Access, EveryPageAtOnceFitsTheWindowReadablyInTheTablesOrder)
{
    auto payload = PayloadBuilder::everyFormat ("Corvane");
    auto& installer = show (start (payload));
    findControl<MainContentComponent::LicenseScreen> (installer, "licence")->setVisible (false);

    auto pages = pagesOf (installer);
    // Pages and table entries are compared by index below, so a difference in number has to stop
    // the test here.
    ASSERT_EQ (pages.size(), getPluginFormats().size());

    auto cancel = button (installer, "cancel").getBounds();
    auto install = button (installer, "install").getBounds();
    // The space left for pages runs from the bottom of the header to the top of the "Cancel"
    // button.
    auto pageArea = installer.getLocalBounds().withTrimmedTop (ProductHeader::height).withBottom (cancel.getY());
    EXPECT_EQ (cancel.getBottom(), installer.getHeight() - MainContentComponent::margin);
    EXPECT_GE (cancel.getHeight(), 48);
    EXPECT_EQ (install.getY(), cancel.getY());

    juce::StringArray tabs;

    for (size_t i = 0; i < pages.size(); ++i)
    {
        auto* p = pages[i];
        SCOPED_TRACE (p->getSettingsKeySuffix().toStdString());
        EXPECT_EQ (p->getSettingsKeySuffix(), juce::String (getPluginFormats()[i].settingsSuffix));
        EXPECT_TRUE (p->isVisible());
        EXPECT_TRUE (pageArea.contains (p->getBounds())) << p->getBounds().toString();

        // Looking back at earlier pages alone tests each pair once and never compares a page with
        // itself.
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE (p->getBounds().intersects (pages[j]->getBounds())) << pages[j]->getSettingsKeySuffix();

        // Each control keeps a height that its text needs, inside its page and clear of the others.
        std::vector<juce::Component*> controls { &p->enableSwitch, &p->folderChooser };

        // The box exists on some pages only; elsewhere the lookup gives null and the page has two
        // controls to check.
        if (auto* desktop = p->findChildWithID ("desktop"))
            controls.push_back (desktop);

        for (auto* c : controls)
        {
            EXPECT_TRUE (p->getLocalBounds().contains (c->getBounds())) << c->getBounds().toString();
            EXPECT_GE (c->getHeight(), 20) << describe (c);
            EXPECT_GE (c->getWidth(), 100) << describe (c);

            for (auto* other : controls)
                EXPECT_TRUE (other == c || ! other->getBounds().intersects (c->getBounds()))
                    << describe (c) << " on " << describe (other);
        }

        EXPECT_GE (p->folderChooser.getHeight(), 24);

        tabs.add (p->getFormatLabel());

        // More than two controls means that the desktop box was found, and Tab then stops on it
        // between the switch and the folder.
        if (controls.size() > 2)
            tabs.add ("Desktop shortcut for " + p->getFormatLabel());

        tabs.add (p->getFormatLabel() + " folder");
        tabs.add ("Browse for the " + p->getFormatLabel() + " folder");
    }

    tabs.addArray ({ "Cancel", "Install Now!" });
    EXPECT_EQ (describeTabOrder(), tabs);
}

TEST_F (Access, The64BitPagesOfA32BitWindowsAreLeftOutOfTheRound)
{
    // The Windows width is set before start(), so the installer already meets a 32-bit system when
    // it is set up.
    setWindowsBits (32);
    auto& installer = show (start (PayloadBuilder::product ("Corvane", true)));
    findControl<MainContentComponent::LicenseScreen> (installer, "licence")->setVisible (false);

    EXPECT_EQ (describeTabOrder(),
               juce::StringArray ({ "VST 32bit", "VST 32bit folder", "Browse for the VST 32bit folder", "VST3 32bit",
                                    "VST3 32bit folder", "Browse for the VST3 32bit folder", "Cancel", "Install Now!" }));
    // The page left out of the round still says why in its switch's title.
    EXPECT_EQ (page ("VST_64").enableSwitch.getTitle(), "VST 64bit (not enabled)");
}

TEST_F (Access, TheProgressBoxExposesItsPercentageAndAnnouncesEachNewStatusLine)
{
    auto& installer = show (start (PayloadBuilder::product ("Corvane")));
    findControl<MainContentComponent::LicenseScreen> (installer, "licence")->setVisible (false);
    auto& box = control<MainContentComponent::ProgressComponent> (installer, "progress");
    juce::StringArray announced;
    // Replaces the box's announcement callback with a recorder, so the test sees the lines that
    // would be spoken.
    box.announce = [&] (const juce::String& line) { announced.add (line); };

    box.setProgress (0.5f);
    // The same line is logged twice on purpose: three log calls must lead to two announcements,
    // because a repeated status is not spoken again.
    installer.appendLog ("Create File: one");
    installer.appendLog ("Create File: one");
    installer.appendLog ("Create File: two");

    auto lines = tree();
    // A progress of 0.5 is exposed as 50%, and the latest log line is the element's description.
    EXPECT_TRUE (lines.contains ("  progress 'Progress' = 50% (Create File: two)")) << lines.joinIntoString ("\n");
    auto* handler = box.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    ASSERT_NE (handler->getValueInterface(), nullptr);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValue(), 50.0);
    EXPECT_TRUE (handler->getValueInterface()->getRange().isValid());
    EXPECT_EQ (announced, juce::StringArray ({ "Create File: one", "Create File: two" }));

    // Full progress hides the box, which takes its element out of the tree.
    box.setProgress (1.0f);
    EXPECT_FALSE (tree().joinIntoString ("\n").contains ("progress")) << "a hidden box is not exposed";
}

TEST_F (Access, APageSaysItIsFinished)
{
    auto& installer = show (start (PayloadBuilder::product ("Corvane")));
    findControl<MainContentComponent::LicenseScreen> (installer, "licence")->setVisible (false);
    // The dialog's answer is prepared before the click, so that it is ready when the installation
    // asks.
    dialogs->thenPress ("Install Now!");
    clickInstall();
    ASSERT_TRUE (dialogs->getTitles().contains ("Installation has finished!"));

    auto lines = tree();
    EXPECT_TRUE (lines.contains ("  group 'VST 64bit' (finished)")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("  group 'VST3 64bit' (finished)")) << lines.joinIntoString ("\n");
}

TEST_F (Access, EveryFocusableControlShowsARingOfAtLeast3To1OnceTheKeyboardIsUsed)
{
    auto& installer = show (start (fullProduct()));
    auto* licence = findControl<MainContentComponent::LicenseScreen> (installer, "licence");
    licence->setVisible (true);

    // The ring of a control in focus, against the same pixels without it: WCAG 2.2's focus
    // appearance asks for a changed area at least as large as a 2-pixel perimeter, at 3:1.
    auto check = [&] (juce::Component& control, bool expectRing)
    {
        SCOPED_TRACE (describe (&control).toStdString());
        // The focus is taken away first, or a ring left from before would be in both pictures and
        // no pixel would differ.
        juce::Component::unfocusAllComponents();
        auto before = snapshotOf (control);
        ASSERT_TRUE (focus (control));
        auto after = snapshotOf (control);

        int strong = 0;
        double strongest = 1.0;

        for (int y = 0; y < before.getHeight(); ++y)
        {
            for (int x = 0; x < before.getWidth(); ++x)
            {
                // Each pixel is compared with itself before and after the focus, so it is the
                // change that counts, not the ring's contrast with its neighbours.
                auto ratio = contrast (before.getPixelAt (x, y), after.getPixelAt (x, y));
                strongest = juce::jmax (strongest, ratio);
                strong += ratio >= 3.0 ? 1 : 0;
            }
        }

        // The area of a 2-pixel band just inside the control's edge; the 16 takes off the corners
        // counted twice. For 100 by 40 that is 2 * (200 + 80) - 16 = 544, the same as 100 * 40 -
        // 96 * 36.
        auto perimeterArea = 2 * (2 * control.getWidth() + 2 * control.getHeight()) - 16;

        if (expectRing)
            EXPECT_GE (strong, perimeterArea);
        else
            EXPECT_LT (strongest, 1.5) << "a mouse user sees no ring";

        juce::Component::unfocusAllComponents();
    };

    std::vector<juce::Component*> onLicence { &licence->licenseEditor, &licence->cancelButton, &licence->agreeButton };

    // This round must come before showKeyboardCues(), while the controls still draw for a mouse
    // user.
    for (auto* control : onLicence)
        check (*control, false);

    lookAndFeel.showKeyboardCues();

    for (auto* control : onLicence)
        check (*control, true);

    licence->setVisible (false);
    auto controls = tabOrder();
    // Six pages with a switch, a folder box and a browse button each, and the two visible window
    // buttons. "Uninstall" is hidden here and not counted.
    ASSERT_EQ (controls.size(), 20u);

    for (auto* control : controls)
        check (*control, true);
}

TEST_F (Access, TheLicenceScrollsWithTheArrowsThePageKeysAndCtrlHomeEnd)
{
    juce::String longText;

    // Enough lines to make the text much taller than the view, so that each key has room to
    // scroll.
    for (int i = 1; i <= 200; ++i)
        longText << "Clause " << i << ". Terms.\n";

    auto payload = PayloadBuilder::product ("Corvane");
    // The product's own licence is taken out before the long one is added under the same path.
    payload.without ("metaData/license.txt").text ("metaData/license.txt", longText);
    stored = std::make_unique<PayloadBuilder> (std::move (payload));
    auto& installer = show (createInstaller (*stored));
    auto& editor = findControl<MainContentComponent::LicenseScreen> (installer, "licence")->licenseEditor;
    editor.grabKeyboardFocus();
    ASSERT_TRUE (editor.hasKeyboardFocus (true));

    juce::Viewport* viewport = nullptr;

    // The scroll position belongs to a viewport that is a child of the text editor, so it is
    // looked up by type.
    for (auto* child : editor.getChildren())
        if (auto* v = dynamic_cast<juce::Viewport*> (child))
            viewport = v;

    ASSERT_NE (viewport, nullptr);
    auto top = [&] { return viewport->getViewPositionY(); };
    auto press = [&] (int code, juce::ModifierKeys mods = {})
    {
        // As the window hands a key on: to the focused editor, then up through its parents.
        juce::KeyPress key (code, mods, 0);

        // The first component that uses the key ends the walk, and false means that none did. A
        // key the editor leaves alone can thus reach a parent, as Escape has to below.
        for (juce::Component* c = &editor; c != nullptr; c = c->getParentComponent())
            if (c->keyPressed (key))
                return true;

        return false;
    };

    auto first = top();
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    auto line = top();
    EXPECT_GT (line, first);
    EXPECT_TRUE (press (juce::KeyPress::pageDownKey));
    // With a view 300 high, a page must move the text by 280 to 299: nearly a full view, but with
    // some overlap so that no line is skipped.
    EXPECT_GE (top() - line, viewport->getViewHeight() - 20) << "a page is about the visible height";
    EXPECT_LT (top() - line, viewport->getViewHeight());
    EXPECT_TRUE (press (juce::KeyPress::endKey, juce::ModifierKeys::ctrlModifier));
    auto bottom = top();
    // The lowest possible position: the height of the content less the part that is visible.
    EXPECT_EQ (bottom, viewport->getViewedComponent()->getHeight() - viewport->getViewHeight());
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_LT (top(), bottom);
    EXPECT_TRUE (press (juce::KeyPress::pageUpKey));
    EXPECT_TRUE (press (juce::KeyPress::homeKey, juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (top(), 0);

    // Return and Escape are the default button and "Cancel".
    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    // The request to quit may arrive after the key press has returned, so the test waits for it.
    ASSERT_TRUE (runUntil ([this] { return quitRequests == 1; }));
}
