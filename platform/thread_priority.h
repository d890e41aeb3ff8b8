#pragma once
// Background work (the thumbnails of a page) runs on threads of a lower
// priority than the window's and the page fetch's, so on a busy machine it waits for them
// instead of taking their core.
namespace hh {

// Lowers the calling thread's priority to the nice value (0 normal, 19 lowest); only this
// thread's, not the process's. Does nothing where threads have no priority of their own.
void lower_this_thread_priority(int nice);

} // namespace hh
