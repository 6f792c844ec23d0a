#pragma once

/** The numbers an "Internal Error" names, one cause each. Users read them out to support, who
    know each number by its cause: a number never changes its meaning, and a new cause takes a
    number of its own. */
enum class InternalError
{
    // An item to install has a name of fewer than three characters.
    installedNameTooShort = 954256,

    // A file item has no entry in the payload.
    fileItemMissing = 42568,

    // A file item's entry is stored as a link: it holds only a name, not the plug-in.
    fileItemIsALink = 73142,

    // A folder item's earlier copy, which no record describes, holds more than 150 files, or the
    // count was cancelled.
    folderOverTheLimit = 82468,

    // The library's pattern matches more than 150 files where no record names them, or the count
    // was cancelled.
    libraryOverTheLimit = 57846,

    // An item to remove has a name of fewer than three characters.
    removedNameTooShort = 28654,

    // An entry below a folder item cannot be opened.
    entryUnreadable = 553565732
};
