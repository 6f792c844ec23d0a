#include "pages/QuitRequests.h"

// The quit requests live apart from the installer's application class, so that the uninstaller
// program, which has its own, shares them without the installer's window and payload.
namespace
{
    QuitReceiver& quitReceiver()
    {
        static QuitReceiver receiver;
        return receiver;
    }

    int deferralDepth = 0;
    bool quitDeferred = false;

    // The quit message ends the message loop, and a nested loop that a caller still runs, at
    // its next turn; every post after it is refused (JUCE's rule), so nothing can hold it back.
    void postQuit()
    {
        juce::JUCEApplicationBase::quit();
    }

    void requestQuit (std::optional<int> exitCode)
    {
        if (quitReceiver())
        {
            quitReceiver() (exitCode);
            return;
        }

        if (auto* app = juce::JUCEApplicationBase::getInstance())
        {
            if (exitCode.has_value())
                app->setApplicationReturnValue (*exitCode);

            if (deferralDepth > 0)
                quitDeferred = true;
            else
                postQuit();
        }
    }
}

ScopedQuitDeferral::ScopedQuitDeferral()
{
    ++deferralDepth;
}

ScopedQuitDeferral::~ScopedQuitDeferral()
{
    if (--deferralDepth == 0 && std::exchange (quitDeferred, false))
        postQuit();
}

void setQuitReceiver (QuitReceiver receiver)
{
    quitReceiver() = std::move (receiver);
}

void quitWithExitCode (int code)
{
    requestQuit (code);
}

void quitApplication()
{
    requestQuit (std::nullopt);
}
