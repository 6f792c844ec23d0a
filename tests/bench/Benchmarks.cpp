// Benchmarks of the installer's costly walks, each beside the system tool that does the same
// work, run on the same data in the same run. Usage (under a display, e.g. xvfb-run -a):
//   marquill_benchmarks search FOLDER PATTERN      walks FOLDER as the removal and lookups do
//   marquill_benchmarks extract ARCHIVE PREFIX DEST extracts the entries below PREFIX into DEST
//   marquill_benchmarks size ARCHIVE PREFIX         measures the entries below PREFIX
// Each prints the elapsed milliseconds, the result, and the process's peak memory.
#include "pages/SearchProgressWindow.h"
#include "pages/MainContentComponent.h"

#include <iostream>
#include <sys/resource.h>

namespace
{
    long peakKilobytes()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }

    int run (const juce::StringArray& args)
    {
        auto start = juce::Time::getMillisecondCounterHiRes();
        juce::String result;

        if (args[0] == "search" && args.size() == 3)
        {
            // The installer searches with its window up and its fonts loaded: a first search
            // of an empty folder pays for loading them, as the installer's start-up does.
            juce::TemporaryFile empty;
            empty.getFile().createDirectory();
            juce::Array<juce::File> found;
            runSearch (found, juce::File::findFiles, empty.getFile(), true, args[2], false);
            std::cout << "start-up: " << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - start) << " ms"
                      << std::endl;
            start = juce::Time::getMillisecondCounterHiRes();

            result =
                juce::String (runSearch (found, juce::File::findFiles, juce::File (args[1]), true, args[2], false)) +
                " matches";
        }
        else if ((args[0] == "extract" && args.size() == 4) || (args[0] == "size" && args.size() == 3))
        {
            juce::MemoryBlock archive;
            juce::File (args[1]).loadFileAsData (archive);
            auto chunks = makePayloadChunks (archive.getData(), archive.getSize());

            MyLookAndFeel look;
            MainContentComponent installer ({}, &look, chunks, {}, getEmbeddedMakerIdentity(), getEmbeddedUninstaller());
            std::cout << "peak memory with the installer started: " << peakKilobytes() << " KiB" << std::endl;

            start = juce::Time::getMillisecondCounterHiRes();
            if (args[0] == "extract")
                result = installer.getSession()
                             .getEngine()
                             .extractPayloadFolder (args[2], juce::File (args[3]))
                             .getErrorMessage(); // none when it succeeded
            else
                result = juce::String (installer.getSession().getPayload().getTotalSizeOfEntries (args[2])) + " bytes";
        }
        else
        {
            std::cerr << "usage: search FOLDER PATTERN | extract ARCHIVE PREFIX DEST | size ARCHIVE PREFIX"
                      << std::endl;
            return 2;
        }

        auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        std::cout << "elapsed: " << juce::roundToInt (elapsed) << " ms" << std::endl
                  << "result: " << (result.isEmpty() ? juce::String ("ok") : result) << std::endl
                  << "peak memory: " << peakKilobytes() << " KiB" << std::endl;
        return 0;
    }
}

int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    return run (args);
}
