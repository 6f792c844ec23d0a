# One JUCE configuration for every target: the modules are compiled once, into marquill_core.
find_package (JUCE 7.0.5 CONFIG REQUIRED)

set (MARQUILL_JUCE_MODULES
     juce::juce_core
     juce::juce_data_structures
     juce::juce_events
     juce::juce_graphics
     juce::juce_gui_basics)

set (MARQUILL_JUCE_DEFINITIONS
     JUCE_MODAL_LOOPS_PERMITTED=1
     JUCE_WEB_BROWSER=0
     JUCE_USE_CURL=0
     JUCE_DISPLAY_SPLASH_SCREEN=0
     JUCE_LOG_ASSERTIONS=1
     JUCE_STANDALONE_APPLICATION=1
     JUCE_APPLICATION_NAME_STRING="Marquill"
     JUCE_APPLICATION_VERSION_STRING="1.0.0")
