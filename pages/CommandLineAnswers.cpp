#include "pages/CommandLineAnswers.h"

#include "pages/QuitRequests.h"
#include "pages/SwitchTable.h"

bool answerHelpOrRefusal (const CommandLineOptions& options, const juce::String& usage, SetupLog& log,
                          const juce::String& programTitle, bool refusalOnOneLine)
{
    if (options.error.isNotEmpty())
    {
        // Never ignored in silence: an unattended caller reads the code and the log.
        const juce::String title ("Invalid command line");
        auto message = options.error + "\n\n" + usage;

        if (options.isUnattended() && refusalOnOneLine)
            log.append (title + ": " + message.replace ("\n", " "));
        else
            log.writeToFile (title + ": " + message + "\n");

        if (! options.isUnattended())
            SwitchTable::showBox (title, options.error, usage);

        quitWithExitCode (ExitCodes::invalidSwitch);
        return false;
    }

    if (options.showHelp)
    {
        log.writeToFile (usage + "\n");
        // The maker's product is what its customers see, never the name of the tool it was made with.
        SwitchTable::showBox (programTitle + " command line", {}, usage);
        quitWithExitCode (ExitCodes::success);
        return false;
    }

    return true;
}
