#pragma once
// The notices sent per channel (table tzqd of hhmd.dat): one row per favourite, price,
// event and channel. The client and the watcher share it, so between them each notice goes
// out once on each channel, across runs; and a day's notices about a favourite are counted
// from it for the cap.
#include <QString>

namespace hh {

class Database;

namespace notice_channel {
inline const QString desktop = QStringLiteral("desktop");
inline const QString webhook = QStringLiteral("webhook");
inline const QString mail = QStringLiteral("mail");
} // namespace notice_channel

namespace notice_event {
// A drop or a rise: one notice per favourite and price.
inline const QString price = QStringLiteral("price");
// A return to stock, one per time the offer went out: its key carries when that was.
QString back_in_stock(qint64 out_since_ms);
} // namespace notice_event

class ChannelLedger {
public:
    // Makes the table on first use.
    explicit ChannelLedger(Database& db);

    bool contains(const QString& favourite_id, qint64 fen, const QString& event, const QString& channel) const;
    // Whether the event was announced on the channel at any price.
    bool contains_event(const QString& favourite_id, const QString& event, const QString& channel) const;
    // Records a notice unless it is recorded already; true when this call recorded it. Run
    // it inside a WriteTransaction, so looking and recording are one step for every other
    // program on the file.
    bool record(const QString& favourite_id, qint64 fen, const QString& event, const QString& channel, qint64 now_ms);
    // Forgets a notice the channel did not take, so a later check tries it again.
    void release(const QString& favourite_id, qint64 fen, const QString& event, const QString& channel);
    // Notices about the favourite on the channel sent at or after from_ms (one per price
    // and event: a notice that was both a drop and a return counts once).
    int sent_since(const QString& favourite_id, const QString& channel, qint64 from_ms) const;

private:
    Database& db_;
};

} // namespace hh
