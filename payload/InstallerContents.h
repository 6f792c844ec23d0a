#pragma once

#include "payload/MakerIdentity.h"
#include "payload/PayloadChunks.h"

/** What one installer carries: its payload, the maker it installs for, and the uninstaller it
    leaves on the machine. Each installer's own entry point hands them down. */
struct InstallerContents
{
    PayloadChunks payload;
    MakerIdentity maker;
    PayloadChunk uninstaller {};
};

/** The contents linked into this executable, beside its payload; only an installer's entry
    point and the test programs (which link a sample payload) call it. */
InstallerContents getEmbeddedInstallerContents();
