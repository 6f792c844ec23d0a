/*
 * Writes, reads and deletes keys below HKEY_LOCAL_MACHINE, in the 64-bit view whatever the
 * program's own bitness. The functions share no state: the writer and the reader open a key for
 * themselves and close it before they return. Failure comes back as false, without the system's
 * error code.
 */
#include "platform/Registry.h"

#include <windows.h>

namespace
{
    // A 32-bit program would otherwise reach the WOW6432Node copy of SOFTWARE.
    constexpr REGSAM view64 = KEY_WOW64_64KEY;
}

namespace Registry
{
    // Creates the key or opens the one already there; values it holds that are not in the list
    // stay as they are.
    bool writeMachineKey (const juce::String& keyPath, const std::vector<Value>& values)
    {
        HKEY key = nullptr;

        if (RegCreateKeyExW (HKEY_LOCAL_MACHINE, keyPath.toWideCharPointer(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_SET_VALUE | view64, nullptr, &key, nullptr)
            != ERROR_SUCCESS)
            return false;

        bool ok = true;

        for (auto& value : values)
        {
            LONG result;

            if (value.isNumber)
            {
                DWORD number = value.number;
                result = RegSetValueExW (key, value.name.toWideCharPointer(), 0, REG_DWORD,
                                         reinterpret_cast<const BYTE*> (&number), sizeof (number));
            }
            else
            {
                auto text = value.text.toWideCharPointer();
                // REG_SZ data is counted in bytes with its ending null: "abc" gives (3 + 1) * 2 =
                // 8.
                auto bytes = (DWORD) ((wcslen (text) + 1) * sizeof (wchar_t));
                result = RegSetValueExW (key, value.name.toWideCharPointer(), 0, REG_SZ,
                                         reinterpret_cast<const BYTE*> (text), bytes);
            }

            // One failure makes the result false for good, but the remaining values are still
            // written.
            ok = result == ERROR_SUCCESS && ok;
        }

        RegCloseKey (key);
        return ok;
    }

    bool readMachineText (const juce::String& keyPath, const juce::String& valueName, juce::String& text)
    {
        HKEY key = nullptr;

        if (RegOpenKeyExW (HKEY_LOCAL_MACHINE, keyPath.toWideCharPointer(), 0, KEY_QUERY_VALUE | view64, &key)
            != ERROR_SUCCESS)
            return false;

        DWORD type = 0, bytes = 0;
        auto name = valueName.toWideCharPointer();
        // With no buffer this first query yields only type and size; a value of another type
        // counts as failure.
        auto ok = RegQueryValueExW (key, name, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS && type == REG_SZ;

        if (ok)
        {
            // The stored text need not end in a null: one more character than it holds, zeroed.
            juce::HeapBlock<wchar_t> buffer (bytes / sizeof (wchar_t) + 1, true);
            // A value that has grown since the first query does not fit the size in bytes and
            // fails here, leaving text unchanged.
            ok = RegQueryValueExW (key, name, nullptr, &type, reinterpret_cast<BYTE*> (buffer.get()), &bytes)
                     == ERROR_SUCCESS
                 && type == REG_SZ;

            if (ok)
                text = juce::String (buffer.get(), bytes / sizeof (wchar_t));
        }

        RegCloseKey (key);
        return ok;
    }

    bool deleteMachineKey (const juce::String& keyPath)
    {
        // A key that is already gone counts as deleted. One that still has subkeys is not removed,
        // and the result is false.
        auto result = RegDeleteKeyExW (HKEY_LOCAL_MACHINE, keyPath.toWideCharPointer(), view64, 0);
        return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
    }
}
