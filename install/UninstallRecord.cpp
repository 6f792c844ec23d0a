/*
 * Keeps the list of installed items as an XML file and compares it with the disk. The path helpers
 * place the record and the uninstaller in one product folder. An item is written as its path, kind
 * and pattern, and comes back with no more than these. Merging with an earlier record and listing
 * what remains both rest on isGone, which looks at the disk at the moment of the call.
 */
#include "install/UninstallRecord.h"

#include "platform/Platform.h"

juce::File UninstallRecord::getProductFolder (const juce::String& makerName, const juce::String& productName)
{
    return Platform::getSpecialLocation (juce::File::commonApplicationDataDirectory)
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
    auto extension = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileExtension();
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

        // Left out for an empty pattern: load then reads an empty one back, which stands for the
        // whole item.
        if (item.searchPattern.isNotEmpty())
            element->setAttribute ("pattern", item.searchPattern);
    }

    if (! logo.isEmpty())
        xml.createNewChildElement ("LOGO")->addTextElement (logo.toBase64Encoding());

    return file.getParentDirectory().createDirectory() && xml.writeTo (file);
}

bool UninstallRecord::load (const juce::File& file)
{
    auto xml = juce::parseXMLIfTagMatches (file, "UNINSTALL_RECORD");

    if (xml == nullptr)
        return false;

    // Filled aside and moved over this record at the end, so a bad item halfway through leaves the
    // old values whole.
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

        // One such path, or a missing one, rejects the whole record, not just its item.
        if (! juce::File::isAbsolutePath (path))
            return false;

        juce::File destination (path);
        InstallItem item;
        // C:\VST3\Foo.vst3 splits into the name Foo.vst3 and the folder C:\VST3, which
        // getDestination joins again. The payload prefix and settings keys stay empty.
        item.name = destination.getFileName();
        item.folder = destination.getParentDirectory();
        item.isFolder = element->getStringAttribute ("kind") == "folder";
        item.searchPattern = element->getStringAttribute ("pattern");
        loaded.items.push_back (item);
    }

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

        // Paths that differ in case alone name one item: D:\VST\A.dll matches d:\vst\a.dll, and
        // the newer entry stands.
        for (auto& item : items)
            listed = listed || item.getDestination().getFullPathName().equalsIgnoreCase (old.getDestination().getFullPathName());

        if (! listed && ! isGone (old))
            items.push_back (old);
    }
}

bool UninstallRecord::isGone (const InstallItem& item)
{
    auto destination = item.getDestination();

    // Anything but a real folder with a pattern counts as left while it exists. The separate link
    // test also keeps a link whose target is missing.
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
