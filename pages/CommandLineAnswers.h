#pragma once

#include "session/CommandLineOptions.h"
#include "session/SetupLog.h"

/** What a command line asks before any work, as the installer and the uninstaller answer it:
    "/?" shows the switches in a box, a refused line says why (a box with a person at the screen,
    a log line in an unattended run: one line, or the message as it is written); both end the
    program with their code. The help's box is titled after the program ("<its window's title>
    command line"). False when the program ends; true when the run goes on. */
bool answerHelpOrRefusal (const CommandLineOptions& options, const juce::String& usage, SetupLog& log,
                          const juce::String& programTitle, bool refusalOnOneLine = true);
