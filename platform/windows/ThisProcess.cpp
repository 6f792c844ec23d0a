#include "platform/ThisProcess.h"

#include <windows.h>

#include <cstdint>

namespace
{
    size_t pageSize()
    {
        SYSTEM_INFO info {};
        GetSystemInfo (&info);
        return info.dwPageSize;
    }

    // A loader maps an image's sections from the file only when they lie in the file as they lie
    // in memory, page by page; otherwise it reads them (Wine does, into private memory that has
    // no file behind it), and pages dropped there would come back as zeros.
    bool isMappedPageByPage (const void* address)
    {
        HMODULE module = nullptr;

        if (! GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  static_cast<LPCWSTR> (address), &module))
            return false;

        auto base = reinterpret_cast<const char*> (module);
        auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);

        if (dos->e_magic != IMAGE_DOS_SIGNATURE)
            return false;

        auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*> (base + dos->e_lfanew);

        if (nt->Signature != IMAGE_NT_SIGNATURE)
            return false;

        auto page = pageSize();
        auto fileAlignment = (size_t) nt->OptionalHeader.FileAlignment;
        auto sectionAlignment = (size_t) nt->OptionalHeader.SectionAlignment;
        return fileAlignment != 0 && fileAlignment % page == 0 && sectionAlignment % page == 0;
    }
}

namespace ThisProcess
{
    // A windowed program gets no console signals; ending the session reaches it as a close.
    void catchStopSignals() {}

    bool takeStopSignal()
    {
        return false;
    }

    bool isReadOnlyFileMapping (const void* data, size_t size)
    {
        if (size == 0)
            return false;

        // Every region over the bytes must be read-only and either a view of a file or an image
        // section that the loader mapped from its file.
        auto next = reinterpret_cast<std::uintptr_t> (data);
        auto end = next + size;

        while (next < end)
        {
            MEMORY_BASIC_INFORMATION region {};

            if (VirtualQuery (reinterpret_cast<const void*> (next), &region, sizeof (region)) != sizeof (region))
                return false;

            if (region.State != MEM_COMMIT || region.Protect != PAGE_READONLY)
                return false;

            if (region.Type == MEM_IMAGE)
            {
                if (! isMappedPageByPage (reinterpret_cast<const void*> (next)))
                    return false;
            }
            else if (region.Type != MEM_MAPPED)
            {
                return false;
            }

            next = reinterpret_cast<std::uintptr_t> (region.BaseAddress) + region.RegionSize;
        }

        return true;
    }

    void releaseReadPages (const void* data, size_t size)
    {
        auto page = pageSize();
        auto first = (reinterpret_cast<std::uintptr_t> (data) + page - 1) & ~(std::uintptr_t) (page - 1);
        auto last = (reinterpret_cast<std::uintptr_t> (data) + size) & ~(std::uintptr_t) (page - 1);

        if (first >= last)
            return;

        auto pages = reinterpret_cast<void*> (first);

        // Wine drops the pages of a mapped file at once when they are reset, and reads them from the
        // file again when they are touched. Windows refuses a reset of a file's pages (it changes
        // nothing then) but takes pages that were never locked out of the working set when they are
        // unlocked; it reads them again from the file as well.
        VirtualAlloc (pages, last - first, MEM_RESET, PAGE_READONLY);
        VirtualUnlock (pages, last - first);
    }
}
