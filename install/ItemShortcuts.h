#pragma once

#include "install/InstallTransaction.h"
#include "install/ItemStep.h"

/** The shortcuts that come with a program's item (the Start menu's, the desktop's): made as
    changes of the run once the item is in place, so that a run that is cancelled or fails takes
    them back with the item, an earlier shortcut as it was; removed with the item. */
namespace ItemShortcuts
{
    /** Makes the item's shortcuts, each replacing what lies at its path, and takes away those of
        the earlier installation at the same place (recorded; may be null) that this one no longer
        makes. The shortcuts made go to installed. Cancelled when the user ends the run. */
    ItemStep install (const InstallItem& item, const InstallItem* recorded, InstallTransaction& run,
                      InstallReporter& reporter, InstallItem& installed);

    /** Removes the shortcuts of the item and of its record (may be null) that still lead to the
        item's program, and the Start-menu folder each leaves empty; a shortcut the user made to
        lead elsewhere stays. Failed when one stays, cancelled when the user ends the run. */
    ItemStep remove (const InstallItem& item, const InstallItem* recorded, InstallReporter& reporter);

    /** Whether the link file is a shortcut to the program, as the shell reads it. */
    bool leadsTo (const juce::File& link, const juce::File& program);

    /** Whether the shortcut is still the one an installation made: its recorded bytes where the
        record has them, else a link that leads to the program. */
    bool isStillOurs (const ItemShortcut& shortcut, const juce::File& program);
}
