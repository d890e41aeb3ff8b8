#include "thread_priority.h"

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace hh {

void lower_this_thread_priority(int nice)
{
#ifdef __linux__
    // On Linux a thread is scheduled as a task of its own: its id sets its nice value alone.
    // A refusal (a limit set by the administrator) leaves the thread as it was.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice);
#else
    (void)nice;
#endif
}

} // namespace hh
