#include "discovery/PluginFolders.h"

#include "platform/SystemFolders.h"

bool isVST3Package (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    // The binary bears the bundle's own name: Synth.vst3 must hold Contents\x86_64-win\Synth.vst3.
    return folder.getChildFile ("Contents")
        .getChildFile ("x86_64-win")
        .getChildFile (folder.getFileName())
        .existsAsFile();
}

juce::File getLibraryDefaultFolder (const juce::String& makerName, const juce::String& productName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Marquill";
    options.filenameSuffix = "settings";
    options.folderName = SystemFolders::getPropertiesFolderName (makerName + "/" + productName, true);
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    options.ignoreCaseOfKeyNames = true;
    options.millisecondsBeforeSaving = 100;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options.getDefaultFile().getParentDirectory();
}

juce::File candidateFolder (const juce::String& root, std::initializer_list<juce::String> segments)
{
    // On 32-bit Windows the 64-bit root is empty: such a page has no candidate folders.
    if (root.isEmpty())
        return {};

    juce::File folder (root);

    // With root C:\Program Files, the segments Common Files and VST3 give C:\Program Files\Common
    // Files\VST3. Nothing checks that the folder exists.
    for (auto& segment : segments)
        folder = folder.getChildFile (segment);

    return folder;
}

namespace
{
    /** The first match of a search for the item name below a folder, or nothing. */
    juce::File firstMatch (const juce::File& folder, int whatToLookFor, const juce::String& itemName,
                           const PluginLookup& lookup)
    {
        juce::Array<juce::File> found;
        auto search = lookup.search != nullptr ? lookup.search : FileSearch (searchWithoutWindow);

        if (search (found, whatToLookFor, folder, true, itemName, true, nullptr, lookup.lister) > 0)
            return found.getFirst();

        return {};
    }

    bool isNone (const juce::File& file)
    {
        // A default-constructed File has an empty path and stands for "no result" throughout these
        // lookups.
        return file == juce::File();
    }

    /** The folder of an earlier single-file item in or below the remembered folder, or nothing. */
    juce::File findFileInSavedLocation (const PluginLookup& lookup)
    {
        juce::File old (lookup.savedLocation);

        if (lookup.savedLocation.isEmpty() || ! old.isDirectory())
            return {};

        if (old.getChildFile (lookup.itemName).existsAsFile())
        {
            lookup.log ("File found in old location");
            return old;
        }

        auto file = firstMatch (old, juce::File::findFiles, lookup.itemName, lookup);

        if (isNone (file))
            return {};

        lookup.log ("File found after search in old location");
        return file.getParentDirectory();
    }

    /** A bundle of either bitness: JUCE puts a 32-bit build's binary in Contents\x86-win. */
    bool isAnyVST3Bundle (const juce::File& folder)
    {
        return isVST3Package (folder) || folder.getChildFile ("Contents")
                                             .getChildFile ("x86-win")
                                             .getChildFile (folder.getFileName())
                                             .existsAsFile();
    }

    /** The folder that holds the earlier bundle that folder is, or lies in; folder itself when
        there is no such bundle. Only a real bundle counts: a plain folder of that name may hold
        files of the user's, and what is proposed is what an installation replaces. */
    juce::File outsideBundle (const juce::File& folder, const juce::String& name)
    {
        // Climbs from the folder itself towards the drive's root, which is its own parent and ends
        // the loop. For Synth.vst3, D:\VST3\Synth.vst3\Contents\x86_64-win climbs two levels to
        // the bundle and gives D:\VST3.
        for (auto f = folder; ! isNone (f) && f.getParentDirectory() != f; f = f.getParentDirectory())
            if (f.getFileName().equalsIgnoreCase (name) && isAnyVST3Bundle (f))
                return f.getParentDirectory();

        return folder;
    }

    juce::File findVST3Folder (const PluginLookup& lookup)
    {
        auto& name = lookup.itemName;
        auto& root = lookup.root;
        juce::File old (lookup.savedLocation);
        bool hasOld = lookup.savedLocation.isNotEmpty() && old.isDirectory();
        auto preferred = candidateFolder (root, { "Common Files", "VST3" });

        // A package below the folder, else a file of the name: the folder that holds it, or nothing.
        // A folder match that is no package does not end the step: the file search follows.
        auto searchBelow = [&] (const juce::File& folder, const char* packageLine, const char* fileLine)
        {
            auto match = firstMatch (folder, juce::File::findDirectories, name, lookup);

            if (! isNone (match) && isAnyVST3Bundle (match))
            {
                lookup.log (packageLine);
                return match.getParentDirectory();
            }

            match = firstMatch (folder, juce::File::findFiles, name, lookup);

            if (! isNone (match))
            {
                lookup.log (fileLine);
                return match.getParentDirectory();
            }

            return juce::File();
        };

        if (hasOld)
        {
            if (isAnyVST3Bundle (old.getChildFile (name)))
            {
                lookup.log ("Package found in old location");
                return old;
            }

            if (old.getChildFile (name).existsAsFile())
            {
                lookup.log ("File found in old location");
                return old;
            }

            auto found = searchBelow (old, "Package found after search in old location",
                                      "File found after search in old location");

            if (! isNone (found))
                return found;
        }

        if (preferred.isDirectory())
        {
            auto found = searchBelow (preferred, "Package found after search in preferred location",
                                      "Binary found after search in preferred location");

            if (! isNone (found))
                return found;
        }

        if (hasOld)
            return old;

        return candidateFolder (root, { "Common Files", "VST3", lookup.makerName });
    }
}

juce::File findVST3Location (const PluginLookup& lookup)
{
    // Whatever form the new plug-in has, written inside an earlier bundle it would be no plug-in
    // at all, and the earlier bundle would stay half in place: the bundle is replaced as a whole.
    return outsideBundle (findVST3Folder (lookup), lookup.itemName);
}

juce::File findVST2Location (const PluginLookup& lookup)
{
    auto& name = lookup.itemName;
    auto& root = lookup.root;
    juce::File old (lookup.savedLocation);
    bool hasOld = lookup.savedLocation.isNotEmpty() && old.isDirectory();

    if (auto earlier = findFileInSavedLocation (lookup); ! isNone (earlier))
        return earlier;

    const juce::File preferred[] = { candidateFolder (root, { "Steinberg", "VSTPlugins" }),
                                     candidateFolder (root, { "VSTPlugins" }),
                                     candidateFolder (root, { "Common Files", "Steinberg", "VST2" }) };

    for (auto& folder : preferred)
    {
        if (! folder.isDirectory())
            continue;

        auto file = firstMatch (folder, juce::File::findFiles, name, lookup);

        if (! isNone (file))
            return file.getParentDirectory();
    }

    if (hasOld)
        return old;

    auto& maker = lookup.makerName;
    const juce::File defaults[] = { candidateFolder (root, { "Steinberg", "VSTPlugins", maker }),
                                    candidateFolder (root, { "VSTPlugins", maker }),
                                    candidateFolder (root, { "Common Files", "Steinberg", "VST2", maker }) };

    for (auto& folder : defaults)
        if (folder.isDirectory())
            return folder;

    for (int i = 0; i < 3; ++i)
        if (preferred[i].isDirectory())
            return defaults[i];

    return defaults[1];
}

namespace
{
    /** The machine a PE binary says it is built for (0x8664, 0x14c, ...), or 0 for no PE binary. */
    int peMachine (const juce::File& file)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk() || in.readShort() != 0x5a4d || ! in.setPosition (0x3c))
            return 0;

        auto header = in.readInt();

        if (header <= 0 || ! in.setPosition (header) || in.readInt() != 0x00004550)
            return 0;

        return (int) (juce::uint16) in.readShort();
    }
}

juce::File findCLAPLocation (const PluginLookup& lookup, bool sixtyFourBit)
{
    auto& name = lookup.itemName;
    auto& root = lookup.root;
    juce::File old (lookup.savedLocation);
    bool hasOld = lookup.savedLocation.isNotEmpty() && old.isDirectory();

    if (auto earlier = findFileInSavedLocation (lookup); ! isNone (earlier))
        return earlier;

    auto preferred = candidateFolder (root, { "Common Files", "CLAP" });

    if (preferred.isDirectory())
    {
        auto file = firstMatch (preferred, juce::File::findFiles, name, lookup);

        if (! isNone (file))
        {
            lookup.log ("File found after search in preferred location");
            return file.getParentDirectory();
        }
    }

    // Where there is no Program Files folder of the item's width, no host of that width runs.
    auto own =
        root.isEmpty() ? juce::File() : SystemFolders::getLocalApplicationData().getChildFile ("Programs/Common/CLAP");

    if (own.isDirectory())
    {
        // A copy of the other width stays for its own host: the page writes beside it, not over it.
        juce::Array<juce::File> found;
        auto search = lookup.search != nullptr ? lookup.search : FileSearch (searchWithoutWindow);
        search (found, juce::File::findFiles, own, true, name, true, nullptr, lookup.lister);

        for (auto& file : found)
        {
            if (peMachine (file) == (sixtyFourBit ? 0x8664 : 0x14c))
            {
                lookup.log ("File found after search in user location");
                return file.getParentDirectory();
            }
        }
    }

    if (hasOld)
        return old;

    return candidateFolder (root, { "Common Files", "CLAP", lookup.makerName });
}

juce::File findAAXLocation (const PluginLookup& lookup, bool& noPlugInFolder)
{
    auto& name = lookup.itemName;
    auto& root = lookup.root;
    juce::File old (lookup.savedLocation);
    bool hasOld = lookup.savedLocation.isNotEmpty() && old.isDirectory();
    auto preferred = candidateFolder (root, { "Common Files", "Avid", "Audio", "Plug-Ins" });
    auto fallback = candidateFolder (root, { "Common Files", "Avid", "Audio", "Plug-Ins", lookup.makerName });

    if (hasOld)
    {
        if (old.getChildFile (name).isDirectory())
        {
            lookup.log ("File found in old location");
            return old;
        }

        auto folder = firstMatch (old, juce::File::findDirectories, name, lookup);

        if (! isNone (folder))
            return folder.getParentDirectory();
    }

    if (preferred.isDirectory())
    {
        auto folder = firstMatch (preferred, juce::File::findDirectories, name, lookup);

        if (! isNone (folder))
            return folder.getParentDirectory();
    }

    if (hasOld)
        return old;

    noPlugInFolder = ! fallback.isDirectory() && ! preferred.isDirectory();
    return fallback;
}

juce::File findProgramLocation (const PluginLookup& lookup, const juce::String& programFileName,
                                const juce::File& recorded)
{
    // A program is found where it was put, never by a walk: Program Files holds every program of
    // the machine, and a folder of the same name there may be another maker's.
    auto holdsProgram = [&] (const juce::File& folder)
    { return folder != juce::File() && folder.getChildFile (lookup.itemName).getChildFile (programFileName).existsAsFile(); };

    if (holdsProgram (recorded))
    {
        lookup.log ("Program found in the installation record");
        return recorded;
    }

    juce::File old (lookup.savedLocation);
    bool hasOld = lookup.savedLocation.isNotEmpty() && juce::File::isAbsolutePath (lookup.savedLocation) && old.isDirectory();

    if (hasOld && holdsProgram (old))
    {
        lookup.log ("Program found in old location");
        return old;
    }

    if (hasOld)
        return old;

    return candidateFolder (lookup.root, { lookup.makerName });
}
