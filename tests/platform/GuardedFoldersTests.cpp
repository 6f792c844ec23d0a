/*
 * Checks that steps taken through an open GuardedFolder reach the entries below it and nothing
 * outside, even when a folder on the path has become a link. Two tables drive the larger tests:
 * operations holds the steps, positions the folders to swap, and each pair runs on a library that
 * build() makes anew. A canary folder outside the library shows any step that went astray, by
 * comparing a snapshot() taken before the step with one taken after it. The canary therefore has
 * to be complete before the first snapshot. Swapping as another user needs a test process that
 * runs as root.
 */
#include "FaultInjection.h"
#include "TestSystem.h"
#include "platform/GuardedFolder.h"

#include <cerrno>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Texts and listings shown as they read when a comparison fails (found by argument lookup).
namespace juce
{
    // The quotes make an empty text or a space at its end visible in the failure message.
    inline void PrintTo (const String& text, std::ostream* out)
    {
        *out << '"' << text.toStdString() << '"';
    }

    // Puts each entry on a line of its own, so that two snapshots can be compared by eye.
    inline void PrintTo (const StringArray& lines, std::ostream* out)
    {
        *out << "\n  " << lines.joinIntoString ("\n  ").toStdString();
    }
}

namespace
{
    // The whole sentence expected from describeError when a step meets a link, so that a refusal
    // for some other reason does not pass for this one.
    const juce::String linkReason = "A folder on the path, or the item itself, was replaced by a link.";

    /** Every entry below the folder with its kind, mode and bytes (a link with its target), links
        never entered: what must stay as it was. */
    juce::StringArray snapshot (const juce::File& folder)
    {
        juce::StringArray lines;

        for (auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                          juce::File::FollowSymlinks::no))
        {
            auto file = entry.getFile();
            struct stat info;
            // lstat looks at the entry itself; stat would fail on a dangling link and report the
            // target's mode for others.
            lstat (file.getFullPathName().toRawUTF8(), &info);
            // The path is relative to the folder and the mode has four octal digits, so a file
            // with mode 0644 and the text keep is listed as "keep.txt 0644 = keep".
            auto line = file.getRelativePathFrom (folder) + " " +
                        juce::String::formatted ("%04o", (unsigned) (info.st_mode & 07777));

            // Links are asked for first because isDirectory follows them, and a link to a folder
            // would then be listed as a folder. The target is written as the link stores it, so a
            // changed link shows even if it leads to the same place.
            if (file.isSymbolicLink())
                line << " -> " << file.getNativeLinkedTarget();
            else if (file.isDirectory())
                line << "/";
            else
                line << " = " << file.loadFileAsString();

            lines.add (line);
        }

        // A directory is read in no particular order, so without sorting two listings of the same
        // folder could differ.
        lines.sort (false);
        return lines;
    }

    /** Runs the swap of a folder for a link as another user would, in a process of that user
        (uid and gid 65534, no groups): only system calls after the fork. */
    bool swapAsStandardUser (const juce::File& folder, const juce::File& target)
    {
        // The strings are made before the fork because building them may allocate. If another
        // thread held the allocator's lock at the fork, the child would wait for it forever.
        const std::string path = folder.getFullPathName().toStdString();
        const std::string aside = path + ".moved";
        const std::string linkTarget = target.getFullPathName().toStdString();

        auto pid = fork();

        if (pid == 0)
        {
            // The groups go first and the user last, since a process that has given up uid 0 may
            // no longer change its groups. Setting the real, effective and saved ids leaves no way
            // back to root. If any of this fails the child ends, as a swap made by root would say
            // nothing about a standard user.
            if (setgroups (0, nullptr) != 0 || setresgid (65534, 65534, 65534) != 0 ||
                setresuid (65534, 65534, 65534) != 0)
                _exit (2);

            auto swapped =
                ::rename (path.c_str(), aside.c_str()) == 0 && symlink (linkTarget.c_str(), path.c_str()) == 0;
            // _exit skips the exit handlers and the buffered output that the child inherited from
            // the test program, which exit would run and write a second time.
            _exit (swapped ? 0 : 1);
        }

        int status = 0;
        // True only when the child ended by itself with status 0. A failed fork, a signal and both
        // error statuses give false.
        return pid > 0 && waitpid (pid, &status, 0) == pid && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    bool chownTree (const juce::File& folder, uid_t user)
    {
        // The user's number serves as the group too. chown follows a link, so the folder passed
        // has to be a real one; build() removes links on the way to the library before it comes
        // here.
        bool ok = chown (folder.getFullPathName().toRawUTF8(), user, user) == 0;

        // lchown changes a link and not its target. The call stands before "&& ok" so that it is
        // still made for the remaining entries after one has failed.
        for (auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                          juce::File::FollowSymlinks::no))
            ok = lchown (entry.getFile().getFullPathName().toRawUTF8(), user, user) == 0 && ok;

        return ok;
    }

    /** A step below the folder; true when it did what it was asked. */
    struct Operation
    {
        const char* what;
        // The int receives an errno value when the step fails, which describeError turns into
        // text.
        std::function<bool (GuardedFolder&, int&)> run;
    };

    // Each step needs a library as build() leaves it, since several of them use up the entry they
    // name. Every path here runs through Top/Nested/Last, so a swap at any of the positions lies
    // on it. The rename of top.txt covers the case in which only the destination is behind the
    // swapped folder.
    const Operation operations[] = {
        { "create a file",
          [] (GuardedFolder& g, int& e)
          {
              auto file = g.createNewFile ("Top/Nested/Last/new.txt", e);
              return file != nullptr && file->write ("new", 3) && file->flushToDisk();
          } },
        { "create a folder", [] (GuardedFolder& g, int& e) { return g.createFolder ("Top/Nested/Last/new", e); } },
        { "remove a file", [] (GuardedFolder& g, int& e) { return g.removeFile ("Top/Nested/Last/file.txt", e); } },
        { "remove an empty folder",
          [] (GuardedFolder& g, int& e) { return g.removeEmptyFolder ("Top/Nested/Last/empty", e); } },
        { "rename", [] (GuardedFolder& g, int& e)
          { return g.rename ("Top/Nested/Last/file.txt", "Top/Nested/Last/renamed.txt", false, e); } },
        { "rename over a file", [] (GuardedFolder& g, int& e)
          { return g.rename ("Top/Nested/Last/file.txt", "Top/Nested/Last/other.txt", true, e); } },
        { "rename into the tree from above it",
          [] (GuardedFolder& g, int& e) { return g.rename ("top.txt", "Top/Nested/Last/top.txt", false, e); } },
        { "remove a tree", [] (GuardedFolder& g, int& e) { return g.removeTree ("Top/Nested/Last/tree", e); } },
        { "read",
          [] (GuardedFolder& g, int& e)
          {
              auto in = g.openForReading ("Top/Nested/Last/file.txt", e);
              return in != nullptr && in->readEntireStreamAsString() == "file";
          } },
        { "set read-only",
          [] (GuardedFolder& g, int& e) { return g.setReadOnly ("Top/Nested/Last/file.txt", true, e); } },
    };

    /** Folders of the path that a user could swap for a link. */
    struct Position
    {
        const char* what;
        // Being relative, one value names both the folder in the library and its copy in the
        // canary.
        const char* folder; // below the library
    };

    // A link in any parent redirects a path just as one at its end does, so the first, the middle
    // and the last folder are each swapped in turn.
    const Position positions[] = {
        { "a sub-folder at the top level", "Top" },
        { "a nested sub-folder", "Top/Nested" },
        { "the last folder on the path", "Top/Nested/Last" },
    };
}

class GuardedFolders : public TestSystem
{
protected:
    // Lies three levels below commonAppData(), which leaves folders above the library, such as
    // Orvessa, that a test can swap too.
    juce::File library() const { return commonAppData().getChildFile ("Orvessa/Corvane/Library.Corvane"); }
    juce::File canary() const { return root().getChildFile ("Canary"); }

    /** A fresh library: files, an empty folder and a tree on the path that the table swaps. */
    void build()
    {
        // Goes up from the library and removes links that a swap left; deleteFile on a link takes
        // the link alone. This has to come first, because the steps below would otherwise work on
        // what the link leads to.
        for (auto f = library(); f != commonAppData(); f = f.getParentDirectory())
            if (f.isSymbolicLink())
                f.deleteFile();

        // A swap leaves the real folder under a name ending in .moved. When the library or a
        // folder above it was swapped, that name lies outside the library and would survive the
        // deletion below.
        for (auto& moved :
             root().findChildFiles (juce::File::findDirectories, true, "*.moved", juce::File::FollowSymlinks::no))
            moved.deleteRecursively (false);

        for (auto folder : { library(), canary() })
        {
            // Takes back what a test may have changed, the owner and the write bits, before the
            // deletion. When a folder does not exist yet chownTree returns false, which does not
            // matter here.
            chownTree (folder, 0);
            FileSystem::setReadOnly (folder, false, true);
            folder.deleteRecursively (false);
        }

        // The three nested folders are the ones listed in positions. top.txt lies beside Top, so a
        // swap at any of them leaves it in place.
        auto last = library().getChildFile ("Top/Nested/Last");
        write (library().getChildFile ("top.txt"), "top");
        write (last.getChildFile ("file.txt"), "file");
        write (last.getChildFile ("other.txt"), "other");
        last.getChildFile ("empty").createDirectory();
        write (last.getChildFile ("tree/a.txt"), "a");
        write (last.getChildFile ("tree/sub/b.txt"), "b");
    }

    static juce::File movedAside (const juce::File& folder)
    {
        // The same suffix is appended in swapAsStandardUser and searched for in build(), so the
        // three have to change together.
        return folder.getSiblingFile (folder.getFileName() + ".moved");
    }

    /** Swaps the folder for a link to the canary, which holds a copy of what was there: a step
        led through the link would succeed on the canary and change it. */
    void swapForLink (const juce::File& folder)
    {
        // The old canary goes first, so that it holds this copy and nothing else; a snapshot taken
        // before this call is therefore of no use after it. The copy is made while the folder is
        // still in place, and the move then frees its name for the link.
        canary().deleteRecursively (false);
        ASSERT_TRUE (folder.copyDirectoryTo (canary()));
        ASSERT_TRUE (folder.moveFileTo (movedAside (folder)));
        ASSERT_TRUE (FileSystem::createSymbolicLink (folder, canary(), true));
    }

    std::unique_ptr<GuardedFolder> openLibrary()
    {
        juce::String error;
        auto guarded = GuardedFolder::open (library(), error);
        // An ASSERT macro returns without a value and cannot stand in a method that returns one. A
        // failure is recorded here and the null pointer still reaches the caller.
        EXPECT_NE (guarded, nullptr) << error;
        EXPECT_EQ (error, "");
        return guarded;
    }
};

TEST_F (GuardedFolders, EveryStepWorksBelowTheFolderAsItIs)
{
    // The counterpart to the swap tests: the same steps have to succeed on an undisturbed library,
    // or their failure behind a link would prove nothing.
    for (auto& operation : operations)
    {
        SCOPED_TRACE (operation.what);
        build();
        auto guarded = openLibrary();
        ASSERT_NE (guarded, nullptr);
        int error = 0;
        EXPECT_TRUE (operation.run (*guarded, error)) << guarded->describeError (error, {});
    }

    // What each step left, on the files themselves.
    build();
    auto guarded = openLibrary();
    auto last = library().getChildFile ("Top/Nested/Last");
    int error = 0;

    auto out = guarded->createNewFile ("Top/Nested/Last/new.txt", error);
    ASSERT_NE (out, nullptr);
    EXPECT_TRUE (out->write ("written", 7));
    EXPECT_TRUE (out->flushToDisk());
    // Lets go of the open file before its bytes and size are read back by name.
    out = nullptr;
    EXPECT_EQ (last.getChildFile ("new.txt").loadFileAsString(), "written");
    EXPECT_EQ (guarded->getSize ("Top/Nested/Last/new.txt"), 7);
    EXPECT_EQ (guarded->getKind ("Top/Nested/Last/new.txt"), GuardedFolder::Kind::file);
    EXPECT_EQ (guarded->createNewFile ("Top/Nested/Last/new.txt", error), nullptr) << "the file must be new";
    // The failed call leaves the existing file alone: its text is still "written" when it is
    // renamed further down.
    EXPECT_EQ (error, EEXIST);
    EXPECT_EQ (guarded->createNewFile ("Top/Missing/new.txt", error), nullptr) << "folders are not made";
    EXPECT_EQ (error, ENOENT);

    EXPECT_TRUE (guarded->createFolder ("Top/Nested/Last/made", error));
    EXPECT_EQ (guarded->getKind ("Top/Nested/Last/made"), GuardedFolder::Kind::folder);
    EXPECT_FALSE (guarded->createFolder ("Top/Nested/Last/made", error));
    EXPECT_EQ (error, EEXIST);

    EXPECT_FALSE (guarded->rename ("Top/Nested/Last/new.txt", "Top/Nested/Last/file.txt", false, error))
        << "nothing is replaced unless asked";
    EXPECT_EQ (error, EEXIST);
    // file.txt held "file" and now holds "written". The old name is gone, so this is a move and
    // not a copy.
    EXPECT_TRUE (guarded->rename ("Top/Nested/Last/new.txt", "Top/Nested/Last/file.txt", true, error));
    EXPECT_EQ (last.getChildFile ("file.txt").loadFileAsString(), "written");
    EXPECT_EQ (guarded->getKind ("Top/Nested/Last/new.txt"), GuardedFolder::Kind::none);
    EXPECT_FALSE (guarded->rename ("Top/Nested/Last/file.txt", "Top/Nested/Last/made", true, error))
        << "a folder is never replaced";
    EXPECT_EQ (error, EISDIR);
    EXPECT_TRUE (last.getChildFile ("made").isDirectory());
    // The destination lies directly in the library, three levels above the source, so a rename may
    // cross folders and takes everything below with it.
    EXPECT_TRUE (guarded->rename ("Top/Nested/Last/tree", "moved-tree", false, error)) << "folders move too";
    EXPECT_EQ (library().getChildFile ("moved-tree/sub/b.txt").loadFileAsString(), "b");

    EXPECT_FALSE (guarded->removeFile ("Top/Nested/Last/made", error)) << "a folder is no file";
    EXPECT_EQ (error, EISDIR);
    EXPECT_FALSE (guarded->removeEmptyFolder ("moved-tree", error));
    EXPECT_EQ (error, ENOTEMPTY);
    EXPECT_TRUE (library().getChildFile ("moved-tree/a.txt").existsAsFile());
    EXPECT_TRUE (guarded->removeEmptyFolder ("Top/Nested/Last/made", error));
    EXPECT_FALSE (last.getChildFile ("made").exists());
    EXPECT_TRUE (guarded->removeFile ("Top/Nested/Last/file.txt", error));
    EXPECT_FALSE (last.getChildFile ("file.txt").exists());
    EXPECT_FALSE (guarded->removeFile ("Top/Nested/Last/file.txt", error));
    EXPECT_EQ (error, ENOENT);

    EXPECT_TRUE (guarded->setReadOnly ("Top/Nested/Last/other.txt", true, error));
    EXPECT_TRUE (FileSystem::isReadOnly (last.getChildFile ("other.txt")));
    EXPECT_TRUE (guarded->setReadOnly ("Top/Nested/Last/other.txt", false, error));
    EXPECT_FALSE (FileSystem::isReadOnly (last.getChildFile ("other.txt")));
    EXPECT_TRUE (guarded->setReadOnly ("Top/Nested", true, error)) << "folders take the attribute too";
    EXPECT_TRUE (FileSystem::isReadOnly (library().getChildFile ("Top/Nested")));
    EXPECT_TRUE (guarded->setReadOnly ("Top/Nested", false, error));

    // -1 means that there is no size to give, so 0 is left for a file that is really empty.
    EXPECT_EQ (guarded->getSize ("Top/Nested"), -1);
    EXPECT_EQ (guarded->openForReading ("Top/Nested", error), nullptr);
    EXPECT_EQ (error, EISDIR);
}

TEST_F (GuardedFolders, LinksBelowTheFolderAreNamesNeverLookedThrough)
{
    build();
    write (canary().getChildFile ("keep.txt"), "keep");
    auto before = snapshot (canary());
    auto last = library().getChildFile ("Top/Nested/Last");
    ASSERT_TRUE (FileSystem::createSymbolicLink (last.getChildFile ("to-folder"), canary(), true));
    ASSERT_TRUE (
        FileSystem::createSymbolicLink (last.getChildFile ("to-file"), canary().getChildFile ("keep.txt"), false));

    auto guarded = openLibrary();
    int error = 0;
    using Kind = GuardedFolder::Kind;
    EXPECT_EQ (guarded->getKind ("Top/Nested/Last/to-folder"), Kind::link);
    EXPECT_EQ (guarded->getKind ("Top/Nested/Last/to-file"), Kind::link);
    // The canary does hold keep.txt, but a link stands in the middle of the path, so the entry
    // beyond it counts as absent.
    EXPECT_EQ (guarded->getKind ("Top/Nested/Last/to-folder/keep.txt"), Kind::none);
    EXPECT_EQ (guarded->getSize ("Top/Nested/Last/to-file"), -1);

    EXPECT_EQ (guarded->openForReading ("Top/Nested/Last/to-file", error), nullptr);
    EXPECT_EQ (guarded->describeError (error, "Top/Nested/Last/to-file"), linkReason);
    EXPECT_EQ (guarded->createNewFile ("Top/Nested/Last/to-file", error), nullptr);
    EXPECT_FALSE (guarded->setReadOnly ("Top/Nested/Last/to-file", true, error));
    EXPECT_EQ (guarded->describeError (error, {}), linkReason);
    // A link to a folder is neither an empty folder nor a tree to these two calls. Only removeFile
    // takes it away, as is done further down.
    EXPECT_FALSE (guarded->removeEmptyFolder ("Top/Nested/Last/to-folder", error));
    EXPECT_EQ (guarded->describeError (error, {}), linkReason);
    EXPECT_FALSE (guarded->removeTree ("Top/Nested/Last/to-folder", error));
    EXPECT_EQ (guarded->describeError (error, {}), linkReason);
    EXPECT_FALSE (guarded->createFolder ("Top/Nested/Last/to-folder/new", error));
    EXPECT_EQ (guarded->describeError (error, {}), linkReason);

    // A link moves and goes as a link.
    EXPECT_TRUE (guarded->rename ("Top/Nested/Last/to-folder", "Top/Nested/Last/moved-link", false, error));
    EXPECT_TRUE (last.getChildFile ("moved-link").isSymbolicLink());
    // file.txt takes the place of the link itself: to-file becomes a plain file, and keep.txt
    // behind the old link keeps its bytes, which the last snapshot confirms.
    EXPECT_TRUE (guarded->rename ("Top/Nested/Last/file.txt", "Top/Nested/Last/to-file", true, error))
        << "a link in the way is replaced, not written through";
    EXPECT_FALSE (last.getChildFile ("to-file").isSymbolicLink());
    EXPECT_TRUE (guarded->removeFile ("Top/Nested/Last/moved-link", error));
    EXPECT_FALSE (last.getChildFile ("moved-link").exists());

    EXPECT_EQ (snapshot (canary()), before);
}

TEST_F (GuardedFolders, NamesThatCouldLeaveTheFolderAreRefused)
{
    build();
    auto guarded = openLibrary();
    // Really exists beside the library, so a name that got through would find a file to open,
    // remove or replace.
    write (library().getParentDirectory().getChildFile ("outside.txt"), "outside");

    // A name is refused for any part that is empty, a single dot or a double one, and for a
    // leading or trailing slash. In Top/../../outside.txt the first double dot leads back to the
    // library and the second to its parent, where the file is. Top/./file.txt would stay inside
    // and is refused all the same, so the rule needs no path arithmetic.
    for (auto name : { "", "..", "../outside.txt", "Top/../../outside.txt", ".", "Top/./file.txt", "Top//file.txt",
                       "/etc/passwd", "Top/" })
    {
        SCOPED_TRACE (name);
        int error = 0;
        EXPECT_EQ (guarded->getKind (name), GuardedFolder::Kind::none);
        EXPECT_EQ (guarded->openForReading (name, error), nullptr);
        EXPECT_EQ (error, EINVAL);
        // Reset before each call, so that the code left by the one before cannot satisfy the next
        // check.
        error = 0;
        EXPECT_FALSE (guarded->removeFile (name, error));
        EXPECT_EQ (guarded->describeError (error, name), "The name does not lie below the folder.");
        error = 0;
        EXPECT_FALSE (guarded->rename ("top.txt", name, true, error));
        EXPECT_EQ (error, EINVAL);
        error = 0;
        EXPECT_EQ (guarded->createNewFile (name, error), nullptr);
        EXPECT_EQ (error, EINVAL);
    }

    EXPECT_TRUE (library().getParentDirectory().getChildFile ("outside.txt").existsAsFile());
    EXPECT_TRUE (library().getChildFile ("top.txt").existsAsFile());
}

TEST_F (GuardedFolders, AFolderOnThePathThatIsALinkWhenItIsOpenedIsRefused)
{
    struct Case
    {
        const char* what;
        juce::String swapped; // below the system root
    };

    // The cases count from the system root, because one of them lies above the library; positions
    // count from the library and need this prefix.
    auto below = library().getRelativePathFrom (root());
    const Case cases[] = {
        { "the maker's folder", "ProgramData/Orvessa" },
        { "the library itself", below },
        { positions[0].what, below + "/" + positions[0].folder },
        { positions[1].what, below + "/" + positions[1].folder },
        { positions[2].what, below + "/" + positions[2].folder },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        build();
        swapForLink (root().getChildFile (c.swapped));
        auto before = snapshot (canary());
        // The deepest folder is opened in every case, so the swapped one is either on the way to
        // it or the folder itself.
        auto deepest = library().getChildFile ("Top/Nested/Last");

        juce::String error;
        EXPECT_EQ (GuardedFolder::open (deepest, error), nullptr);
        // The message names the folder asked for and the link that stopped the way to it. In the
        // first case that link is ProgramData/Orvessa, five levels above the folder.
        EXPECT_EQ (error, "The folder " + deepest.getFullPathName() + " cannot be opened: " +
                              root().getChildFile (c.swapped).getFullPathName() + " is a link.");
        EXPECT_EQ (snapshot (canary()), before);
    }

    // A link the caller means to follow is resolved first, and what it leads to is opened.
    build();
    swapForLink (library());
    juce::String error;
    // getLinkedFolder gives the canary, a real folder, and open accepts it. The canary is a copy
    // of the library, so the same relative path finds a file there.
    auto guarded = GuardedFolder::open (FileSystem::getLinkedFolder (library()), error);
    ASSERT_NE (guarded, nullptr) << error;
    EXPECT_EQ (guarded->getKind ("Top/Nested/Last/file.txt"), GuardedFolder::Kind::file);

    build();
    EXPECT_EQ (GuardedFolder::open (library().getChildFile ("top.txt"), error), nullptr);
    EXPECT_TRUE (error.endsWith ("top.txt is not a folder.")) << error;
    EXPECT_EQ (GuardedFolder::open (library().getChildFile ("missing"), error), nullptr);
    EXPECT_TRUE (error.endsWith ("No such file or directory.")) << error;
}

TEST_F (GuardedFolders, AFolderSwappedForALinkAfterTheOpenStopsEveryStep)
{
    for (auto& position : positions)
    {
        // Three positions and ten steps make 30 runs. Each needs a new library, since the run
        // before leaves a folder swapped.
        for (auto& operation : operations)
        {
            SCOPED_TRACE (juce::String (position.what) + ", " + operation.what);
            build();
            auto guarded = openLibrary();
            ASSERT_NE (guarded, nullptr);
            // The swap comes after the open, so the check made while opening cannot catch it; each
            // step has to find the link on its own way down.
            swapForLink (library().getChildFile (position.folder));
            auto before = snapshot (canary());

            int error = 0;
            EXPECT_FALSE (operation.run (*guarded, error));
            EXPECT_EQ (guarded->describeError (error, "Top/Nested/Last"), linkReason);
            EXPECT_EQ (snapshot (canary()), before);
        }
    }
}

TEST_F (GuardedFolders, TheFolderItselfMovedAfterTheOpenIsStillTheOneWorkedIn)
{
    build();
    auto guarded = openLibrary();
    // Unlike a swap further down, this one does not stop the steps. The object stays with the
    // folder it opened, whatever that is called now, and does not look up the library's path
    // again.
    swapForLink (library());
    auto before = snapshot (canary());
    // That folder now bears the name Library.Corvane.moved, and the results are looked for there.
    auto opened = movedAside (library());

    int error = 0;
    auto out = guarded->createNewFile ("Top/Nested/Last/new.txt", error);
    ASSERT_NE (out, nullptr);
    out = nullptr;
    EXPECT_TRUE (guarded->removeFile ("Top/Nested/Last/file.txt", error));
    EXPECT_TRUE (guarded->removeTree ("Top/Nested/Last/tree", error));

    EXPECT_EQ (snapshot (canary()), before);
    EXPECT_TRUE (opened.getChildFile ("Top/Nested/Last/new.txt").existsAsFile());
    EXPECT_FALSE (opened.getChildFile ("Top/Nested/Last/file.txt").exists());
    EXPECT_FALSE (opened.getChildFile ("Top/Nested/Last/tree").exists());
}

TEST_F (GuardedFolders, AStandardUserSwappingTheirOwnFolderLeadsNoStepOut)
{
    // Users may add folders to the library and own them, as ProgramData lets them on Windows:
    // here a library open to all with the sticky bit, and a tree that belongs to the user.
    for (auto& position : positions)
    {
        for (auto& operation : operations)
        {
            SCOPED_TRACE (juce::String (position.what) + ", " + operation.what);
            build();
            // What a step led through the link would find, in a folder the user cannot change.
            ASSERT_TRUE (library().getChildFile ("Top").copyDirectoryTo (canary().getChildFile ("Top")));
            // 01777 lets everyone add entries, while the sticky bit lets a user rename or remove
            // only what they own. Top is given to the user in the next line, so they can move it
            // out of the way but not top.txt.
            ASSERT_EQ (chmod (library().getFullPathName().toRawUTF8(), 01777), 0);
            // 65534 is the id that swapAsStandardUser takes on, and the two have to agree or the
            // swap is refused.
            ASSERT_TRUE (chownTree (library().getChildFile ("Top"), 65534));
            auto before = snapshot (canary());

            auto guarded = openLibrary();
            ASSERT_NE (guarded, nullptr);
            auto swapped = library().getChildFile (position.folder);
            // The link leads to the matching folder of the canary, Canary/Top/Nested for
            // Top/Nested, so the rest of each path would exist behind it. The swap runs with the
            // user's rights, the step after it with those of the test.
            ASSERT_TRUE (swapAsStandardUser (swapped, canary().getChildFile (position.folder)))
                << "the user could not swap their own folder";
            ASSERT_TRUE (swapped.isSymbolicLink());

            int error = 0;
            EXPECT_FALSE (operation.run (*guarded, error));
            EXPECT_EQ (guarded->describeError (error, {}), linkReason);
            EXPECT_EQ (snapshot (canary()), before);
        }
    }
}

TEST_F (GuardedFolders, ARemovedTreeTakesItsLinksAsLinksAndNothingTheyLeadTo)
{
    build();
    write (canary().getChildFile ("keep.txt"), "keep");
    write (canary().getChildFile ("deep/keep.txt"), "deep");
    auto tree = library().getChildFile ("Top/Nested/Last/tree");
    ASSERT_TRUE (FileSystem::createSymbolicLink (tree.getChildFile ("to-canary"), canary(), true));
    ASSERT_TRUE (
        FileSystem::createSymbolicLink (tree.getChildFile ("sub/to-deep"), canary().getChildFile ("deep"), true));
    ASSERT_TRUE (
        FileSystem::createSymbolicLink (tree.getChildFile ("sub/to-file"), canary().getChildFile ("keep.txt"), false));
    ASSERT_TRUE (FileSystem::createSymbolicLink (tree.getChildFile ("dangling"), root().getChildFile ("gone"), true));
    // This link leads up to the library that contains the tree. Following it would take the whole
    // library and come back to the tree itself.
    ASSERT_TRUE (FileSystem::createSymbolicLink (tree.getChildFile ("up"), library(), true));
    write (tree.getChildFile ("sub/locked/c.txt"), "c");
    // On POSIX removing a name needs write permission on its folder, not on the file, so this
    // read-only file has to go with the tree.
    FileSystem::setReadOnly (tree.getChildFile ("sub/locked/c.txt"), true, false);
    auto before = snapshot (canary());

    auto guarded = openLibrary();
    int error = 0;
    EXPECT_FALSE (guarded->removeTree ("Top/Nested/Last/file.txt", error)) << "a file is no tree";
    EXPECT_EQ (error, ENOTDIR);
    EXPECT_TRUE (guarded->removeTree ("Top/Nested/Last/tree", error)) << guarded->describeError (error, {});

    EXPECT_FALSE (tree.exists());
    EXPECT_EQ (snapshot (canary()), before);
    EXPECT_TRUE (library().getChildFile ("Top/Nested/Last/file.txt").existsAsFile()) << "a link up is not entered";
    EXPECT_TRUE (library().getChildFile ("top.txt").existsAsFile());
}

TEST_F (GuardedFolders, TheReadOnlyAttributeIsNeverSetThroughAnotherName)
{
    build();
    write (canary().getChildFile ("system.txt"), "system");
    auto last = library().getChildFile ("Top/Nested/Last");
    // A hard link is a second name for the same file, and the mode belongs to the file. Changing
    // it through hard.txt would change system.txt in the canary.
    ASSERT_EQ (link (canary().getChildFile ("system.txt").getFullPathName().toRawUTF8(),
                     last.getChildFile ("hard.txt").getFullPathName().toRawUTF8()),
               0);
    auto before = snapshot (canary());

    auto guarded = openLibrary();
    int error = 0;
    EXPECT_FALSE (guarded->setReadOnly ("Top/Nested/Last/hard.txt", true, error));
    EXPECT_EQ (guarded->describeError (error, {}), "The file has other names (hard links) elsewhere.");
    EXPECT_EQ (snapshot (canary()), before);
    // Removing one name leaves the file and its mode as they are while another name remains, so
    // this is allowed where setting the attribute is not.
    EXPECT_TRUE (guarded->removeFile ("Top/Nested/Last/hard.txt", error)) << "the name alone goes";
    EXPECT_EQ (snapshot (canary()), before);
}

TEST_F (GuardedFolders, AStandardUserMeetsTheFolderWithTheirOwnRights)
{
    build();
    auto guarded = openLibrary();
    // Takes the write bit from Last alone. Creating and removing entries depends on the folder's
    // bit, so the files in it can stay as they are.
    FileSystem::setReadOnly (library().getChildFile ("Top/Nested/Last"), true, false);
    int error = 0;

    {
        // Root is exempt from the write bit, and with that exemption both steps below would
        // succeed. The object lives for this block only.
        ScopedNoPermissionOverride asAnOrdinaryUser;

        if (geteuid() != 0)
            GTEST_SKIP() << "not checked here: the test runs as an ordinary user already";

        EXPECT_EQ (guarded->createNewFile ("Top/Nested/Last/new.txt", error), nullptr);
        EXPECT_EQ (guarded->describeError (error, "Top/Nested/Last/new.txt"), "Access is denied.");
        EXPECT_FALSE (guarded->removeFile ("Top/Nested/Last/file.txt", error));
        EXPECT_EQ (guarded->describeError (error, "Top/Nested/Last/file.txt"), "Access is denied.");
    }

    EXPECT_TRUE (library().getChildFile ("Top/Nested/Last/file.txt").existsAsFile());
    FileSystem::setReadOnly (library().getChildFile ("Top/Nested/Last"), false, false);
}
