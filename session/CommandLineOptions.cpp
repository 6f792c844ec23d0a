/*
 * Turns the command line of the installer or its uninstaller into a CommandLineOptions value, and
 * writes the text for /?. parse cuts the line with splitArguments and matches each piece against
 * the switches; the component names it accepts come from getComponents, the table getUsage also
 * prints. A refusal does not end the parse: the first reason stays in error while the rest is
 * still read, so a caller must look at error before acting on the other fields.
 */
#include "session/CommandLineOptions.h"

#include "discovery/PluginFormats.h"
#include "platform/SystemFolders.h"

const std::vector<std::pair<juce::String, juce::String>>& CommandLineOptions::getComponents()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static const auto components = []
    {
        // /? names the 64-bit components first, which most systems install, and what is no
        // binary last; the table's order holds within each.
        std::vector<std::pair<juce::String, juce::String>> names;

        // One pass per bitness keeps the table's order within each group; a format with another
        // bits value would not be listed.
        for (auto bits : { 64, 32, 0 })
            for (auto& format : getPluginFormats())
                if (format.bits == bits)
                    names.emplace_back (format.component, format.settingsSuffix);

        return names;
    }();

    return components;
}

juce::String CommandLineOptions::getComponentOfPage (const juce::String& settingsSuffix)
{
    // The first match wins: where two components share a suffix, the one listed earlier is
    // returned. No match gives an empty string.
    for (auto& [component, suffix] : getComponents())
        if (suffix == settingsSuffix)
            return component;

    return {};
}

bool CommandLineOptions::isComponentSelected (const juce::String& component) const
{
    // Without /COMPONENTS every component counts as selected. The comparison minds case, so the
    // name must come in lower case, as parse stores it.
    return ! hasComponents || components.contains (component);
}

juce::StringArray CommandLineOptions::splitArguments (const juce::String& commandLine)
{
    juce::StringArray arguments;
    juce::String current;
    bool inQuotes = false;
    // Tells an empty quoted argument ("") from no argument at all, which the text in current
    // cannot.
    bool started = false;

    for (auto c : commandLine)
    {
        // A quote may open in the middle of an argument: /LOG="C:\My Logs\a.log" becomes the
        // single argument /LOG=C:\My Logs\a.log. An unclosed quote runs to the end of the line.
        if (c == '"')
        {
            inQuotes = ! inQuotes;
            started = true;
        }
        else if (! inQuotes && juce::CharacterFunctions::isWhitespace (c))
        {
            // In a run of blanks only the first ends an argument; the others find nothing started.
            if (started)
                arguments.add (current);

            current.clear();
            started = false;
        }
        else
        {
            current += juce::String::charToString (c);
            started = true;
        }
    }

    // The last argument has no blank after it to end it.
    if (started)
        arguments.add (current);

    return arguments;
}

CommandLineOptions CommandLineOptions::parse (const juce::String& commandLine, bool forUninstaller)
{
    CommandLineOptions options;
    // Compares exactly, so callers pass the name in lower case.
    auto knownComponent = [] (const juce::String& name)
    {
        for (auto& component : getComponents())
            if (component.first == name)
                return true;

        return false;
    };

    // A path is read as the system reads one given on its command line: a relative one starts in
    // the working folder, as in any program, and on the emulation C:\ is the emulated system's.
    auto pathOf = [] (const juce::String& value, auto& refuse)
    {
        juce::String why;
        auto file = SystemFolders::getFileFromCommandLine (value, why);

        // The file is returned even when refused; error is what tells the two apart.
        if (why.isNotEmpty())
            refuse (why);

        return file;
    };

    for (auto& argument : splitArguments (commandLine))
    {
        // True for "/SILENT=" as well, so even an empty value is refused there.
        auto hasValue = argument.containsChar ('=');
        // Only the first "=" splits, so a path may contain others.
        auto name = argument.upToFirstOccurrenceOf ("=", false, false).toUpperCase();
        auto value = argument.fromFirstOccurrenceOf ("=", false, false).trim();
        auto refuse = [&] (const juce::String& why)
        {
            if (options.error.isEmpty())
                options.error = why + ": " + argument;
        };

        // For the uninstaller, the installer's own switches fail these conditions and end as
        // unknown ones.
        if (name == "/SILENT" || name == "/VERYSILENT" || name == "/SUPPRESSMSGBOXES" || name == "/?"
            || ((name == "/UNINSTALL" || name == "/DESKTOPICON" || name == "/ALLOWDOWNGRADE") && ! forUninstaller))
        {
            // /VERYSILENT wins over /SILENT in whichever order they come.
            if (hasValue)
                refuse ("This switch takes no value");
            else if (name == "/SILENT")
                options.display = options.display == Display::verySilent ? Display::verySilent : Display::silent;
            else if (name == "/VERYSILENT")
                options.display = Display::verySilent;
            else if (name == "/SUPPRESSMSGBOXES")
                options.suppressMessageBoxes = true;
            else if (name == "/?")
                options.showHelp = true;
            else if (name == "/ALLOWDOWNGRADE")
                options.allowDowngrade = true;
            else if (name == "/DESKTOPICON")
                options.desktopIcon = true;
            else
                options.uninstall = true;
        }
        else if (name == "/LOG")
        {
            // Both "/LOG" and "/LOG=" end up here.
            if (value.isEmpty())
                refuse ("This switch needs a file");
            else
                options.logFile = pathOf (value, refuse);
        }
        else if (name == "/COMPONENTS" && ! forUninstaller)
        {
            juce::StringArray names;
            // Trimming comes before the removal of empty names, so that "a, ,b" leaves two names,
            // not three.
            names.addTokens (value, ",", {});
            names.trim();
            names.removeEmptyStrings();
            // A repeated /COMPONENTS replaces the earlier list instead of adding to it.
            options.components.clear();
            options.hasComponents = true;

            if (names.isEmpty())
                refuse ("This switch needs at least one component");

            for (auto& component : names)
            {
                if (knownComponent (component.toLowerCase()))
                    options.components.addIfNotAlreadyThere (component.toLowerCase());
                else
                    refuse ("Unknown component \"" + component + "\"");
            }
        }
        else if (name.startsWith ("/DIR_") && ! forUninstaller && knownComponent (name.substring (5).toLowerCase()))
        {
            // The name starts after the five characters of "/DIR_"; it was upper-cased with the
            // switch, hence the lower case for the key.
            if (value.isEmpty())
                refuse ("This switch needs a folder");
            else
                options.folders[name.substring (5).toLowerCase()] = pathOf (value, refuse);
        }
        else
        {
            refuse ("Unknown switch");
        }
    }

    return options;
}

juce::String CommandLineOptions::getUsage (bool forUninstaller)
{
    juce::String usage;
    // Each row is a switch, a tab and its meaning; a blank line ends the rows.
    usage << "/SILENT\tonly the progress box is shown\n"
          << "/VERYSILENT\tnothing is shown\n"
          << "/SUPPRESSMSGBOXES\twith /SILENT or /VERYSILENT: no question box; each is answered Cancel, or No where it has no Cancel\n"
          << "/LOG=\"file\"\tthe setup log is written to the file\n";

    if (! forUninstaller)
    {
        juce::StringArray names;

        for (auto& component : getComponents())
            names.add (component.first);

        // The names go into the meaning, which wraps: as a switch of their own they would run off the box.
        usage << "/COMPONENTS=\"<components>\"\tonly these are installed, of " << names.joinIntoString (", ") << "\n"
              << "/DIR_<component>=\"folder\"\tthe component's folder\n"
              << "/DESKTOPICON\ta standalone program gets a desktop shortcut too\n"
              << "/UNINSTALL\tremoves what the pages find\n"
              << "/ALLOWDOWNGRADE\tan older version replaces a newer one without asking\n";
    }

    usage << "/?\tthis help\n\n";

    if (forUninstaller)
    {
        usage << "Exit codes: 0 success, 1602 cancelled, 1603 failed, 1618 another run at work on the product, "
              << "1639 invalid switch.";
        return usage;
    }

    // The codes are written out here, so a change to ExitCodes has to be made in both texts too.
    usage << "An unattended run accepts the licence agreement on the maker's behalf.\n\n"
          << "Exit codes: 0 success, 1602 cancelled, 1603 failed, 112 not enough space, "
          << "1618 another run at work on the product, 1638 a newer version installed, 1639 invalid switch, "
          << "2000-2004 product values missing, 3000 item missing, 3001 a data file missing or damaged.";
    return usage;
}
