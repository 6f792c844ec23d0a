/*
 * Adds to the install fixture what tests of the installed-apps registry entry need: reading the
 * entry back, the paths beside it, and ways to run an installer through the screen, unattended or
 * as a separate process. The runs share the inherited dialogs, payload and exit code, so each
 * helper resets the ones it reports on before it starts.
 */
#pragma once

#include "EmulatedSystem.h"
#include "InstallFixture.h"
#include "session/CommandLineOptions.h"
#include "install/InstalledApps.h"
#include "platform/Registry.h"

#include <map>

class InstalledAppsEntry : public Install
{
public:
    static juce::String keyPath() { return InstalledApps::getKeyPath ("Orvessa", "Corvane"); }

    /* Flattens the key to name and text for easy comparison: the number 1 becomes "dword:1". A
       missing key gives an empty map, just like a key without values. */
    std::map<juce::String, juce::String> entry()
    {
        std::vector<Registry::Value> values;
        std::map<juce::String, juce::String> result;

        if (EmulatedSystem::readMachineKey (keyPath(), values))
            for (auto& v : values)
                result[v.name] = v.isNumber ? "dword:" + juce::String (v.number) : v.text;

        return result;
    }

    juce::File productFolder() const { return commonAppData().getChildFile ("Orvessa/Corvane"); }
    juce::File uninstaller() const { return productFolder().getChildFile ("Uninstall"); }
    juce::File recordFile() const { return productFolder().getChildFile ("Uninstall.xml"); }
    juce::File dll() const { return programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll"); }

    MainContentComponent& startWith (PayloadBuilder payload, const juce::String& commandLine)
    {
        /* The former installer is let go before the payload builder it was created with is
           replaced. */
        mainComponent = nullptr;
        stored = std::make_unique<PayloadBuilder> (std::move (payload));
        return createInstaller (*stored, commandLine);
    }

    void installInteractively (PayloadBuilder payload)
    {
        /* A fresh responder, so the titles compared below are those of this run alone. */
        dialogs = std::make_unique<DialogResponder>();
        start (std::move (payload));
        dialogs->thenPress ("Install Now!");
        clickInstall();
        ASSERT_EQ (dialogs->getTitles().joinIntoString ("|"),
                   "Please confirm the installation settings:|Installation has finished!")
            << (dialogs->getBoxes().size() > 1 ? dialogs->getBoxes()[1].message : juce::String());
    }

    /** Runs the installer's unattended run to its end; the exit code it set. */
    std::optional<int> runUnattended (PayloadBuilder payload, const juce::String& commandLine)
    {
        exitCode.reset();
        auto& installer = startWith (std::move (payload), commandLine);

        /* Creating the installer may already have set an exit code; then there is no run to start
           or wait for. */
        if (exitCode.has_value())
            return exitCode;

        installer.runUnattended();
        EXPECT_TRUE (waitForRun (installer));
        return exitCode;
    }

    /** Runs a command line as the installed-apps list would; its exit code. */
    static int runCommand (const juce::String& commandLine)
    {
        /* Gives -1 when the process does not start and -2 when it is killed after two minutes. The
           stream flags of 0 leave its output uncaptured, so no unread pipe can block it. */
        juce::ChildProcess process;

        if (! process.start (CommandLineOptions::splitArguments (commandLine), 0))
            return -1;

        if (! process.waitForProcessToFinish (120000))
        {
            process.kill();
            return -2;
        }

        return (int) process.getExitCode();
    }
};
