#pragma once

#include "install/InstallItem.h"
#include "install/InstallPlan.h"
#include "payload/PayloadArchive.h"

/** What installing items would create, replace and need on their volumes, from the payload and
    the disk as they are; it changes nothing. */
class InstallPlanner final
{
public:
    explicit InstallPlanner (const PayloadArchive& payload);

    /** The bytes the item takes once written, as the archive records them. */
    juce::int64 getPayloadSize (const InstallItem& item) const;

    /** The files the item writes. */
    int getPayloadFileCount (const InstallItem& item) const;

    /** Adds what installing the item would create or replace, and what it needs on its volume
        at the run's fullest moment: the new copy is written while the earlier one still lies
        there, so nothing counts as freed. */
    void addToInstallPlan (const InstallItem& item, InstallPlan& plan, bool computeSizes) const;

private:
    const PayloadArchive& payload;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallPlanner)
};
