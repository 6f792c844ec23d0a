/*
 * Checks the wording a user confirms before an installation, and the window's title. Plans are
 * filled by hand with file lists and bytes per volume, so no real disk decides the outcome.
 * describeInstallPlan() returns the lists as its summary and hands back the space report and the
 * not-enough-space flag through its last two arguments. The small helpers for megabytes, joined
 * lines and titles are called directly.
 */
#include "session/InstallSession.h"
#include "session/Wording.h"

#include <gtest/gtest.h>

#include <tuple>

TEST (ConfirmationTexts, RoundsUpToWholeMegabytesAndShowsGigabytesFrom1000)
{
    // Required bytes and free bytes as the summary shows them.
    const std::tuple<juce::int64, juce::int64, const char*> rounding[] = {
        { 1, 1, "Required additional space on 'C:\\ ': 1 MB   Free space on disk: 1 MB\n" },
        { 1000000, 999000000, "Required additional space on 'C:\\ ': 1 MB   Free space on disk: 999 MB\n" },
        { 1000001, 999000001, "Required additional space on 'C:\\ ': 2 MB   Free space on disk: 1.00 GB\n" },
        { 0, 0, "Required additional space on 'C:\\ ': 0 MB   Free space on disk: 0 MB\n" },
        { -1999998, 0, "Required additional space on 'C:\\ ': 0 MB   Free space on disk: 0 MB\n" },
        { -1999999, 0, "Freed hard disk space on 'C:\\ ': -1 MB\n" },
        { 5000000, 5000000, "Required additional space on 'C:\\ ': 5 MB   Free space on disk: 5 MB\n" },
    };

    // The expected figures follow from adding 999,999 bytes, dividing by 1,000,000 and dropping
    // the remainder. 1,000,001 gives 2, -1,999,998 gives 0 and -1,999,999 gives -1, the first
    // value reported as freed space.
    for (auto [required, available, line] : rounding)
    {
        InstallPlan plan;
        // The key is printed between the quotes as it stands, including its trailing blank.
        plan.volumeSpace["C:\\ "] = { required, available };
        // Starts as true, so the check below passes only if the call itself clears it.
        bool notEnoughSpace = true;
        juce::String spaceReport;
        InstallSession::describeInstallPlan (plan, notEnoughSpace, spaceReport);
        EXPECT_EQ (spaceReport, line) << required;
        EXPECT_FALSE (notEnoughSpace) << "an exact fit passes: " << required;
    }

    EXPECT_EQ (describeMegabytes (0), "0 MB");
    EXPECT_EQ (describeMegabytes (999), "999 MB");
    // Gigabytes start at 1000 with two decimals. Negative amounts stay in megabytes however large
    // they are, as -12000 shows.
    EXPECT_EQ (describeMegabytes (1000), "1.00 GB");
    EXPECT_EQ (describeMegabytes (1234), "1.23 GB");
    EXPECT_EQ (describeMegabytes (120000), "120.00 GB");
    EXPECT_EQ (describeMegabytes (-12000), "-12000 MB");
    EXPECT_EQ (joinLines (juce::Array<juce::File>()), "");
}

TEST (ConfirmationTexts, LaysOutTheListsAndOneLinePerVolume)
{
    InstallPlan plan;
    plan.directoriesToCreate.add (juce::File ("/D/Audio/VST3"));
    plan.filesToCreate.add (juce::File ("/D/Audio/VST3/Corvane.vst3"));
    plan.filesToReplace.add (juce::File ("/D/Audio/VST/Corvane.dll"));
    plan.volumeSpace["D:\\ Data"] = { 5200000, 120000000000 };
    // Added after D: but expected first in the report, which goes by the volume's name and not by
    // the order of entry.
    plan.volumeSpace["C:\\ "] = { -1999999, 0 };
    // Needs one byte more than is free. Rounded, that reads as 4 MB against 3 MB, and the line
    // gets the warning.
    plan.volumeSpace["E:\\ "] = { 3000001, 3000000 };
    plan.volumeSpace["F:\\ "] = { 2000000, 2000000 };

    bool notEnoughSpace = false;
    juce::String spaceReport;
    auto summary = InstallSession::describeInstallPlan (plan, notEnoughSpace, spaceReport);

    EXPECT_EQ (summary, "The following directories will be created:\n/D/Audio/VST3\n\n"
                        "The following files will be created:\n/D/Audio/VST3/Corvane.vst3\n\n"
                        "The following files will be replaced:\n/D/Audio/VST/Corvane.dll\n\n");
    EXPECT_EQ (spaceReport, "Freed hard disk space on 'C:\\ ': -1 MB\n"
                            "Required additional space on 'D:\\ Data': 6 MB   Free space on disk: 120.00 GB\n"
                            "Warning!:Required additional space on 'E:\\ ': 4 MB   Free space on disk: 3 MB\n"
                            "Required additional space on 'F:\\ ': 2 MB   Free space on disk: 2 MB\n");
    // E: alone is short, and F:, which comes after it, fits exactly. A later volume that fits must
    // not clear the flag again.
    EXPECT_TRUE (notEnoughSpace);

    // The flag is still true from the plan above, so this also shows that each call starts it
    // afresh.
    InstallPlan empty;
    EXPECT_EQ (InstallSession::describeInstallPlan (empty, notEnoughSpace, spaceReport), "");
    EXPECT_FALSE (notEnoughSpace);
    // 10,485,760 bytes (10 * 1024 * 1024) are held back from the free space: exactly that much
    // leaves 0, and one byte more leaves 1.
    EXPECT_EQ (InstallPlan::usableBytes (10485760), 0);
    EXPECT_EQ (InstallPlan::usableBytes (10485761), 1);
}

TEST (ConfirmationTexts, TitleSaysTheEditionOnceWhereTheFullNameHoldsIt)
{
    // (full name, edition, version, purpose, title)
    const std::tuple<const char*, const char*, const char*, const char*, const char*> titles[] = {
        { "Lumen Pro Reverb", "Pro", "3.2.1", "Setup", "Lumen Pro Reverb 3.2.1 Setup" },
        { "Lumen Pro Reverb", "Pro", "3.2.1", "Uninstall", "Lumen Pro Reverb 3.2.1 Uninstall" },
        { "Corvane", "Studio", "1.6.047", "Setup", "Corvane Studio 1.6.047 Setup" },
        { "Lumen Reverb PRO", "Pro", "3.2.1", "Setup", "Lumen Reverb PRO 3.2.1 Setup" },
        { "Lumen Studio Edition", "Studio Edition", "1.0", "Setup", "Lumen Studio Edition 1.0 Setup" },
        // Only whole words count: "Prof" does not hold "Pro", nor "Studio One" the edition "One Studio".
        { "Prof Reverb", "Pro", "3.2.1", "Setup", "Prof Reverb Pro 3.2.1 Setup" },
        { "Lumen Studio One", "One Studio", "2", "Setup", "Lumen Studio One One Studio 2 Setup" },
        { "Lumen", "", "3.2.1", "Setup", "Lumen 3.2.1 Setup" },
        { "", "", "", "Setup", "Marquill Setup" },
    };

    // The edition is added only if the name lacks it, compared without regard to case. Empty parts
    // leave no double blank, and with no name at all a fixed one takes its place.
    for (auto [fullName, edition, version, purpose, title] : titles)
        EXPECT_EQ (makeWindowTitle (fullName, edition, version, purpose), title) << fullName << " / " << edition;
}
