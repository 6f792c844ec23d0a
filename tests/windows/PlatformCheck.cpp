// Exercises the Windows side of the platform layer on a real Win32 API (Windows, or Wine).
// Usage: marquill_platform_check FOLDER   (an empty scratch folder; prints one line per check)
// Exits with the number of failed checks.
#include "platform/GuardedFolder.h"
#include "platform/HeldFile.h"
#include "platform/FileSystem.h"
#include "platform/SystemFolders.h"

#include <iostream>

namespace
{
    // Runs the platform layer against a real folder and counts every failed check here, so one
    // failure does not stop the run and the total becomes the exit code. Apart from the first
    // checks, which only ask about the system's own folders, the steps build on files that earlier
    // steps left in the scratch folder, so their order matters and one early failure can bring on
    // later ones. Results are mostly confirmed by a second route, such as reading through plain
    // juce::File what was done through a guarded folder.
    int failures = 0;

    void check (bool ok, const juce::String& what)
    {
        std::cout << (ok ? "ok    " : "FAIL  ") << what << std::endl;
        failures += ok ? 0 : 1;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: marquill_platform_check FOLDER" << std::endl;
        // Lies above the number of checks in this program, so a usage error cannot be mistaken for
        // a count of failures.
        return 100;
    }

    juce::File base (juce::String::fromUTF8 (argv[1]));
    base.createDirectory();

    auto apps = SystemFolders::getProgramFiles (SystemFolders::Bitness::bits32);
    auto apps64 = SystemFolders::getProgramFiles (SystemFolders::Bitness::bits64);
    std::cout << "64-bit Windows: " << (SystemFolders::isWindows64Bit() ? "yes" : "no") << std::endl
              << "global applications folder: " << apps.getFullPathName() << std::endl
              << "64-bit Program Files folder: " << apps64.getFullPathName() << std::endl;
    check (apps.isDirectory(), "the global applications folder exists");
    // Comparing the two bools fails in both directions: when "(x86)" is absent on 64-bit Windows
    // and when it is present on 32-bit Windows.
    check (apps.getFullPathName().contains ("(x86)") == SystemFolders::isWindows64Bit(),
           "a 32-bit program sees Program Files (x86) exactly on 64-bit Windows");
    // For example, "C:\Program Files (x86)" must pair with "C:\Program Files"; on 32-bit Windows
    // an empty File is the expected answer.
    check (SystemFolders::isWindows64Bit()
               ? apps64.isDirectory() && apps64.getFullPathName() == apps.getFullPathName().replace (" (x86)", "")
               : apps64 == juce::File(),
           "the 64-bit Program Files folder is the 32-bit one without (x86), and none on 32-bit Windows");

    auto target = base.getChildFile ("target");
    target.createDirectory();
    target.getChildFile ("inside.txt").replaceWithText ("inside");
    auto link = base.getChildFile ("link");
    // Nothing ever creates "missing", so the link leads nowhere; the next call reuses the same
    // link name and has to replace it.
    check (FileSystem::createSymbolicLink (link, base.getChildFile ("missing"), true), "a dangling link is created");
    check (FileSystem::createSymbolicLink (link, target, true), "a link replaces a dangling one");
    check (link.isSymbolicLink() && link.getChildFile ("inside.txt").loadFileAsString() == "inside",
           "the directory link leads to its target");
    auto fileLink = base.getChildFile ("file-link");
    check (FileSystem::createSymbolicLink (fileLink, target.getChildFile ("inside.txt"), false),
           "a file link is created");
    // Here inside.txt is passed as the place for the link, and it is an ordinary file, so the call
    // must report failure.
    check (! FileSystem::createSymbolicLink (target.getChildFile ("inside.txt"), target, true),
           "a file in the way is not replaced");

    std::vector<FileSystem::FolderEntry> entries;
    // The three are "target", "link" and "file-link". This must run before "item" is created, and
    // it is why the scratch folder has to start empty.
    check (FileSystem::listFolder (base, entries) && entries.size() == 3, "the folder lists its three entries");

    for (auto& e : entries)
        if (e.name == "link")
            check (e.isFolder && e.isLink, "the listing marks the directory link");

    auto item = base.getChildFile ("item");
    item.getChildFile ("sub").createDirectory();
    item.getChildFile ("sub/file.txt").replaceWithText ("x");
    // The call without recursion comes first, because after a recursive one the file below would
    // already be read-only and the next check could not tell the two apart.
    check (FileSystem::setReadOnly (item, true, false) && FileSystem::isReadOnly (item), "an item is marked read-only");
    check (! FileSystem::isReadOnly (item.getChildFile ("sub/file.txt")), "not recursively unless asked");
    check (FileSystem::setReadOnly (item, true, true) && FileSystem::isReadOnly (item.getChildFile ("sub/file.txt")),
           "recursively when asked");
    check (FileSystem::setReadOnly (item, false, true) && ! FileSystem::isReadOnly (item.getChildFile ("sub/file.txt")),
           "and cleared again");
    // The first three characters are the drive root, so "C:\scratch\item" gives "C:\" and the key
    // must begin with that and a space. This needs a base folder on a drive letter.
    check (FileSystem::getVolumeKey (item).startsWith (item.getFullPathName().substring (0, 3) + " "),
           "the volume key starts with the drive root");
    check (FileSystem::getFolderIdentity (link) == FileSystem::getFolderIdentity (target),
           "a link and its target are one folder");

    // Work below a guarded folder, every name opened relative to its parent's handle.
    auto library = base.getChildFile ("Library");
    library.getChildFile ("Top/Nested").createDirectory();
    library.getChildFile ("Top/Nested/file.txt").replaceWithText ("file");
    library.getChildFile ("Top/Nested/tree/sub").createDirectory();
    library.getChildFile ("Top/Nested/tree/sub/b.txt").replaceWithText ("b");
    // Windows refuses a plain delete of a read-only file, so this one makes the later removeTree
    // check deal with the attribute.
    FileSystem::setReadOnly (library.getChildFile ("Top/Nested/tree/sub/b.txt"), true, false);
    juce::String openError;
    auto guarded = GuardedFolder::open (library, openError);
    check (guarded != nullptr, "a guarded folder opens" + (openError.isEmpty() ? juce::String() : ": " + openError));

    if (guarded != nullptr)
    {
        int error = 0;
        auto out = guarded->createNewFile ("Top/Nested/new.txt", error);
        check (out != nullptr && out->write ("written", 7) && out->flushToDisk(), "a new file is written below it");
        // Closes the stream, so that this handle does not get in the way when the file is reopened
        // and renamed below.
        out = nullptr;
        check (guarded->createNewFile ("Top\\Nested\\new.txt", error) == nullptr, "but never over one already there");
        auto in = guarded->openForReading ("Top/Nested/new.txt", error);
        check (in != nullptr && in->readEntireStreamAsString() == "written", "and read back");
        in = nullptr;
        // The size of 7 is the length of "written", the bytes put in above.
        check (guarded->getKind ("Top/Nested") == GuardedFolder::Kind::folder &&
                   guarded->getSize ("Top/Nested/new.txt") == 7,
               "its kind and size are seen");
        // file.txt held "file" until now, so finding "written" there shows that the content of
        // new.txt took its place.
        check (guarded->rename ("Top/Nested/new.txt", "Top/Nested/file.txt", true, error) &&
                   library.getChildFile ("Top/Nested/file.txt").loadFileAsString() == "written",
               "a rename replaces a file");
        check (! guarded->rename ("Top/Nested/file.txt", "Top/Nested/tree", true, error), "but never a folder");
        check (guarded->createFolder ("Top/Nested/made", error) &&
                   guarded->removeEmptyFolder ("Top/Nested/made", error) &&
                   ! library.getChildFile ("Top/Nested/made").exists(),
               "a folder is made and removed");
        // The attribute is cleared last, so the next step deletes a writable file.
        check (guarded->setReadOnly ("Top/Nested/file.txt", true, error) &&
                   FileSystem::isReadOnly (library.getChildFile ("Top/Nested/file.txt")) &&
                   guarded->setReadOnly ("Top/Nested/file.txt", false, error),
               "the read-only attribute is set and cleared by handle");
        check (guarded->removeFile ("Top/Nested/file.txt", error) &&
                   ! library.getChildFile ("Top/Nested/file.txt").exists(),
               "a file is deleted by handle");
        // removeFile has to run first, since describeError explains the code it leaves in error;
        // && keeps that order.
        check (! guarded->removeFile ("Top/Nested/tree", error) &&
                   guarded->describeError (error, {}) == "The item is a folder.",
               "a folder is no file");
        check (guarded->removeTree ("Top/Nested/tree", error) && ! library.getChildFile ("Top/Nested/tree").exists(),
               "a tree is removed, read-only files too");
        check (! guarded->removeFile ("../outside.txt", error) && ! guarded->removeFile ("Top/file.txt:stream", error),
               "names that could lead out are refused");
        // Wine does not refuse this (the check is reported, not required there): put it back.
        auto renamed = library.getSiblingFile ("Library.renamed");
        auto moved = library.moveFileTo (renamed);
        check (! moved, "the guarded folder cannot be renamed while it is held");

        // The check after the release starts from "Library" and needs "Library.renamed" to be
        // free, so a move that succeeded is undone.
        if (moved)
            renamed.moveFileTo (library);
    }

    // Destroying the guarded folder lets go of its hold, which the move below depends on.
    guarded = nullptr;
    check (library.moveFileTo (library.getSiblingFile ("Library.renamed")), "and can once it is let go");

    // A library's data file, held while the run checks and reads it: nobody changes it meanwhile.
    auto dataFile = base.getChildFile ("Product-1.bin");
    dataFile.replaceWithText ("data");

    {
        // The hold lasts until the end of this block; the final deletion relies on it having
        // ended.
        auto held = HeldFile::hold (dataFile);
        check (held != nullptr, "a data file is held");
        check (juce::FileOutputStream (dataFile).failedToOpen(), "nobody writes a held data file");
        // The attempts to rename and delete must fail for the read below to find the file still in
        // place with its content.
        check (! dataFile.moveFileTo (dataFile.getSiblingFile ("Product-2.bin")), "nor renames it");
        check (! dataFile.deleteFile(), "nor deletes it");
        check (dataFile.loadFileAsString() == "data", "but others still read it");
    }

    check (HeldFile::hold (base) == nullptr, "a folder is no data file to hold");
    check (dataFile.deleteFile(), "a data file let go can be deleted");

    return failures;
}
