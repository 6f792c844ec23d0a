#include "platform/ThisProcess.h"

namespace ThisProcess
{
    // A windowed program gets no console signals; ending the session reaches it as a close.
    void catchStopSignals() {}

    bool takeStopSignal()
    {
        return false;
    }

    // Image pages that are read are only counted in the working set, never in the address
    // space, and Windows trims them itself when memory runs short.
    bool isReadOnlyFileMapping (const void*, size_t)
    {
        return false;
    }

    void releaseReadPages (const void*, size_t) {}
}
