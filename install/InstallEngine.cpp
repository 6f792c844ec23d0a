/*
 * Installs and removes one item at a time by giving the work to a planner, a remover and an
 * extractor, and turns their answers into the step's outcome. install first turns away items it
 * must not touch, then clears leftovers, writes the item, sets up its shortcuts and remembers the
 * chosen folder last. uninstall removes the item first and its shortcuts only once the item is
 * gone. The other methods pass their call on to the part that does the work.
 */
#include "install/InstallEngine.h"

#include "install/FailedSteps.h"
#include "install/InstalledApps.h"
#include "install/ItemShortcuts.h"
#include "install/LibraryLinks.h"

// The extractor is given the remover, so the remover has to be declared before it in the class:
// members are built in the order of their declaration, whatever the order written here.
InstallEngine::InstallEngine (const PayloadArchive& payloadToUse, InstallReporter& reporterToUse,
                              FolderLister listerToUse)
    : payload (payloadToUse),
      reporter (reporterToUse),
      planner (payloadToUse),
      remover (reporterToUse, std::move (listerToUse)),
      extractor (payloadToUse, reporterToUse, remover)
{
}

juce::int64 InstallEngine::getPayloadSize (const InstallItem& item) const
{
    return planner.getPayloadSize (item);
}

int InstallEngine::getPayloadFileCount (const InstallItem& item) const
{
    return planner.getPayloadFileCount (item);
}

void InstallEngine::addToInstallPlan (const InstallItem& item, InstallPlan& plan, bool computeSizes) const
{
    planner.addToInstallPlan (item, plan, computeSizes);
}

void InstallEngine::setFileSearch (FileSearch searchToUse)
{
    remover.setFileSearch (std::move (searchToUse));
}

void InstallEngine::setRecord (const UninstallRecord* recordToUse)
{
    remover.setRecord (recordToUse);
}

InstallEngine::Step InstallEngine::install (const InstallItem& item, InstallTransaction& run, InstallItem& installed)
{
    // A name of two characters or fewer, the empty one included, ends the run before anything on
    // the disk is touched.
    if (item.name.length() < 3)
    {
        FailedSteps::showInternalError (reporter, InternalError::installedNameTooShort, item.name);
        return Step::cancelled;
    }

    // An item without a folder is passed over without a word to the user.
    if (item.folder == juce::File())
        return Step::skipped;

    // A plug-in stored as a link holds only a name: installing it would replace the user's
    // working plug-in with a few bytes of text. Nothing is touched, and the run ends.
    auto* fileEntry = item.isFolder ? nullptr : payload.findEntry (item.payloadPrefix);

    // The entry is null for a folder item and also for a file item the payload lacks. Only an
    // entry that was found is tested here; the lacking one is met further down, which is why that
    // test asks about isFolder again.
    if (fileEntry != nullptr && fileEntry->isSymbolicLink)
    {
        FailedSteps::showInternalError (reporter, InternalError::fileItemIsALink,
                                        item.getDestination().getFullPathName());
        return Step::cancelled;
    }

    // A folder that another account made where every account may make folders is used for
    // nothing an administrator writes: it could hold a link to anywhere.
    auto made = InstalledApps::findFolderMadeByAnother (item.folder);

    // An empty path means that no such folder was found. Otherwise this item fails, where the
    // checks above cancel.
    if (made != juce::File())
    {
        reporter.showNotice ("Error", made.getFullPathName() + " was made by another user account and is not used.");
        return Step::failed;
    }

    remover.removeLeftovers (item);

    // The user is told, and the step ends as done with nothing written, no shortcuts made and no
    // folder remembered.
    if (! item.isFolder && fileEntry == nullptr)
    {
        FailedSteps::showInternalError (reporter, InternalError::fileItemMissing,
                                        item.getDestination().getFullPathName());
        return Step::done;
    }

    // Looked up before the new item is written and used after it. The record matters even when the
    // item has no shortcuts now: if an earlier install recorded one, ItemShortcuts::install is
    // still called and gets both the item and the record.
    auto* recorded = remover.findRecordedItem (item);
    auto step = extractor.write (item, run, installed);

    if (step != Step::done)
        return step;

    // The shortcuts lead to the program just put in place; the run takes them back with it.
    if (! item.shortcuts.empty() || (recorded != nullptr && ! recorded->shortcuts.empty()))
        if (ItemShortcuts::install (item, recorded, run, reporter, installed) == Step::cancelled)
            return Step::cancelled;

    // Reached only after the item was written and the shortcuts did not cancel, so a failed or
    // cancelled install leaves the remembered folder as it was. The same folder is kept under both
    // keys.
    auto chosen = item.folder.getFullPathName();
    reporter.rememberFolder (item.productSettingsKey, chosen);
    reporter.rememberFolder (item.sharedSettingsKey, chosen);
    return Step::done;
}

InstallEngine::Removal InstallEngine::removeExistingItem (const InstallItem& item)
{
    return remover.removeExistingItem (item);
}

juce::File InstallEngine::getLinkedLibraryFolder (const InstallItem& item)
{
    return LibraryLinks::getLinkedFolder (item);
}

InstallEngine::Step InstallEngine::uninstall (const InstallItem& item)
{
    if (item.name.length() < 3)
    {
        FailedSteps::showInternalError (reporter, InternalError::removedNameTooShort, item.name);
        return Step::cancelled;
    }

    // Fetched while the item is still in place, because its shortcuts are dealt with after the
    // removal.
    auto* recorded = remover.findRecordedItem (item);

    // Only a cleared item goes on to the shortcuts; in the other cases the item stays, and its
    // shortcuts stay with it. Kept and unreached leave a line in the log to explain the failed
    // step, while declined adds none here.
    switch (removeExistingItem (item))
    {
        case Removal::cancelled:
            return Step::cancelled;
        case Removal::kept:
            reporter.log ("Skipped: " + item.getDestination().getFullPathName() +
                          " (the item is in use and stays as it was)");
            return Step::failed;
        case Removal::unreached:
            reporter.log ("Skipped: " + item.getDestination().getFullPathName() +
                          " (its link leads to a folder that cannot be reached)");
            return Step::failed;
        case Removal::declined:
            return Step::failed;
        case Removal::cleared:
            break;
    }

    return ItemShortcuts::remove (item, recorded, reporter);
}

juce::Result InstallEngine::extractPayloadFolder (const juce::String& prefix, const juce::File& destination,
                                                  const juce::File& finalDestination)
{
    return extractor.extractPayloadFolder (prefix, destination, finalDestination);
}
