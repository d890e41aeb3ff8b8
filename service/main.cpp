#include "service/cli.h"

#include <iostream>
#include <malloc.h>

int main(int argc, char** argv)
{
    // A search page is built and freed on every request; by default glibc hands the
    // freed room back to the kernel each time and faults it in again for the next page,
    // and handing it back shoots down every core's address cache. Room up to this much
    // stays with the process instead.
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    return hh::service::run_command_line(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
