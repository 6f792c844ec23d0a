#include "app/MarquillApplication.h"
#include "payload/InstallerContents.h"

// As START_JUCE_APPLICATION, with the installer's own contents handed to the application: the
// libraries below know no symbol that only an installer defines.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new MarquillApplication (getEmbeddedInstallerContents());
}

JUCE_MAIN_FUNCTION_DEFINITION
