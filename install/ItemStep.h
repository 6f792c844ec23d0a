#pragma once

/** How a step on one item ended. */
enum class ItemStep
{
    done,     // the item was handled
    skipped,  // there was nothing to do (no folder chosen)
    failed,   // the item is not (wholly) in place; the run goes on with the next item
    cancelled // an error or the user ended the run
};
