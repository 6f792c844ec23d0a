#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** Net bytes an installation adds on one volume, and the bytes free there. */
struct VolumeSpace
{
    juce::int64 requiredBytes = 0;
    juce::int64 availableBytes = -1; // -1: not measured
};

/** What an installation would do, built from the pages and the disk at one moment. */
struct InstallPlan
{
    juce::Array<juce::File> directoriesToCreate;
    juce::Array<juce::File> filesToCreate;
    juce::Array<juce::File> filesToReplace;
    std::map<juce::String, VolumeSpace> volumeSpace; // juce::String orders by code points

    /** Free bytes less a 10 MiB reserve, never below 0. */
    static juce::int64 usableBytes (juce::int64 bytesFree);
    static constexpr juce::int64 reserveBytes = 10485760;
};
