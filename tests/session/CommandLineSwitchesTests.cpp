/*
 * Tables of command lines are fed to CommandLineOptions::parse(), and what comes back is compared
 * with the state written beside them: display mode, flags, log file, components, folders and the
 * start of a refusal. A second argument of true asks for the uninstaller's smaller set of
 * switches, in parse() as in getUsage(). The help text is checked for the same switches, so that
 * help and parser cannot drift apart. Two short tables pin what the switch table builds on: how a
 * line is split into arguments and which component a page stands for.
 */
#include "session/CommandLineOptions.h"

#include <gtest/gtest.h>

#include <map>

TEST (CommandLineSwitches, ReadsEverySwitchAndRefusesWhatItDoesNotKnow)
{
    using D = CommandLineOptions::Display;
    // A relative /LOG path is resolved against the working directory. Asking for it here keeps
    // that row true wherever the tests are started.
    auto cwd = juce::File::getCurrentWorkingDirectory();

    // One command line and the complete state expected after it. Refused lines are compared in
    // full too: "/SILENT /NORESTART" is refused, yet its display must still be silent.
    struct Case
    {
        const char* line;
        const char* error; // the start of the refusal, or "" when accepted
        D display;
        bool suppress, help, uninstall;
        // A default File means no log was named, which is also what a refused /LOG leaves behind.
        juce::File log;
        // An empty text differs from "*": a list was given but no valid name came out of it, as
        // with "/COMPONENTS=clap".
        const char* components; // "*" for every page the payload carries
        // Keyed by the component's lower-case name, however the switch was typed. A known
        // component whose folder is refused for its drive keeps its key with an empty File, while
        // "/DIR_AAX=" leaves no key at all.
        std::map<juce::String, juce::File> folders;
    };

    // Switch names match in any case, and "/VERYSILENT /SILENT" stays verySilent, so a later,
    // weaker switch does not lower the display. Component names are trimmed and lower-cased:
    // "vst3_64, AAX,library" becomes "vst3_64,aax,library". The rows with D: and E: expect a
    // refusal, so they hold only on a system without drive letters.
    const Case cases[] = {
        { "", "", D::normal, false, false, false, {}, "*", {} },
        { "  ", "", D::normal, false, false, false, {}, "*", {} },
        { "/SILENT", "", D::silent, false, false, false, {}, "*", {} },
        { "/verysilent /SuppressMsgBoxes", "", D::verySilent, true, false, false, {}, "*", {} },
        { "/VERYSILENT /SILENT", "", D::verySilent, false, false, false, {}, "*", {} },
        { "/SUPPRESSMSGBOXES", "", D::normal, true, false, false, {}, "*", {} },
        { "/?", "", D::normal, false, true, false, {}, "*", {} },
        { "/UNINSTALL /VERYSILENT", "", D::verySilent, false, false, true, {}, "*", {} },
        { "/LOG=\"/var/my logs/setup.log\"", "", D::normal, false, false, false, juce::File ("/var/my logs/setup.log"), "*", {} },
        { "\"/LOG=/var/my logs/setup.log\" /SILENT", "", D::silent, false, false, false,
          juce::File ("/var/my logs/setup.log"), "*", {} },
        { "/LOG=setup.log", "", D::normal, false, false, false, cwd.getChildFile ("setup.log"), "*", {} },
        { "/COMPONENTS=\"vst3_64, AAX,library\"", "", D::normal, false, false, false, {}, "vst3_64,aax,library", {} },
        { "/COMPONENTS=vst2_32", "", D::normal, false, false, false, {}, "vst2_32", {} },
        { "/COMPONENTS=Standalone_64,vst3_64 /DIR_STANDALONE_64=/opt/Apps", "", D::normal, false, false, false, {},
          "standalone_64,vst3_64", { { "standalone_64", juce::File ("/opt/Apps") } } },
        { "/COMPONENTS=CLAP_64 /DIR_CLAP_64=/opt/CLAP", "", D::normal, false, false, false, {}, "clap_64",
          { { "clap_64", juce::File ("/opt/CLAP") } } },
        { "/COMPONENTS=clap", "Unknown component \"clap\"", D::normal, false, false, false, {}, "", {} },
        { "/DIR_VST3_64=\"/opt/My Plug-Ins\" /dir_library=/srv/lib", "", D::normal, false, false, false, {}, "*",
          { { "vst3_64", juce::File ("/opt/My Plug-Ins") }, { "library", juce::File ("/srv/lib") } } },
        // Refused, each on its own and also after good switches.
        { "/S", "Unknown switch: /S", D::normal, false, false, false, {}, "*", {} },
        { "/SILENT /NORESTART", "Unknown switch: /NORESTART", D::silent, false, false, false, {}, "*", {} },
        { "SILENT", "Unknown switch: SILENT", D::normal, false, false, false, {}, "*", {} },
        { "/DIR=\"/opt\"", "Unknown switch: /DIR=/opt", D::normal, false, false, false, {}, "*", {} },
        { "/DIR_VST4=/opt", "Unknown switch: /DIR_VST4=/opt", D::normal, false, false, false, {}, "*", {} },
        { "/DIR_AAX=", "This switch needs a folder", D::normal, false, false, false, {}, "*", {} },
        { "/LOG", "This switch needs a file", D::normal, false, false, false, {}, "*", {} },
        { "/LOG=", "This switch needs a file", D::normal, false, false, false, {}, "*", {} },
        { "/SILENT=yes", "This switch takes no value", D::normal, false, false, false, {}, "*", {} },
        { "/COMPONENTS=", "This switch needs at least one component", D::normal, false, false, false, {}, "", {} },
        { "/COMPONENTS=vst3_64,vst9", "Unknown component \"vst9\"", D::normal, false, false, false, {}, "vst3_64", {} },
        { "\"/DIR_VST3_64=D:\\Plug-Ins\\VST3\"", "There is no drive D: on this system: /DIR_VST3_64=D:\\Plug-Ins",
          D::normal, false, false, false, {}, "*", { { "vst3_64", {} } } },
        { "/LOG=e:\\setup.log", "There is no drive E: on this system: /LOG=e:\\setup.log", D::normal, false, false,
          false, {}, "*", {} },
    };

    for (auto& c : cases)
    {
        auto options = CommandLineOptions::parse (c.line);
        // Puts the command line into the message of each failure below, which would otherwise name
        // only a field.
        SCOPED_TRACE (c.line);
        EXPECT_TRUE (options.error.startsWith (c.error)) << options.error;
        // Each text starts with "", so the check above passes for an accepted row whatever the
        // error says. This one fails when such a row is refused after all.
        EXPECT_EQ (options.error.isEmpty(), juce::String (c.error).isEmpty()) << options.error;
        EXPECT_EQ (options.display, c.display);
        EXPECT_EQ (options.suppressMessageBoxes, c.suppress);
        EXPECT_EQ (options.showHelp, c.help);
        EXPECT_EQ (options.uninstall, c.uninstall);
        EXPECT_EQ (options.logFile, c.log);
        EXPECT_EQ (options.hasComponents, juce::String (c.components) != "*");

        // Rows with "*" gave no list, so there is none to compare. The others are joined in the
        // order they were typed.
        if (options.hasComponents)
        {
            EXPECT_EQ (options.components.joinIntoString (","), c.components);
        }

        // Compares the whole map, so a folder stored under a component nobody named fails as well
        // as a missing one.
        EXPECT_EQ (options.folders, c.folders);
    }

    // /SUPPRESSMSGBOXES answers questions only where nobody watches, as users of other installers know it.
    EXPECT_FALSE (CommandLineOptions::parse ("/SUPPRESSMSGBOXES").answersQuestions());
    EXPECT_TRUE (CommandLineOptions::parse ("/SILENT /SUPPRESSMSGBOXES").answersQuestions());

    // Going back a version is asked for by name, never implied by another switch.
    EXPECT_TRUE (CommandLineOptions::parse ("/VerySilent /AllowDowngrade").allowDowngrade);
    EXPECT_FALSE (CommandLineOptions::parse ("/VERYSILENT /SUPPRESSMSGBOXES").allowDowngrade);
    EXPECT_TRUE (CommandLineOptions::parse ("/ALLOWDOWNGRADE=yes").error.startsWith ("This switch takes no value"));
    // The tab ends the switch's name in the help, so a longer name that merely begins the same way
    // would not match.
    EXPECT_TRUE (CommandLineOptions::getUsage().contains ("/ALLOWDOWNGRADE\t"));
    EXPECT_FALSE (CommandLineOptions::getUsage (true).contains ("/ALLOWDOWNGRADE"));

    // The uninstaller knows only the switches of display, boxes and log.
    EXPECT_TRUE (CommandLineOptions::parse ("/VERYSILENT /SUPPRESSMSGBOXES /LOG=x", true).error.isEmpty());

    // /DESKTOPICON asks for the standalone program's desktop shortcut; nothing else sets it.
    EXPECT_TRUE (CommandLineOptions::parse ("/VERYSILENT /desktopicon").desktopIcon);
    EXPECT_FALSE (CommandLineOptions::parse ("/VERYSILENT /COMPONENTS=standalone_64").desktopIcon);
    EXPECT_TRUE (CommandLineOptions::parse ("/DESKTOPICON=1").error.startsWith ("This switch takes no value"));

    // For the uninstaller these must be refused as unknown, not quietly skipped: a script that
    // passes them would otherwise believe they had worked.
    for (auto* line : { "/UNINSTALL", "/COMPONENTS=aax", "/DIR_AAX=/opt", "/DESKTOPICON", "/ALLOWDOWNGRADE" })
        EXPECT_TRUE (CommandLineOptions::parse (line, true).error.startsWith ("Unknown switch")) << line;
}

TEST (CommandLineSwitches, NameEachPagesComponentAsTheHelpListsThem)
{
    // Matching the whole entry up to its line break pins the order of the names and catches one
    // added or dropped without a change here.
    EXPECT_TRUE (CommandLineOptions::getUsage().contains (
        "/COMPONENTS=\"<components>\"\tonly these are installed, of vst2_64, vst3_64, clap_64, aax, standalone_64, "
        "vst2_32, vst3_32, clap_32, standalone_32, library\n"));
    EXPECT_TRUE (CommandLineOptions::getUsage().contains ("/DESKTOPICON\t"));
    EXPECT_FALSE (CommandLineOptions::getUsage (true).contains ("/DESKTOPICON"));
    EXPECT_FALSE (CommandLineOptions::getUsage (true).contains ("/COMPONENTS"));

    // The uninstaller's help names only what the uninstaller does and ends with.
    for (auto* installerOnly : { "licence", "1638", "2000", "3000", "3001", "112" })
        EXPECT_FALSE (CommandLineOptions::getUsage (true).contains (installerOnly)) << installerOnly;

    // The counterpart of the loop above: 3001 must be in the installer's help, so its absence from
    // the uninstaller's is a real difference.
    EXPECT_TRUE (CommandLineOptions::getUsage().contains ("3001 a data file missing or damaged"));

    // A page's suffix and the component it stands for. They are not always alike: "VST_64" is
    // vst2_64, and "AAX_64" loses its bits. A suffix without the bits, such as "VST3", belongs to
    // no component and gives an empty text.
    const std::pair<const char*, const char*> pages[] = {
        { "VST_64", "vst2_64" },  { "VST3_64", "vst3_64" },        { "AAX_64", "aax" }, { "VST_32", "vst2_32" },
        { "VST3_32", "vst3_32" }, { "ContentLibrary", "library" }, { "VST3", "" },      { "AAX", "" },
        { "CLAP_64", "clap_64" }, { "CLAP_32", "clap_32" },        { "CLAP", "" },
        { "Standalone_64", "standalone_64" }, { "Standalone_32", "standalone_32" },
    };

    for (auto& [suffix, component] : pages)
        EXPECT_EQ (CommandLineOptions::getComponentOfPage (suffix), component) << suffix;
}

TEST (CommandLineSwitches, SplitsArgumentsAtBlanksOutsideQuotes)
{
    // Quotes are dropped wherever they stand, and blanks between them do not split. In /LOG="C:\My
    // Logs\a.log" /B the blank after "My" is kept, the one after the closing quote ends the
    // argument, and the backslashes pass through unchanged. A bare pair of quotes is one empty
    // argument, whereas an empty line has none. A quote left open runs to the end of the line.
    const std::pair<const char*, juce::StringArray> cases[] = {
        { "", {} },
        { "/A", { "/A" } },
        { "  /A \t /B  ", { "/A", "/B" } },
        { "/LOG=\"C:\\My Logs\\a.log\" /B", { "/LOG=C:\\My Logs\\a.log", "/B" } },
        { "\"/LOG=/a b\"", { "/LOG=/a b" } },
        { "/X=\"\"", { "/X=" } },
        { "\"\"", { "" } },
        { "/A=\"open", { "/A=open" } },
    };

    for (auto& [line, expected] : cases)
        EXPECT_EQ (CommandLineOptions::splitArguments (line), expected) << line;
}
