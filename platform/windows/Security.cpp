#include "platform/Security.h"

#include <windows.h>

#include <aclapi.h>

namespace
{
    // The redirection trust policy as the system declares it (PROCESS_MITIGATION_POLICY's
    // ProcessRedirectionTrustPolicy and PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY, whose flags
    // are one DWORD): older MinGW headers lack both. The policy is passed as a DWORD, which is
    // how the 32-bit and 64-bit calling conventions pass the enumeration.
    constexpr DWORD processRedirectionTrustPolicy = 16;
    constexpr DWORD enforceRedirectionTrust = 1u << 0;

    struct RedirectionTrustPolicy
    {
        DWORD flags;
    };

    using SetProcessMitigationPolicyFunction = BOOL (WINAPI*) (DWORD, PVOID, SIZE_T);
    using GetProcessMitigationPolicyFunction = BOOL (WINAPI*) (HANDLE, DWORD, PVOID, SIZE_T);

    // Constant-initialised: the entry point asks before the C++ runtime has run any initialiser.
    Security::RedirectionTrust redirectionTrust {};
}

namespace Security
{
    namespace
    {
        struct WellKnownSid
        {
            explicit WellKnownSid (WELL_KNOWN_SID_TYPE type)
            {
                DWORD size = sizeof (bytes);
                valid = CreateWellKnownSid (type, nullptr, bytes, &size) != FALSE;
            }

            PSID get() { return valid ? static_cast<PSID> (bytes) : nullptr; }

            BYTE bytes[SECURITY_MAX_SID_SIZE] = {};
            bool valid = false;
        };

        bool isFolderAndNoLink (const juce::File& folder)
        {
            auto attributes = GetFileAttributesW (folder.getFullPathName().toWideCharPointer());
            return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                   (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        }

        bool isRunningUser (PSID sid)
        {
            HANDLE token = nullptr;

            if (! OpenProcessToken (GetCurrentProcess(), TOKEN_QUERY, &token))
                return false;

            alignas (TOKEN_USER) BYTE buffer[sizeof (TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
            DWORD size = 0;
            auto ok = GetTokenInformation (token, TokenUser, buffer, sizeof (buffer), &size);
            CloseHandle (token);
            return ok && EqualSid (reinterpret_cast<TOKEN_USER*> (buffer)->User.Sid, sid);
        }
    }

    bool secureProgramFolder (const juce::File& folder)
    {
        auto path = folder.getFullPathName();

        if (GetFileAttributesW (path.toWideCharPointer()) == INVALID_FILE_ATTRIBUTES && ! folder.createDirectory())
            return false;

        // A junction made by a user would take the new rights, and our files, somewhere else.
        if (! isFolderAndNoLink (folder))
            return false;

        WellKnownSid administrators (WinBuiltinAdministratorsSid), system (WinLocalSystemSid),
            users (WinBuiltinUsersSid), creatorOwner (WinCreatorOwnerSid);

        if (administrators.get() == nullptr || system.get() == nullptr || users.get() == nullptr ||
            creatorOwner.get() == nullptr)
            return false;

        // Nobody but administrators and the system may add to the folder itself, which holds a
        // program that administrators run (a planted DLL beside it would run with it). Below it,
        // the content library keeps what ProgramData gives users everywhere: they may add files
        // and folders there (their own presets and samples) and own what they add.
        struct Grant
        {
            PSID sid;
            DWORD rights;
            DWORD inheritance;
        };

        const Grant grants[] = {
            { administrators.get(), GENERIC_ALL, SUB_CONTAINERS_AND_OBJECTS_INHERIT },
            { system.get(), GENERIC_ALL, SUB_CONTAINERS_AND_OBJECTS_INHERIT },
            { users.get(), GENERIC_READ | GENERIC_EXECUTE, SUB_CONTAINERS_AND_OBJECTS_INHERIT },
            { users.get(), FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES,
              SUB_CONTAINERS_ONLY_INHERIT | INHERIT_ONLY },
            { creatorOwner.get(), GENERIC_ALL, SUB_CONTAINERS_AND_OBJECTS_INHERIT | INHERIT_ONLY },
        };

        EXPLICIT_ACCESS_W access[juce::numElementsInArray (grants)] = {};

        for (size_t i = 0; i < juce::numElementsInArray (grants); ++i)
        {
            access[i].grfAccessPermissions = grants[i].rights;
            access[i].grfAccessMode = GRANT_ACCESS;
            access[i].grfInheritance = grants[i].inheritance;
            access[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
            access[i].Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
            access[i].Trustee.ptstrName = static_cast<LPWSTR> (grants[i].sid);
        }

        PACL acl = nullptr;

        if (SetEntriesInAclW ((ULONG) juce::numElementsInArray (access), access, nullptr, &acl) != ERROR_SUCCESS)
            return false;

        // The owner first of all: the owner of a folder can always change its rights again.
        auto result = SetNamedSecurityInfoW (const_cast<LPWSTR> (path.toWideCharPointer()), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                 PROTECTED_DACL_SECURITY_INFORMATION,
                                             administrators.get(), nullptr, acl, nullptr);
        LocalFree (acl);
        return result == ERROR_SUCCESS;
    }

    bool isOwnedByAdministrators (const juce::File& folder)
    {
        if (! isFolderAndNoLink (folder))
            return false;

        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;

        if (GetNamedSecurityInfoW (folder.getFullPathName().toWideCharPointer(), SE_FILE_OBJECT,
                                   OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                                   &descriptor) != ERROR_SUCCESS)
            return false;

        WellKnownSid administrators (WinBuiltinAdministratorsSid), system (WinLocalSystemSid);
        auto trusted =
            owner != nullptr && ((administrators.get() != nullptr && EqualSid (owner, administrators.get())) ||
                                 (system.get() != nullptr && EqualSid (owner, system.get())) || isRunningUser (owner));
        LocalFree (descriptor);
        return trusted;
    }

    bool getLinkOwner (const juce::File& link, juce::String& ownerName, bool& trusted)
    {
        // The link's own security descriptor: opened as the reparse point, not what it leads to.
        auto handle = CreateFileW (link.getFullPathName().toWideCharPointer(), READ_CONTROL,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);

        if (handle == INVALID_HANDLE_VALUE)
            return false;

        BY_HANDLE_FILE_INFORMATION information {};
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        auto ok = GetFileInformationByHandle (handle, &information) &&
                  (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                  GetSecurityInfo (handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                   nullptr, &descriptor) == ERROR_SUCCESS &&
                  owner != nullptr;
        CloseHandle (handle);

        if (ok)
        {
            WellKnownSid administrators (WinBuiltinAdministratorsSid), system (WinLocalSystemSid);
            trusted = (administrators.get() != nullptr && EqualSid (owner, administrators.get())) ||
                      (system.get() != nullptr && EqualSid (owner, system.get())) || isRunningUser (owner);

            wchar_t name[256] = {}, domain[256] = {};
            DWORD nameSize = 256, domainSize = 256;
            SID_NAME_USE use;
            ownerName = LookupAccountSidW (nullptr, owner, name, &nameSize, domain, &domainSize, &use)
                            ? (juce::String (domain).isEmpty() ? juce::String (name)
                                                               : juce::String (domain) + "\\" + juce::String (name))
                            : juce::String ("an unknown account");
        }

        LocalFree (descriptor);
        return ok;
    }

    // Runs at the entry point, before the C and C++ runtimes start: Win32 calls only.
    RedirectionTrust enableRedirectionTrust()
    {
        using State = RedirectionTrust::State;

        if (redirectionTrust.state != State::notAsked)
            return redirectionTrust;

        // Looked up at run time: kernel32 exports them from Windows 8 on only, and a 32-bit
        // installer must start on every Windows it supports.
        auto kernel = GetModuleHandleW (L"kernel32.dll");
        auto find = [kernel] (const char* name)
        { return kernel == nullptr ? nullptr : reinterpret_cast<void*> (GetProcAddress (kernel, name)); };
        auto setPolicy = reinterpret_cast<SetProcessMitigationPolicyFunction> (find ("SetProcessMitigationPolicy"));
        auto getPolicy = reinterpret_cast<GetProcessMitigationPolicyFunction> (find ("GetProcessMitigationPolicy"));

        // Without the read-back nothing could confirm the policy: it counts as missing.
        if (setPolicy == nullptr || getPolicy == nullptr)
        {
            redirectionTrust = { State::notAvailable, 0 };
            return redirectionTrust;
        }

        RedirectionTrustPolicy wanted { enforceRedirectionTrust };

        if (! setPolicy (processRedirectionTrustPolicy, &wanted, sizeof (wanted)))
        {
            redirectionTrust = { State::refused, (int) GetLastError() };
            return redirectionTrust;
        }

        // Only the system's own answer counts: a system may take the request and ignore it.
        RedirectionTrustPolicy inForce { 0 };

        if (! getPolicy (GetCurrentProcess(), processRedirectionTrustPolicy, &inForce, sizeof (inForce)))
            redirectionTrust = { State::unconfirmed, (int) GetLastError() };
        else if ((inForce.flags & enforceRedirectionTrust) != 0)
            redirectionTrust = { State::on, 0 };
        else
            redirectionTrust = { State::unconfirmed, 0 };

        return redirectionTrust;
    }

    RedirectionTrust getRedirectionTrust()
    {
        return redirectionTrust;
    }
}
