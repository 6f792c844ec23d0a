/*
 * Passes each pairing of redirection trust state and error code through describeRedirectionTrust()
 * and compares the whole log line, label included.
 */
#include "pages/MainContentComponent.h"

#include <gtest/gtest.h>

TEST (SetupLogLines, OnlyAPolicyTheSystemReportsOnIsCalledARefusalAndEveryErrorIsNamed)
{
    using State = Security::RedirectionTrust::State;

    const struct
    {
        State state;
        int error;
        // Holds only what follows the label. The unconfirmed state is listed twice because its
        // wording depends on the error: 0 means the policy was reported as off, any other number
        // that the report itself failed.
        const char* expected;
    } cases[] = {
        { State::on, 0, "refused (the redirection trust policy is on)" },
        { State::notAvailable, 0, "not refused (the redirection trust policy is not available on this system)" },
        { State::refused, 5, "not refused (the system refused the redirection trust policy, error 5)" },
        { State::unconfirmed, 0, "not refused (the system took the redirection trust policy but reports it off)" },
        { State::unconfirmed, 87,
          "not refused (the system took the redirection trust policy but could not report it, error 87)" },
        { State::notAsked, 0, "not refused (this program did not ask for the redirection trust policy)" },
    };

    for (auto& c : cases)
        EXPECT_EQ (MainContentComponent::describeRedirectionTrust ({ c.state, c.error }),
                   juce::String ("Junctions made without administrator rights:") + c.expected);
}
