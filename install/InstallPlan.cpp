/*
 * Computes a volume's usable space; 5 MiB free, or -1, gives 0.
 */
#include "install/InstallPlan.h"

juce::int64 InstallPlan::usableBytes (juce::int64 bytesFree)
{
    return juce::jmax ((juce::int64) 0, bytesFree - reserveBytes);
}
