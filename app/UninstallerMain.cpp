/*
 * Supplies the program's entry point, which creates and runs the uninstaller application.
 */
#include "app/UninstallerApplication.h"

START_JUCE_APPLICATION (UninstallerApplication)
