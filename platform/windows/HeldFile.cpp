#include "platform/HeldFile.h"

#include <windows.h>

struct HeldFile::Handle
{
    HANDLE file = INVALID_HANDLE_VALUE;
};

HeldFile::HeldFile (std::unique_ptr<Handle> h) : handle (std::move (h)) {}

HeldFile::~HeldFile()
{
    CloseHandle (handle->file);
}

std::unique_ptr<HeldFile> HeldFile::hold (const juce::File& file)
{
    // Read sharing only: a writer, a rename or a deletion is refused while this handle is open; a
    // file that someone already holds open for writing (a download still under way) cannot be held.
    auto h = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (h == INVALID_HANDLE_VALUE)
        return {};

    BY_HANDLE_FILE_INFORMATION info {};

    if (! GetFileInformationByHandle (h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        CloseHandle (h);
        return {};
    }

    auto handle = std::make_unique<Handle>();
    handle->file = h;
    return std::unique_ptr<HeldFile> (new HeldFile (std::move (handle)));
}
