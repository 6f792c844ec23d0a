#pragma once

// Of the security concern (platform/Security.h), kept apart: the Windows entry point uses it
// before the C and C++ runtimes start, and includes nothing of JUCE.
namespace Security
{
    /** Whether the system refuses, in this process, to follow junctions that someone without
        administrator rights made: an elevated run would otherwise write through a junction a user
        left in a folder users can change. Windows 11 22H2 and later (and recent Windows 10 builds)
        have such a policy, the redirection trust policy; older systems and the emulation have none. */
    struct RedirectionTrust
    {
        enum class State
        {
            notAsked,     // enableRedirectionTrust has not run in this process
            on,           // the system reports the policy on
            notAvailable, // the system has no such policy
            refused,      // the system refused to turn it on; error is its code
            unconfirmed   // the system took the request but does not report the policy on; error is
                          // its code for the read-back, 0 when the read-back says off
        };

        State state = State::notAsked;
        int error = 0;
    };

    /** Asks the system to refuse such junctions for the rest of the process, then reads back
        whether it does. Only the first call asks; later ones return its answer. On Windows the
        programs' entry point makes the first call, before any other code of theirs runs. */
    RedirectionTrust enableRedirectionTrust();

    /** The answer enableRedirectionTrust found (notAsked before it ran). */
    RedirectionTrust getRedirectionTrust();
}
