#include "platform/RunLock.h"

#include <windows.h>

// A named mutex is only looked at for its existence, never waited on: it exists while some
// process holds a handle to it, and Windows closes a process's handles however it ends.
struct RunLock::Handle
{
    HANDLE mutex = nullptr;
};

RunLock::RunLock() = default;

RunLock::~RunLock()
{
    release();
}

RunLock::Result RunLock::acquire (const juce::String& makerName, const juce::String& productName)
{
    release();
    error.clear();

    // The global namespace reaches runs in other sessions (another user, a service); a backslash
    // would make the rest of the name a namespace of its own.
    auto withoutBackslash = [] (const juce::String& name) { return name.replaceCharacter ('\\', '_'); };
    auto name = "Global\\Marquill." + withoutBackslash (makerName) + "." + withoutBackslash (productName);

    auto mutex = CreateMutexW (nullptr, FALSE, name.toWideCharPointer());
    auto lastError = GetLastError();

    if (mutex != nullptr && lastError == ERROR_ALREADY_EXISTS)
    {
        CloseHandle (mutex);
        return Result::heldByAnotherRun;
    }

    if (mutex == nullptr)
    {
        // A mutex that a run with other rights made (an elevated one) exists but cannot be opened.
        if (lastError == ERROR_ACCESS_DENIED)
            return Result::heldByAnotherRun;

        error = "The lock " + name + " cannot be made (error " + juce::String ((int) lastError) + ")";
        return Result::failed;
    }

    handle = std::make_unique<Handle>();
    handle->mutex = mutex;
    return Result::taken;
}

void RunLock::release()
{
    if (handle == nullptr)
        return;

    CloseHandle (handle->mutex);
    handle = nullptr;
}
