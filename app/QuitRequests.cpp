#include "app/MarquillApplication.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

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

    // A quit made while the loop idles with its quit message still queued has been seen on
    // Linux after a long search: the loop never wakes for it. So the request is made again a
    // little later from another thread, which wakes the loop; and a program that still runs
    // long after that ends with its exit code rather than stay open with no window to close.
    void guardTheQuit()
    {
        static std::once_flag started;
        std::call_once (started,
                        []
                        {
                            std::thread (
                                []
                                {
                                    std::this_thread::sleep_for (std::chrono::seconds (3));

                                    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
                                        mm->stopDispatchLoop();

                                    std::this_thread::sleep_for (std::chrono::seconds (10));
                                    auto* app = juce::JUCEApplicationBase::getInstance();
                                    std::_Exit (app != nullptr ? app->getApplicationReturnValue() : 0);
                                })
                                .detach();
                        });
    }

    // A quit posted from inside a callback that has already run a modal loop is lost on
    // Linux, so it is made a moment later, from a fresh callback.
    void postQuit()
    {
        juce::Timer::callAfterDelay (1, [] { juce::JUCEApplicationBase::quit(); });
        guardTheQuit();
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
