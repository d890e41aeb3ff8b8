#include "idle_release.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <deque>

namespace hh {
namespace {

// Lives with the application: what is left when it goes is freed by its destructor.
class IdleRelease : public QObject {
public:
    explicit IdleRelease(QObject* parent) : QObject(parent)
    {
        timer_.setSingleShot(true);
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, [this] { step(); });
    }
    ~IdleRelease() override { run_all(); }

    void add(std::function<bool()> step)
    {
        steps_.push_back(std::move(step));
        if (!timer_.isActive())
            timer_.start();
    }

    void run_all()
    {
        while (!steps_.empty())
            step();
        timer_.stop();
    }

private:
    // One slice per turn of the loop: a page arriving meanwhile waits for one slice at most.
    void step()
    {
        if (steps_.empty())
            return;
        std::function<bool()> current = std::move(steps_.front());
        steps_.pop_front();
        if (current())
            steps_.push_front(std::move(current));
        if (!steps_.empty() && !timer_.isActive())
            timer_.start();
    }

    QTimer timer_;
    std::deque<std::function<bool()>> steps_;
};

IdleRelease* idle_release()
{
    static QPointer<IdleRelease> release;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread())
        return nullptr;
    if (!release)
        release = new IdleRelease(app);
    return release;
}

} // namespace

namespace detail {

void add_idle_step(std::function<bool()> step)
{
    if (IdleRelease* release = idle_release()) {
        release->add(std::move(step));
        return;
    }
    while (step()) {
    }
}

} // namespace detail

void release_idle_now()
{
    if (IdleRelease* release = idle_release())
        release->run_all();
}

} // namespace hh
