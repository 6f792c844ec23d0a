/*
 * Exercises the progress box in two ways: by setting its fraction directly, to check text,
 * visibility and painting, and by letting it follow a RunMeter that the test feeds with bytes. In
 * the second case the box picks up changes on its own, so the test waits with runUntil() for each
 * expected state. The wording of the time left is checked separately, without a box.
 */
#include "TestSystem.h"
#include "pages/PluginLocationInstaller.h"
#include "pages/ProgressComponent.h"

using Progress = MainContentComponent::ProgressComponent;

TEST (ProgressBox, ShowsBelowOneHidesAtOneAndNeverReaches100Percent)
{
    Progress box;
    box.setSize (MainContentComponent::progressWidth, MainContentComponent::progressHeight);

    box.setProgress (0.0f);
    EXPECT_TRUE (box.isVisible());
    EXPECT_EQ (box.getText(), "0%\n\n");

    box.setProgress (0.999f);
    EXPECT_TRUE (box.isVisible());
    EXPECT_EQ (box.getText().upToFirstOccurrenceOf ("\n", false, false), "99%");

    box.setProgress (1.0f);
    EXPECT_FALSE (box.isVisible());

    juce::StringArray shown;

    // The percentage is cut off, not rounded: 1/6 is 16.67 and shows as 16%, 4/6 shows as 66%.
    for (int i = 0; i < 6; ++i)
    {
        box.setProgress ((float) i / (float) 6);
        shown.add (box.getText().upToFirstOccurrenceOf ("\n", false, false));
    }

    EXPECT_EQ (shown.joinIntoString (" "), "0% 16% 33% 50% 66% 83%");
}

TEST (ProgressBox, PaintsTheDoneShareGreyAndTheRestWhite)
{
    Progress box;
    box.setSize (MainContentComponent::progressWidth, MainContentComponent::progressHeight);

    // greyUpTo is the x where grey gives way to white. For one half it is 200, with the samples at
    // 199 and 201 on either side of the edge; a negative fraction must paint no grey at all.
    for (auto [fraction, greyUpTo] : { std::pair<float, int> { 0.0f, 0 }, { 0.5f, 200 }, { -0.5f, 0 } })
    {
        box.progress = fraction;
        auto image = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);

        EXPECT_EQ (image.getPixelAt (0, 50).getARGB(), 0xff000000u) << "the outline";

        for (int x : { 5, 150, 199, 201, 250, 390 })
            EXPECT_EQ (image.getPixelAt (x, 3), x < greyUpTo ? juce::Colours::lightgrey : juce::Colours::white)
                << fraction << " at " << x;
    }
}

TEST (ProgressBox, FollowsTheRunsBytesAndFileAndGoesWhenTheStageEnds)
{
    Progress box;
    box.setSize (MainContentComponent::progressWidth, MainContentComponent::progressHeight);
    RunMeter meter;
    meter.begin (1000, 2);
    meter.addBytes (250);
    meter.setCurrentFile ("C:\\Library\\Piano.wav");

    // follow() has to show the meter's present state at once, since the checks after it do not
    // wait.
    box.follow (&meter);
    EXPECT_TRUE (box.isVisible());
    EXPECT_EQ (box.getPercentage(), 25);
    EXPECT_EQ (box.statusText, "C:\\Library\\Piano.wav");
    EXPECT_EQ (box.timeLeft, "") << "nothing is said of the time before the pace is known";

    // The box reads the meter as the run writes it, without the run waiting for the screen.
    meter.addBytes (500);
    ASSERT_TRUE (TestSystem::runUntil ([&] { return box.getPercentage() == 75; }, 2000));

    // Never full while work goes on.
    meter.addBytes (250);
    // All 1000 bytes are now counted, yet the box stays at 99% until end() hides it.
    ASSERT_TRUE (TestSystem::runUntil ([&] { return box.getPercentage() == 99; }, 2000));

    meter.end();
    ASSERT_TRUE (TestSystem::runUntil ([&] { return ! box.isVisible(); }, 2000));

    box.follow (nullptr);
    EXPECT_FALSE (box.isVisible());
}

TEST (ProgressBox, SaysTheTimeLeftInRoundFigures)
{
    // Below a minute, seconds go up to a multiple of five, so 12 becomes 15. 59.4 would reach 60
    // and is given as 1 minute. Longer times are told in whole minutes: 75 gives 1 and 610 gives
    // 10.
    for (auto [seconds, words] : { std::pair<double, const char*> { 0.4, "About 5 seconds left" },
                                   { 12.0, "About 15 seconds left" },
                                   { 52.0, "About 55 seconds left" },
                                   { 59.4, "About 1 minute left" },
                                   { 75.0, "About 1 minute left" },
                                   { 610.0, "About 10 minutes left" } })
        EXPECT_EQ (Progress::describeTimeLeft (seconds), words) << seconds;
}
