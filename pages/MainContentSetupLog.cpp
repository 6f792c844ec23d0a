#include "pages/MainContentComponent.h"

#include "pages/ProgressComponent.h"
#include "platform/Security.h"
#include "platform/SystemFolders.h"

void MainContentComponent::appendLog (const juce::String& text)
{
    setupLog.append (text);
}

void MainContentComponent::writeToLogFile (const juce::String& text)
{
    setupLog.writeToFile (text);
}

void MainContentComponent::showSetupLog()
{
    setupLogEditor.setText (getSystemReport ("\r\n") + "\n" + "CommandLine:" + commandLine + "\n" + setupLogText, true);
    setupLogEditor.moveCaretToEnd (false);
    setupLogWindow.setVisible (true);
}

juce::String MainContentComponent::getSystemReport (const juce::String& nl)
{
    using S = juce::SystemStats;
    auto yesNo = [] (bool value) { return juce::String (value ? "yes" : "no"); };
    auto path = [] (juce::File::SpecialLocationType type)
    { return SystemFolders::getSpecialLocation (type).getFullPathName(); };

    juce::String r;
    r << nl;
    r << "Time and date:" << juce::Time::getCurrentTime().toString (true, true) << nl;
    r << "System up-time:"
      << juce::RelativeTime::milliseconds ((juce::int64) juce::Time::getMillisecondCounterHiRes()).getDescription ("0")
      << nl;
    r << "Compilation date:" << juce::Time::getCompilationDate().toString (true, false) << nl << nl;

    r << "Operating system:" << S::getOperatingSystemName() << nl;
    r << describeRedirectionTrust (Security::getRedirectionTrust()) << nl;
    r << "Host name:" << S::getComputerName() << nl;
    r << "Device type:" << S::getDeviceDescription() << nl;
    r << "User logon name:" << S::getLogonName() << nl;
    r << "Full user name:" << S::getFullUserName() << nl;
    r << "User region:" << S::getUserRegion() << nl;
    r << "User language:" << S::getUserLanguage() << nl;
    r << "Display language:" << S::getDisplayLanguage() << nl << "\r\n";

    r << "Number of logical CPUs:" << S::getNumCpus() << nl;
    r << "Number of physical CPUs:" << S::getNumPhysicalCpus() << nl;
    r << "Memory size:" << S::getMemorySizeInMegabytes() << " MB" << nl;
    r << "CPU vendor:" << S::getCpuVendor() << nl;
    r << "CPU model:" << S::getCpuModel() << nl;
    r << "CPU speed:" << S::getCpuSpeedInMegahertz() << " MHz" << nl;
    r << "CPU has MMX:" << yesNo (S::hasMMX()) << nl;
    r << "CPU has SSE:" << yesNo (S::hasSSE()) << nl;
    r << "CPU has SSE2:" << yesNo (S::hasSSE2()) << nl;
    r << "CPU has SSE3:" << yesNo (S::hasSSE3()) << nl;
    r << "CPU has SSSE3:" << yesNo (S::hasSSSE3()) << nl;
    r << "CPU has SSE4.1:" << yesNo (S::hasSSE41()) << nl;
    r << "CPU has SSE4.2:" << yesNo (S::hasSSE42()) << nl;
    r << "CPU has 3DNOW:" << yesNo (S::has3DNow()) << nl;
    r << "CPU has AVX:" << yesNo (S::hasAVX()) << nl;
    r << "CPU has AVX2:" << yesNo (S::hasAVX2()) << nl;
    r << "CPU has Neon:" << yesNo (S::hasNeon()) << nl << "\r\n";

    r << "Current working directory:" << SystemFolders::getWorkingFolder().getFullPathName() << nl;
    r << "Current application file:" << path (juce::File::currentApplicationFile) << nl;
    r << "Current executable file:" << path (juce::File::currentExecutableFile) << nl;
    r << "Invoked executable file:" << path (juce::File::invokedExecutableFile) << nl << nl;

    r << "User home folder:" << path (juce::File::userHomeDirectory) << nl;
    r << "User desktop folder:" << path (juce::File::userDesktopDirectory) << nl;
    r << "User documents folder:" << path (juce::File::userDocumentsDirectory) << nl;
    r << "User application data folder:" << path (juce::File::userApplicationDataDirectory) << nl;
    r << "User music folder:" << path (juce::File::userMusicDirectory) << nl;
    r << "User movies folder:" << path (juce::File::userMoviesDirectory) << nl;
    r << "User pictures folder:" << path (juce::File::userPicturesDirectory) << nl;
    r << "Common application data folder:" << path (juce::File::commonApplicationDataDirectory) << nl;
    r << "Common documents folder:" << path (juce::File::commonDocumentsDirectory) << nl;
    r << "Local temp folder:" << path (juce::File::tempDirectory) << nl << nl;
    return r;
}

juce::String MainContentComponent::describeRedirectionTrust (const Security::RedirectionTrust& trust)
{
    using State = Security::RedirectionTrust::State;
    const juce::String label ("Junctions made without administrator rights:");
    const auto error = juce::String (trust.error);

    // "refused" only where the system itself reported the policy on.
    switch (trust.state)
    {
        case State::on:
            return label + "refused (the redirection trust policy is on)";
        case State::notAvailable:
            return label + "not refused (the redirection trust policy is not available on this system)";
        case State::refused:
            return label + "not refused (the system refused the redirection trust policy, error " + error + ")";
        case State::unconfirmed:
            if (trust.error == 0)
                return label + "not refused (the system took the redirection trust policy but reports it off)";

            return label + "not refused (the system took the redirection trust policy but could not report it, error " +
                   error + ")";
        case State::notAsked:
            break;
    }

    return label + "not refused (this program did not ask for the redirection trust policy)";
}
