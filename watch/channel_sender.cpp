/*
 * Jobs are queued under a mutex from the owner's thread; one worker thread takes them in order,
 * sends each on its channel and posts the outcome back as the sent signal. busy_ counts the job in
 * flight, so idle() is false until its outcome has been posted.
 */
#include "watch/channel_sender.h"

#include "watch/channel_ledger.h"

#include <QMetaObject>

namespace hh {

ChannelSender::ChannelSender(const NoticeChannels& channels, const RetryPolicy& retry, QObject* parent)
    : QObject(parent), channels_(channels), retry_(retry)
{
    // Registering both types lets the queued sent signal carry them across threads.
    qRegisterMetaType<hh::PriceNotice>();
    qRegisterMetaType<hh::SendResult>();
    thread_ = std::thread([this] { run(); });
}

ChannelSender::~ChannelSender()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ChannelSender::send(const PriceNotice& notice, const QString& channel, qint64 now_ms)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({notice, channel, now_ms});
    }
    wake_.notify_one();
}

bool ChannelSender::idle() const
{
    std::lock_guard lock(mutex_);
    return jobs_.empty() && busy_ == 0;
}

void ChannelSender::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            // On stop the worker returns at once; jobs still queued are not tried.
            if (stop_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            ++busy_;
        }
        SendResult result;
        // A channel other than webhook or mail still yields a result, with an error, so every job
        // taken gets a sent signal.
        if (job.channel == notice_channel::webhook)
            result = send_webhook(channels_.webhook, job.notice, retry_, &stop_);
        else if (job.channel == notice_channel::mail)
            result = send_mail_notice(channels_.mail, job.notice, job.now_ms, retry_, &stop_);
        else
            result.error = QStringLiteral("unknown channel %1").arg(job.channel);
        // The answer is handed over before the job counts as done, so idle() never runs ahead of it.
        QMetaObject::invokeMethod(
            this, [this, job, result] { emit sent(job.notice, job.channel, result); }, Qt::QueuedConnection);
        std::lock_guard lock(mutex_);
        --busy_;
    }
}

} // namespace hh
