/*
 * Generates the program's entry point, which creates and runs the application object.
 */
#include "app/MarquillApplication.h"

START_JUCE_APPLICATION (MarquillApplication)
