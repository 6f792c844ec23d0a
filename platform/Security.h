#pragma once

#include <juce_core/juce_core.h>
#include "platform/RedirectionTrust.h"

/** Who owns a folder or a link, and who may change a folder: an installer that runs with
    administrator rights writes what administrators later run, and must not trust what a user
    could have put in its way. */
namespace Security
{
    /** Makes the folder (created when missing) one that only administrators can change, before a
        program that an administrator will run, or what such a program trusts, is written there:
        owned by the administrators, full control for them and the system, read and execute for
        users, nothing inherited from its parent. Where users may create folders (ProgramData), a
        user could otherwise make it first and plant or swap its files. The emulation makes it
        mode 0755, owned by the running user or root (root takes another user's folder over).
        False when that cannot be done, also when the folder is a link. */
    bool secureProgramFolder (const juce::File& folder);

    /** True when the folder exists, is no link, and belongs to the administrators, the system or
        the user running this program (the emulation: the running user or root): nobody else can
        have put it there. */
    bool isOwnedByAdministrators (const juce::File& folder);

    /** Who made a link (the link itself, not what it leads to): the account's name, and whether
        it is the administrators, the system or the user running this program. False when the
        file is no link or its owner cannot be read. */
    bool getLinkOwner (const juce::File& link, juce::String& ownerName, bool& trusted);
}
