#include "install/UninstallRecord.h"

#include "install/FileOperations.h"
#include "install/ItemShortcuts.h"
#include "install/PathRules.h"
#include "platform/FileSystem.h"
#include "platform/SystemFolders.h"

namespace
{
    void addList (juce::XmlElement& parent, const char* tag, const juce::StringArray& paths)
    {
        for (auto& path : paths)
            parent.createNewChildElement (tag)->setAttribute ("path", path);
    }

    juce::StringArray readList (const juce::XmlElement& parent, const char* tag)
    {
        juce::StringArray paths;

        for (auto* element : parent.getChildWithTagNameIterator (tag))
            paths.add (element->getStringAttribute ("path"));

        return paths;
    }

    void writeFile (juce::XmlElement& element, const RecordedFile& file)
    {
        element.setAttribute ("size", juce::String (file.size));
        element.setAttribute ("crc", juce::String::toHexString ((juce::int64) file.crc).paddedLeft ('0', 8));
    }

    RecordedFile readFile (const juce::XmlElement& element, const juce::String& path)
    {
        return { path, element.getStringAttribute ("size").getLargeIntValue(),
                 (juce::uint32) element.getStringAttribute ("crc").getHexValue64() };
    }

    /** A path below an item that stays below it. */
    bool isSafeBelow (const juce::String& path)
    {
        return path.isNotEmpty() && PathRules::isSafeRelativePath (path);
    }
}

juce::String RunJournal::makeId()
{
    return juce::String::toHexString ((juce::int64) (juce::uint32) juce::Random().nextInt()).paddedLeft ('0', 8);
}

bool RunJournal::isRunCopyOf (const juce::String& name, const juce::String& itemName)
{
    for (auto* mark : { newMark, oldMark, ".marquill-removing-" })
    {
        auto prefix = itemName + mark;

        if (name.length() == prefix.length() + 8 && name.startsWithIgnoreCase (prefix) &&
            name.substring (prefix.length()).toLowerCase().containsOnly ("0123456789abcdef"))
            return true;
    }

    return false;
}

bool RunJournal::isTemporaryCopyOf (const juce::String& name, const juce::String& itemName)
{
    auto isHex = [] (const juce::String& digits) { return digits.toLowerCase().containsOnly ("0123456789abcdef"); };
    auto prefix = "." + itemName + "_temp";
    auto suffixStart = name.lastIndexOfIgnoreCase (newMark);

    if (! name.startsWithIgnoreCase (prefix) || suffixStart < prefix.length() + 1 || suffixStart > prefix.length() + 8)
        return false;

    auto id = name.substring (suffixStart + juce::String (newMark).length());
    return isHex (name.substring (prefix.length(), suffixStart)) && id.length() == 8 && isHex (id);
}

juce::File UninstallRecord::getProductFolder (const juce::String& makerName, const juce::String& productName)
{
    return SystemFolders::getSpecialLocation (juce::File::commonApplicationDataDirectory)
        .getChildFile (makerName)
        .getChildFile (productName);
}

juce::File UninstallRecord::getRecordFile (const juce::File& productFolder)
{
    return productFolder.getChildFile ("Uninstall.xml");
}

juce::File UninstallRecord::getUninstallerFile (const juce::File& productFolder)
{
    // The program's name carries the system's own extension for programs (".exe" on Windows).
    auto extension = SystemFolders::getSpecialLocation (juce::File::currentExecutableFile).getFileExtension();
    return productFolder.getChildFile ("Uninstall" + extension);
}

bool UninstallRecord::save (const juce::File& file) const
{
    juce::XmlElement xml ("UNINSTALL_RECORD");
    xml.setAttribute ("maker", makerName);
    xml.setAttribute ("product", productName);
    xml.setAttribute ("fullName", fullName);
    xml.setAttribute ("productNameAdd", productNameAdd);
    xml.setAttribute ("version", version);

    for (auto& item : items)
    {
        auto* element = xml.createNewChildElement ("ITEM");
        element->setAttribute ("path", item.getDestination().getFullPathName());
        element->setAttribute ("kind", item.isFolder ? "folder" : "file");

        if (item.searchPattern.isNotEmpty())
            element->setAttribute ("pattern", item.searchPattern);

        if (item.sharedSettingsKey.isNotEmpty())
            element->setAttribute ("settings", item.sharedSettingsKey);

        if (item.program.isNotEmpty())
            element->setAttribute ("program", item.program);

        for (auto& shortcut : item.shortcuts)
        {
            auto* child = element->createNewChildElement ("SHORTCUT");
            child->setAttribute ("path", shortcut.link.getFullPathName());
            child->setAttribute ("description", shortcut.description);

            if (shortcut.size >= 0)
                writeFile (*child, { {}, shortcut.size, shortcut.crc });
        }

        if (! item.hasRecordedFiles)
            continue;

        element->setAttribute ("files", "recorded");

        for (auto& recorded : item.files)
        {
            if (recorded.path.isEmpty())
            {
                writeFile (*element, recorded);
                continue;
            }

            auto* child = element->createNewChildElement ("FILE");
            child->setAttribute ("path", recorded.path);
            writeFile (*child, recorded);
        }
    }

    addList (xml, "MADE_FOLDER", madeFolders);

    if (hasRun)
    {
        auto* runElement = xml.createNewChildElement ("RUN");
        runElement->setAttribute ("id", run.id);
        runElement->setAttribute ("state", run.committed ? "committed" : "started");
        addList (*runElement, "MADE_FOLDER", run.madeFolders);

        for (auto& change : run.changes)
        {
            auto* element = runElement->createNewChildElement ("CHANGE");
            element->setAttribute ("path", change.destination.getFullPathName());
            element->setAttribute ("kind", change.isFolder ? "folder" : "file");
            element->setAttribute ("byFile", change.changedFileByFile ? 1 : 0);
            element->setAttribute ("existed", change.existed ? 1 : 0);
            addList (*element, "REPLACED", change.replaced);
            addList (*element, "CREATED", change.created);
            addList (*element, "OBSOLETE", change.obsolete);
            addList (*element, "FOLDER", change.folders);
            addList (*element, "MADE_FOLDER", change.madeFolders);
        }
    }

    if (! logo.isEmpty())
        xml.createNewChildElement ("LOGO")->addTextElement (logo.toBase64Encoding());

    if (! file.getParentDirectory().createDirectory())
        return false;

    // The new record takes the folder's rights, and the rename leaves no moment without a record.
    // It is written under the one name the next run removes as a leftover should this run stop.
    auto written = file.getSiblingFile (file.getFileName() + RunJournal::newMark + RunJournal::makeId());
    auto text = xml.toString();

    if (! FileOperations::writeNewChecked (written, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return false;

    if (FileSystem::replaceFile (written, file))
        return true;

    written.deleteFile();
    return false;
}

bool UninstallRecord::load (const juce::File& file)
{
    auto xml = juce::parseXMLIfTagMatches (file, "UNINSTALL_RECORD");

    if (xml == nullptr)
        return false;

    UninstallRecord loaded;
    loaded.makerName = xml->getStringAttribute ("maker");
    loaded.productName = xml->getStringAttribute ("product");
    loaded.fullName = xml->getStringAttribute ("fullName");
    loaded.productNameAdd = xml->getStringAttribute ("productNameAdd");
    loaded.version = xml->getStringAttribute ("version");

    for (auto* element : xml->getChildWithTagNameIterator ("ITEM"))
    {
        // A path that is no full path would be taken from the working folder.
        auto path = element->getStringAttribute ("path");

        if (! juce::File::isAbsolutePath (path))
            return false;

        juce::File destination (path);
        InstallItem item;
        item.name = destination.getFileName();
        item.folder = destination.getParentDirectory();
        item.isFolder = element->getStringAttribute ("kind") == "folder";
        item.searchPattern = element->getStringAttribute ("pattern");
        item.hasRecordedFiles = element->getStringAttribute ("files") == "recorded";
        item.sharedSettingsKey = element->getStringAttribute ("settings");
        item.program = element->getStringAttribute ("program");

        // The program lies in its item: a name that climbs out would lend its icon and shortcuts
        // to anything.
        if (item.program.isNotEmpty() && (! item.isFolder || ! isSafeBelow (item.program)))
            return false;

        for (auto* child : element->getChildWithTagNameIterator ("SHORTCUT"))
        {
            auto link = child->getStringAttribute ("path");

            // A shortcut is removed by its path: only a link file, of a program's item.
            if (! juce::File::isAbsolutePath (link) || ! link.endsWithIgnoreCase (".lnk") || item.program.isEmpty())
                return false;

            ItemShortcut shortcut { juce::File (link), child->getStringAttribute ("description") };

            if (child->hasAttribute ("size"))
            {
                auto bytes = readFile (*child, {});
                shortcut.size = bytes.size;
                shortcut.crc = bytes.crc;
            }

            item.shortcuts.push_back (shortcut);
        }

        if (item.hasRecordedFiles && ! item.isFolder)
            item.files.push_back (readFile (*element, {}));

        for (auto* child : element->getChildWithTagNameIterator ("FILE"))
        {
            auto below = child->getStringAttribute ("path");

            // A name that climbs out of its item would let the record remove anything.
            if (! item.isFolder || ! isSafeBelow (below))
                return false;

            item.files.push_back (readFile (*child, below));
        }

        loaded.items.push_back (item);
    }

    loaded.madeFolders = readList (*xml, "MADE_FOLDER");

    if (auto* runElement = xml->getChildByName ("RUN"))
    {
        loaded.hasRun = true;
        loaded.run.id = runElement->getStringAttribute ("id");
        loaded.run.committed = runElement->getStringAttribute ("state") == "committed";
        loaded.run.madeFolders = readList (*runElement, "MADE_FOLDER");

        for (auto& made : loaded.run.madeFolders)
            if (! juce::File::isAbsolutePath (made))
                return false;

        // The id becomes part of file names: only what this program writes is taken.
        if (loaded.run.id.length() != 8 || ! loaded.run.id.containsOnly ("0123456789abcdef"))
            return false;

        for (auto* element : runElement->getChildWithTagNameIterator ("CHANGE"))
        {
            auto path = element->getStringAttribute ("path");

            if (! juce::File::isAbsolutePath (path))
                return false;

            RunJournal::Change change;
            change.destination = juce::File (path);
            change.isFolder = element->getStringAttribute ("kind") == "folder";
            change.changedFileByFile = element->getBoolAttribute ("byFile");
            change.existed = element->getBoolAttribute ("existed");
            change.replaced = readList (*element, "REPLACED");
            change.created = readList (*element, "CREATED");
            change.obsolete = readList (*element, "OBSOLETE");
            change.folders = readList (*element, "FOLDER");
            change.madeFolders = readList (*element, "MADE_FOLDER");

            for (auto* list : { &change.replaced, &change.created, &change.obsolete, &change.folders })
                for (auto& below : *list)
                    if (! isSafeBelow (below))
                        return false;

            for (auto& made : change.madeFolders)
                if (! juce::File::isAbsolutePath (made))
                    return false;

            loaded.run.changes.push_back (change);
        }
    }

    for (auto& made : loaded.madeFolders)
        if (! juce::File::isAbsolutePath (made))
            return false;

    if (auto* logoElement = xml->getChildByName ("LOGO"))
        loaded.logo.fromBase64Encoding (logoElement->getAllSubText().trim());

    *this = std::move (loaded);
    return true;
}

void UninstallRecord::keepEarlierItems (const UninstallRecord& earlier)
{
    for (auto& old : earlier.items)
    {
        bool listed = false;

        for (auto& item : items)
            listed = listed || item.getDestination().getFullPathName().equalsIgnoreCase (old.getDestination().getFullPathName());

        if (! listed && ! isGone (old))
            items.push_back (old);
    }

    for (auto& made : earlier.madeFolders)
        if (! madeFolders.contains (made, true))
            madeFolders.add (made);
}

const InstallItem* UninstallRecord::findItem (const juce::File& destination) const
{
    for (auto& item : items)
        if (item.getDestination().getFullPathName().equalsIgnoreCase (destination.getFullPathName()))
            return &item;

    return nullptr;
}

bool UninstallRecord::isGone (const InstallItem& item)
{
    auto destination = item.getDestination();

    // A shortcut left behind (its removal failed) keeps the item in the record, so that the next
    // removal takes it away.
    for (auto& shortcut : item.shortcuts)
        if (shortcut.link.existsAsFile() && ItemShortcuts::isStillOurs (shortcut, item.getProgram()))
            return false;

    // In the library and a program's folder, a recorded file the user changed since is theirs now,
    // as is everything they put there; plug-ins and bundles are the product's whatever became of them.
    if (item.hasRecordedFiles && (item.searchPattern.isNotEmpty() || item.program.isNotEmpty()))
    {
        for (auto& recorded : item.files)
            if (FileOperations::matchesRecordedFile (destination.getChildFile (recorded.path), recorded))
                return false;

        return true;
    }

    if (item.searchPattern.isEmpty() || ! destination.isDirectory() || destination.isSymbolicLink())
        return ! destination.exists() && ! destination.isSymbolicLink();

    // The library keeps the user's own files: only the pattern's files were the product's.
    return destination.findChildFiles (juce::File::findFiles, true, item.searchPattern, juce::File::FollowSymlinks::no)
        .isEmpty();
}

std::vector<InstallItem> UninstallRecord::getRemainingItems() const
{
    std::vector<InstallItem> remaining;

    for (auto& item : items)
        if (! isGone (item))
            remaining.push_back (item);

    return remaining;
}
