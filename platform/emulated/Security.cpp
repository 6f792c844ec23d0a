#include "platform/Security.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    Security::RedirectionTrust redirectionTrust;
}

namespace Security
{
    bool secureProgramFolder (const juce::File& folder)
    {
        auto path = folder.getFullPathName().toRawUTF8();
        struct stat info;

        if (lstat (path, &info) != 0)
        {
            if (! folder.createDirectory())
                return false;
        }
        else if (! S_ISDIR (info.st_mode))
        {
            return false; // a link or a file in the way
        }

        if (lstat (path, &info) != 0 || ! S_ISDIR (info.st_mode))
            return false;

        // Root takes another user's folder over, as an administrator takes ownership on Windows;
        // anyone else leaves it to its owner.
        if (info.st_uid != geteuid() && info.st_uid != 0 && (geteuid() != 0 || chown (path, 0, 0) != 0))
            return false;

        return chmod (path, 0755) == 0 && isOwnedByAdministrators (folder);
    }

    bool isOwnedByAdministrators (const juce::File& folder)
    {
        struct stat info;

        if (lstat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
            return false;

        return info.st_uid == geteuid() || info.st_uid == 0;
    }

    bool getLinkOwner (const juce::File& link, juce::String& ownerName, bool& trusted)
    {
        struct stat info;

        if (lstat (link.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return false;

        auto* account = getpwuid (info.st_uid);
        ownerName = account != nullptr ? juce::String::fromUTF8 (account->pw_name) : juce::String ((int) info.st_uid);
        trusted = info.st_uid == geteuid() || info.st_uid == 0;
        return true;
    }

    // The emulated system has no such policy, nor does this layer refuse links by their maker:
    // the answer says so rather than pretend.
    RedirectionTrust enableRedirectionTrust()
    {
        redirectionTrust = { RedirectionTrust::State::notAvailable, 0 };
        return redirectionTrust;
    }

    RedirectionTrust getRedirectionTrust()
    {
        return redirectionTrust;
    }
}
