#pragma once

#include "install/UninstallRecord.h"

#include <functional>

/** The changes of one installation run, as one whole: each item's new copy is written under a
    name of its own beside its destination, the earlier copy is moved aside and the new one moved
    in, and the earlier copies go only once the record names the new version. Until then the run
    can be undone, by itself (Cancel) or by the next run (a kill, a crash, a power cut), because
    the journal in the record says what it changes before it changes it. */
class InstallTransaction final
{
public:
    /** The journal is kept in the record file, which holds the earlier record; with no file (a
        product that cannot be listed) nothing is journalled, and each item is still whole. */
    InstallTransaction (juce::File recordFile, UninstallRecord earlier, InstallReporter& reporter);

    const RunJournal& getJournal() const { return journalRecord.run; }
    const UninstallRecord& getEarlierRecord() const { return earlierRecord; }
    const juce::File& getRecordFile() const { return recordFile; }

    /** Writes the change into the journal before it is made; false when it cannot be written,
        and then the change must not be made. */
    bool add (const RunJournal::Change& change);

    /** Folders the run made for itself (the product's folder and the maker's above it, the
        items' folders made before the run), outermost first: written into the journal at once, so
        that a run stopped later takes them back with it. False when the journal cannot be written. */
    bool addMadeFolders (const juce::StringArray& folders);
    const juce::StringArray& getMadeFolders() const { return journalRecord.run.madeFolders; }

    /** Undoes the last change (an item that failed while the run goes on) and drops it. */
    void rollBackLast();

    /** Undoes every change, the last first; the record stays as it was before the run. */
    void rollBack();

    /** After the record that names the new version is in place: the earlier copies go, then the
        journal (unless writeRecord is off: a folder that can no longer be trusted gets nothing). */
    void finish (const UninstallRecord& committed, bool writeRecord = true);

    /** What an interrupted run left: undone when it had not committed, else tidied up, and the
        record written without its journal. The entry in the installed-apps list is made anew from
        a committed record through the callback. */
    static void recover (const juce::File& recordFile, InstallReporter& reporter,
                         const std::function<void (const UninstallRecord&)>& registerCommitted);

    /** Removes what lies at the path as this program removes its own copies: a link as a link,
        a folder with everything below it, read-only flags cleared. */
    static bool removeCopy (const juce::File& file);

    /** Renames a copy within its folder, as removeCopy reaches it; never over anything there. */
    static bool moveCopy (const juce::File& from, const juce::File& to);

private:
    /** False when an earlier copy could not be put back: the journal must then stay, so that
        the next run tries again rather than take the copy for a leftover. */
    static bool undo (const RunJournal& run, const RunJournal::Change& change, InstallReporter& reporter,
                      const juce::String& logPrefix);
    static void tidy (const RunJournal& run, const RunJournal::Change& change, InstallReporter& reporter);

    /** After a run is undone: a record that held nothing but its journal goes (recordGoes), and
        with it the uninstaller beside it; then the folders the run made, once they are empty. */
    static void forgetUndoneRun (const juce::File& recordFile, bool recordGoes, const RunJournal& run,
                                 InstallReporter& reporter);

    juce::File recordFile;
    UninstallRecord earlierRecord;
    UninstallRecord journalRecord;
    InstallReporter& reporter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallTransaction)
};
