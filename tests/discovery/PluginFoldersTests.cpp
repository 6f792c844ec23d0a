/*
 * Builds a folder step by step and asks isVST3Package after each step: neither a bare name nor an
 * x86-win binary suffices, an x86_64-win one does.
 */
#include "discovery/PluginFolders.h"

#include <gtest/gtest.h>

TEST (PluginFolders, APackageNeedsIts64BitBinaryNamedAfterTheFolder)
{
    juce::TemporaryFile temp;
    auto base = temp.getFile();
    auto bundle = base.getChildFile ("Corvane.vst3");
    EXPECT_FALSE (isVST3Package (bundle));
    bundle.getChildFile ("Contents/x86-win/Corvane.vst3").create();
    EXPECT_FALSE (isVST3Package (bundle));
    bundle.getChildFile ("Contents/x86_64-win/Corvane.vst3").create();
    EXPECT_TRUE (isVST3Package (bundle));
    base.deleteRecursively();
}
