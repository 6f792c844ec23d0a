#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace
{
    /** Turns a JUCE assertion raised during a test into that test's failure. */
    class AssertionLogger final : public juce::Logger
    {
    public:
        void logMessage (const juce::String& message) override
        {
            if (message.startsWith ("JUCE Assertion failure"))
                ADD_FAILURE() << message;
            else
                std::cerr << message << std::endl;
        }
    };
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::cerr << "These tests need a display: run them under xvfb-run -a." << std::endl;
        return 1;
    }

    // Without an application object JUCE installs no X error handler, and the first X
    // error would end the process; this makes it install its own.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    juce::ScopedJuceInitialiser_GUI juce;
    AssertionLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    auto result = RUN_ALL_TESTS();

    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
