#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** The exit codes of the installer and its uninstaller, one table for the program and README. */
namespace ExitCodes
{
    constexpr int success = 0;
    constexpr int notEnoughSpace = 112;
    constexpr int cancelled = 1602;
    constexpr int failed = 1603;
    constexpr int anotherRunInProgress = 1618;
    constexpr int newerVersionInstalled = 1638;
    constexpr int invalidSwitch = 1639;
    constexpr int missingProductName = 2000;
    constexpr int missingProductNameAdd = 2001;
    constexpr int missingVersion = 2002;
    constexpr int missingLicense = 2003;
    constexpr int missingLogo = 2004;
    constexpr int missingItem = 3000;
    constexpr int libraryFileMissing = 3001;
}

/** The switches of an unattended run, read from the command line. Names are matched ignoring
    case; a value may be quoted ("/LOG="C:\My Logs\setup.log""). Anything else on the line is
    refused: a switch a package manager mistyped must not run an installation it did not ask for. */
struct CommandLineOptions
{
    enum class Display
    {
        normal,    // the installer's window, as without switches
        silent,    // the progress box only
        verySilent // no window at all
    };

    Display display = Display::normal;
    bool suppressMessageBoxes = false;
    bool showHelp = false;
    bool uninstall = false;
    bool allowDowngrade = false;

    /** /DESKTOPICON: a standalone program gets a shortcut on the desktop too. */
    bool desktopIcon = false;
    juce::File logFile;

    /** The components named by /COMPONENTS=, lower case; only meaningful when hasComponents. */
    juce::StringArray components;
    bool hasComponents = false;

    /** The folders given by /DIR_<component>=, by lower-case component name. */
    std::map<juce::String, juce::File> folders;

    /** Why the command line was refused; empty when it was accepted. */
    juce::String error;

    bool isUnattended() const noexcept { return display != Display::normal; }

    /** Whether a question is answered without a box: only in an unattended run, as users of
        other installers know the switch. */
    bool answersQuestions() const noexcept { return suppressMessageBoxes && isUnattended(); }

    bool isComponentSelected (const juce::String& component) const;

    /** The uninstaller takes only the switches of display, boxes and log. */
    static CommandLineOptions parse (const juce::String& commandLine, bool forUninstaller = false);

    /** The command line cut into its arguments: blanks separate them except inside double
        quotes, which are taken away. */
    static juce::StringArray splitArguments (const juce::String& commandLine);

    /** The component names of /COMPONENTS= and /DIR_<component>=, with their pages' settings
        suffixes (as the pages name themselves), from the table of formats in the order /? lists them. */
    static const std::vector<std::pair<juce::String, juce::String>>& getComponents();
    static juce::String getComponentOfPage (const juce::String& settingsSuffix);

    /** The text /? shows. */
    static juce::String getUsage (bool forUninstaller = false);
};
