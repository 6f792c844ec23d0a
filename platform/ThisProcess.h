#pragma once

#include <cstddef>

/** What the system does to this process from outside: requests to stop it, and the pages of
    memory it may take back. */
namespace ThisProcess
{
    /** From now on the system's requests to stop the program (Ctrl+C, a termination request,
        where the system sends such signals) only raise a flag, so that the program can meet
        work under way as it meets "Cancel" rather than end in the middle of a write. */
    void catchStopSignals();

    /** True when a stop request came since the last call. */
    bool takeStopSignal();

    /** True when the bytes lie in a read-only mapping of a file (an executable's read-only
        data), whose pages the system can always read again from the file. */
    bool isReadOnlyFileMapping (const void* data, size_t size);

    /** Lets the system take back the whole pages within the bytes, which must lie in a read-only
        mapping of a file: they stay readable and are read again from the file when needed. */
    void releaseReadPages (const void* data, size_t size);
}
