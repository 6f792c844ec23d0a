#include "platform/Registry.h"

#include <windows.h>

namespace
{
    // A 32-bit program would otherwise reach the WOW6432Node copy of SOFTWARE.
    constexpr REGSAM view64 = KEY_WOW64_64KEY;
}

namespace Registry
{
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
                auto bytes = (DWORD) ((wcslen (text) + 1) * sizeof (wchar_t));
                result = RegSetValueExW (key, value.name.toWideCharPointer(), 0, REG_SZ,
                                         reinterpret_cast<const BYTE*> (text), bytes);
            }

            ok = result == ERROR_SUCCESS && ok;
        }

        RegCloseKey (key);
        return ok;
    }

    bool readMachineKey (const juce::String& keyPath, std::vector<Value>& values)
    {
        HKEY key = nullptr;

        if (RegOpenKeyExW (HKEY_LOCAL_MACHINE, keyPath.toWideCharPointer(), 0, KEY_QUERY_VALUE | view64, &key)
            != ERROR_SUCCESS)
            return false;

        for (DWORD index = 0;; ++index)
        {
            wchar_t name[16384];
            DWORD nameLength = 16384;
            DWORD type = 0;
            BYTE data[8192] = {};
            DWORD dataSize = sizeof (data) - sizeof (wchar_t);

            if (RegEnumValueW (key, index, name, &nameLength, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
                break;

            Value value;
            value.name = juce::String (name, nameLength);

            if (type == REG_DWORD && dataSize == sizeof (DWORD))
            {
                DWORD number;
                memcpy (&number, data, sizeof (number));
                value.number = number;
                value.isNumber = true;
            }
            else if (type == REG_SZ || type == REG_EXPAND_SZ)
            {
                value.text = juce::String (reinterpret_cast<const wchar_t*> (data), dataSize / sizeof (wchar_t));
                value.text = value.text.upToFirstOccurrenceOf (juce::String::charToString (0), false, false);
            }

            values.push_back (value);
        }

        RegCloseKey (key);
        return true;
    }

    bool deleteMachineKey (const juce::String& keyPath)
    {
        auto result = RegDeleteKeyExW (HKEY_LOCAL_MACHINE, keyPath.toWideCharPointer(), view64, 0);
        return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
    }
}
