#pragma once
// Sends notices through the webhook and mail channels on a thread of its own, one after
// another, so a slow or dead server never holds the window; each outcome comes back as a
// signal on the owner's thread. At destruction the thread is told to stop (a pause
// between tries ends at once) and joined.
#include "watch/notice_channels.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace hh {

class ChannelSender : public QObject {
    Q_OBJECT
public:
    explicit ChannelSender(const NoticeChannels& channels, const RetryPolicy& retry = {}, QObject* parent = nullptr);
    ~ChannelSender() override;

    // Queues the notice for one channel (notice_channel::webhook or ::mail); returns at once.
    void send(const PriceNotice& notice, const QString& channel, qint64 now_ms);
    // Every notice queued has been tried.
    bool idle() const;

signals:
    void sent(const hh::PriceNotice& notice, const QString& channel, const hh::SendResult& result);

private:
    struct Job {
        PriceNotice notice;
        QString channel;
        qint64 now_ms = 0;
    };
    void run();

    const NoticeChannels channels_;
    const RetryPolicy retry_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    int busy_ = 0;
    std::atomic_bool stop_{false};
    std::thread thread_;
};

} // namespace hh

Q_DECLARE_METATYPE(hh::PriceNotice)
Q_DECLARE_METATYPE(hh::SendResult)
