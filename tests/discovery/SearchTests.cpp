/*
 * Runs file and folder searches over small trees written below root() and compares the returned
 * count and the collected files with what each pattern should select. Paths are compared through
 * namesOf, so neither the temporary root nor the listing order matters. The timed test adds a
 * second observer: a timer samples the modal search window while runSearch is still busy, and the
 * test reads the recorded values afterwards.
 */
#include "TestSystem.h"
#include "pages/SearchProgressWindow.h"

namespace
{
    /** Watches the search window from the message thread while a search runs. */
    struct SearchWindowWatcher final : private juce::Timer
    {
        // Ticks of 10 ms are short against the searches timed below (about 0.3 s and 1.9 s), so
        // the window is sampled many times while it is up.
        SearchWindowWatcher() { startTimer (10); }
        ~SearchWindowWatcher() override { stopTimer(); }

        void timerCallback() override
        {
            auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

            // With another modal component, or none, the values recorded so far stay as they are.
            if (alert == nullptr || ! alert->getName().startsWith ("Search for previously installed"))
                return;

            title = alert->getName();
            // The maximum is kept, not the latest value: 0 at the end means the window was
            // transparent at every sample.
            maxAlpha = juce::jmax (maxAlpha, alert->getAlpha());

            if (alert->getAlpha() > 0.0f)
                lastStatus = alert->getDescription().fromFirstOccurrenceOf (". ", false, false);

            // The click waits for a count of 3, so that a cancelled search has something to keep.
            // triggerClick works asynchronously: the window is not closed from inside this loop
            // over its children.
            if (cancelOnceVisible && alert->getAlpha() > 0.0f && lastStatus.getIntValue() >= 3)
                for (auto* child : alert->getChildren())
                    if (auto* button = dynamic_cast<juce::TextButton*> (child))
                        button->triggerClick();
        }

        juce::String title, lastStatus;
        float maxAlpha = 0.0f;
        bool cancelOnceVisible = false;
    };

    // The sort is case-sensitive, so expected lists put capitals first: "Presets/Warm.ORV3" comes
    // before "notes.txt.orv3".
    juce::StringArray namesOf (const juce::Array<juce::File>& files, const juce::File& base)
    {
        juce::StringArray names;

        for (auto& f : files)
            names.add (f.getRelativePathFrom (base));

        names.sort (false);
        return names;
    }
}

class Search : public TestSystem
{
};

TEST_F (Search, MatchesNamesIgnoringCaseAgainstEachPatternOnce)
{
    auto base = root().getChildFile ("tree");
    write (base.getChildFile ("Presets/Warm.ORV3"));
    write (base.getChildFile ("Presets/Old.orv3_relocated"));
    write (base.getChildFile ("notes.txt.orv3"));
    write (base.getChildFile ("Corvane.dll"));
    write (base.getChildFile ("Sub/CORVANE.DLL"));
    write (base.getChildFile ("a,b.dll"));
    write (base.getChildFile ("'Tis.dll"));
    write (base.getChildFile ("Tis.dll"));

    struct Case
    {
        const char* pattern;
        juce::StringArray expected;
    };

    // Both ';' and ',' separate patterns, blanks around a part are dropped and empty parts match
    // nothing. "notes.txt.orv3" is found through "*.orv3", not through "*.txt", which has to match
    // at the end of the name.
    const Case cases[] = {
        { "*.orv3;*.orv3_relocated;*.txt", { "Presets/Old.orv3_relocated", "Presets/Warm.ORV3", "notes.txt.orv3" } },
        { "Corvane.dll", { "Corvane.dll", "Sub/CORVANE.DLL" } },
        { " corvane.dll , ;", { "Corvane.dll", "Sub/CORVANE.DLL" } },
        { "a,b.dll", {} },                // split: neither "a" nor "b.dll" is a name here
        { "\"a,b.dll\"", { "a,b.dll" } }, // quotes keep the separator
        { "'Tis.dll", { "'Tis.dll" } },   // a quote at one end only is part of the name
        { "'Tis.dll'", { "Tis.dll" } },   // quoted at both ends: matched without the quotes
        { "c?rvane.*", { "Corvane.dll", "Sub/CORVANE.DLL" } },
    };

    for (auto& c : cases)
    {
        juce::Array<juce::File> found;
        EXPECT_EQ (runSearch (found, juce::File::findFiles, base, true, c.pattern), c.expected.size()) << c.pattern;
        EXPECT_EQ (namesOf (found, base), c.expected) << c.pattern;
    }
}

TEST_F (Search, FolderSearchesDescendIntoMatchesAndResultsAreAppended)
{
    auto base = root().getChildFile ("tree");
    write (base.getChildFile ("Corvane.vst3/Contents/x86_64-win/Corvane.vst3"));
    write (base.getChildFile ("Other/Corvane.vst3/file"));

    // The array starts with an unrelated entry: a search that cleared it, or counted it in its
    // result, would fail the checks below.
    juce::Array<juce::File> found { root() };
    EXPECT_EQ (runSearch (found, juce::File::findDirectories, base, true, "Corvane.vst3"), 2);
    EXPECT_EQ (found.size(), 3);
    EXPECT_EQ (found[0], root());

    // Folder matches nest: the walk goes on below a matching folder.
    write (base.getChildFile ("Corvane.vst3/Corvane.vst3/deeper"));
    // The two folders from before plus the one nested in the first make 3; the lower-case pattern
    // must find them as well.
    juce::Array<juce::File> nested;
    EXPECT_EQ (runSearch (nested, juce::File::findDirectories, base, true, "corvane.vst3"), 3);

    // An empty pattern visits everything and matches nothing.
    juce::Array<juce::File> none;
    EXPECT_EQ (runSearch (none, juce::File::findFiles, base, true, ""), 0);
    EXPECT_TRUE (none.isEmpty());
    EXPECT_EQ (runSearch (none, juce::File::findFiles, base.getChildFile ("missing"), true, "*"), 0);
}

TEST_F (Search, AShortSearchStaysInvisibleWhileALongOneShowsItsCountAndCanBeCancelled)
{
    auto base = root().getChildFile ("tree");

    // One file per folder: a slow listing then hands the walk one file at a time.
    for (int i = 0; i < 30; ++i)
    {
        auto number = juce::String (i).paddedLeft ('0', 2);
        write (base.getChildFile ("folder" + number + "/file" + number + ".txt"));
    }

    // slowly is made once from these two variables, and raising perFolderMs further down slows the
    // same listing for the second search.
    std::atomic<int> perFolderMs { 10 }, perEntryMs { 0 };
    auto slowly = slowListing (perFolderMs, perEntryMs); // 31 folders: about 0.3 s

    {
        SearchWindowWatcher watcher;
        juce::Array<juce::File> found;
        EXPECT_EQ (runSearch (found, juce::File::findFiles, base, true, "", true, nullptr, slowly), 0);
        // The title proves that a window was there to sample. Without it, an alpha of 0 would also
        // hold if none had opened.
        EXPECT_EQ (watcher.title, "Search for previously installed , please wait");
        EXPECT_EQ (watcher.maxAlpha, 0.0f);
    }

    perFolderMs = 60; // 31 folders: about 1.9 s

    {
        SearchWindowWatcher watcher;
        watcher.cancelOnceVisible = true;
        juce::Array<juce::File> found { base };
        auto numFound = runSearch (found, juce::File::findFiles, base, true, "*.txt", true, nullptr, slowly);

        EXPECT_EQ (watcher.maxAlpha, 1.0f);
        EXPECT_GE (watcher.lastStatus.getIntValue(), 3) << "the status shows the entries examined";
        // The bounds are loose because the folder at which the click takes effect depends on
        // timing.
        EXPECT_GT (numFound, 3);
        EXPECT_LT (numFound, 30) << "cancelled before the end, keeping what was found";
        EXPECT_EQ (found.size(), numFound + 1);
    }
}

TEST_F (Search, WalksNeverLoopAndTheNoFollowWalkStaysOutOfLinkedFolders)
{
    auto base = root().getChildFile ("tree");
    auto canary = root().getChildFile ("canary");
    write (base.getChildFile ("Library/own.txt"));
    write (canary.getChildFile ("precious.txt"));
    // One link leads back to its own ancestor and so forms a cycle, the other leads out of the
    // tree to a file that a contained walk must not report.
    ASSERT_TRUE (base.createSymbolicLink (base.getChildFile ("Library/loop"), false));
    ASSERT_TRUE (canary.createSymbolicLink (base.getChildFile ("Library/elsewhere"), false));

    juce::Array<juce::File> followed;
    runSearch (followed, juce::File::findFiles, base, true, "*.txt");
    EXPECT_TRUE (namesOf (followed, root()).contains ("tree/Library/elsewhere/precious.txt"));
    EXPECT_LT (followed.size(), 10) << "the cycle is not walked round";

    juce::Array<juce::File> contained;
    // The false switches off the following of links. With "*" as the pattern, a single result also
    // shows that the two links are not reported as files themselves.
    EXPECT_EQ (runSearch (contained, juce::File::findFiles, base, true, "*", false), 1);
    EXPECT_EQ (namesOf (contained, root()), juce::StringArray ("tree/Library/own.txt"));
}
