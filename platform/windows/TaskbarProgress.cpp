#include "platform/TaskbarProgress.h"

#include <windows.h>

#include <shobjidl.h>

// The button's progress is a nicety: where any part of it fails (Vista and earlier have no
// ITaskbarList3, a shell without a taskbar, a window whose button is not there yet) the run goes
// on exactly as without it, with nothing shown, thrown or logged.
struct TaskbarProgress::Impl
{
    ~Impl()
    {
        clear();

        if (taskbar != nullptr)
            taskbar->Release();

        if (joinedApartment)
            CoUninitialize();
    }

    void show (HWND window, double fraction)
    {
        if (window == nullptr || ! hasTaskbar())
            return;

        if (window != shownOn)
            clear();

        if (! stateShown)
        {
            shownOn = window;
            stateShown = SUCCEEDED (taskbar->SetProgressState (window, TBPF_NORMAL));

            if (! stateShown)
                return;
        }

        // Each call is a message to the shell's taskbar: a run reports far more often than the
        // button can show a change.
        auto clamped = fraction > 0.0 ? juce::jmin (fraction, 1.0) : 0.0; // NaN as 0 too
        auto done = (ULONGLONG) juce::roundToInt (clamped * (double) total);

        if (valueShown && done == shownValue)
            return;

        valueShown = SUCCEEDED (taskbar->SetProgressValue (window, done, total));
        shownValue = done;
    }

    void clear()
    {
        if (taskbar != nullptr && shownOn != nullptr)
            taskbar->SetProgressState (shownOn, TBPF_NOPROGRESS);

        shownOn = nullptr;
        stateShown = false;
        valueShown = false;
    }

private:
    static constexpr ULONGLONG total = 1000;

    ITaskbarList3* taskbar = nullptr;
    bool triedTaskbar = false;
    bool joinedApartment = false;
    HWND shownOn = nullptr;
    bool stateShown = false;
    bool valueShown = false;
    ULONGLONG shownValue = 0;

    // Made once, at the first show: a system without the interface is asked only once.
    bool hasTaskbar()
    {
        if (triedTaskbar)
            return taskbar != nullptr;

        triedTaskbar = true;

        // JUCE has made the message thread an apartment already (S_FALSE), which still counts a
        // use to give back; a thread in the multithreaded apartment (RPC_E_CHANGED_MODE) reaches
        // the shell's object all the same, but was not joined here.
        auto joined = CoInitializeEx (nullptr, COINIT_APARTMENTTHREADED);
        joinedApartment = SUCCEEDED (joined);

        if (! joinedApartment && joined != RPC_E_CHANGED_MODE)
            return false;

        ITaskbarList3* made = nullptr;

        if (SUCCEEDED (CoCreateInstance (CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                         reinterpret_cast<void**> (&made)))
            && made != nullptr)
        {
            if (SUCCEEDED (made->HrInit()))
            {
                taskbar = made;
                return true;
            }

            made->Release();
        }

        if (joinedApartment)
        {
            CoUninitialize();
            joinedApartment = false;
        }

        return false;
    }
};

TaskbarProgress::TaskbarProgress() = default;

TaskbarProgress::~TaskbarProgress() = default;

void TaskbarProgress::show (void* nativeWindowHandle, double fraction)
{
    if (nativeWindowHandle == nullptr)
        return;

    if (impl == nullptr)
        impl = std::make_unique<Impl>();

    impl->show (static_cast<HWND> (nativeWindowHandle), fraction);
}

void TaskbarProgress::clear()
{
    if (impl != nullptr)
        impl->clear();
}
