#include "install/FileOperations.h"

namespace FileOperations
{
    bool writeChecked (const juce::File& target, const void* data, size_t size)
    {
        juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

        {
            juce::FileOutputStream out (temporary.getFile());

            if (out.failedToOpen())
                return false;

            // A short write (a full volume, a quota) must not pass for a written file.
            if (size > 0 && ! out.write (data, size))
                return false;

            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        if (temporary.getFile().getSize() != (juce::int64) size)
            return false;

        return temporary.overwriteTargetFileWithTemporary() && target.getSize() == (juce::int64) size;
    }

    int askRetryIgnoreCancel (const juce::String& message)
    {
        return juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon, "An error has occurred",
                                                      message, "Retry", "Ignore", "Cancel Installation", nullptr,
                                                      nullptr);
    }

    Outcome retryOnFailure (const std::function<bool()>& attempt, const std::function<juce::String()>& message)
    {
        while (! attempt())
        {
            switch (askRetryIgnoreCancel (message()))
            {
                case 1:
                    break;
                case 2:
                    return Outcome::ignored;
                default:
                    return Outcome::cancelled;
            }
        }

        return Outcome::done;
    }

    void showInternalError (const juce::String& message)
    {
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Internal Error", message, {});
    }

    bool isSafeRelativePath (const juce::String& relativePath)
    {
        auto path = relativePath.replaceCharacter ('\\', '/');

        if (path.startsWithChar ('/') || (path.length() >= 2 && path[1] == ':'))
            return false;

        return ! juce::StringArray::fromTokens (path, "/", {}).contains ("..");
    }
}
