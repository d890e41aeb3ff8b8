#pragma once
// Reads the desktop's font configuration on a worker while the application starts. The
// first text a window lays out otherwise waits for it (some fifty configuration files are
// parsed, about a tenth of the client's start), and nothing before that needs a font. The
// library keeps one configuration per process and is safe to call from any thread, so the
// toolkit later finds it made; but a thread that asks before it is made reads it all again
// itself (the library does not wait for the other reader), so the first window waits for
// the worker instead.
#include <thread>

namespace hh {

class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    // Waits for the worker, which ends on its own: before the first text is laid out.
    void wait();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

private:
    std::thread worker_;
};

} // namespace hh
