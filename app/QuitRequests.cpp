#include "app/MarquillApplication.h"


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

    // Ends the message loop once the callback under way returns. Every later post is refused
    // (JUCE's rule after a quit), so nothing that a caller still does can hold the program open.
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
