#include "platform/TaskbarProgress.h"

// The emulated Windows has no taskbar of its own, and the Linux desktops it runs on agree on no
// way for a window to show progress on theirs: the progress box alone shows it.
struct TaskbarProgress::Impl
{
};

TaskbarProgress::TaskbarProgress() = default;

TaskbarProgress::~TaskbarProgress() = default;

void TaskbarProgress::show (void*, double) {}

void TaskbarProgress::clear() {}
