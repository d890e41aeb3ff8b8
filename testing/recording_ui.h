#pragma once
// A UiPort that records what it is asked to show, for tests of the page readers and
// grid actions; questions are answered with `answer`.
#include "platform/ui_port.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

namespace hh::testing {

class RecordingUi : public UiPort {
public:
    struct Event {
        enum Kind { Show, Update, Hide, Status, Notice, Question } kind;
        QString text;
        int position = 0;
    };

    void progress_show(const QString& text, int position) override;
    void progress_update(const QString& text, int position) override;
    void progress_hide() override;
    void set_status(const QString& text) override;
    void notice(const QString& text) override;
    bool confirm(const QString& text) override;

    const std::vector<Event>& events() const { return events_; }
    void clear() { events_.clear(); }

    // The progress panel's events as "show:TEXT", "update:TEXT" and "hide".
    QStringList progress_log() const;
    // Positions and texts given by progress_update, in order.
    QVector<int> update_positions() const;
    QStringList update_texts() const;
    bool panel_visible() const { return visible_; }

    QStringList statuses() const { return texts(Event::Status); }
    // The last status text; it stays after clear().
    QString status() const { return status_; }
    QStringList notices() const { return texts(Event::Notice); }
    QStringList questions() const { return texts(Event::Question); }

    bool answer = true;

private:
    QStringList texts(Event::Kind kind) const;

    std::vector<Event> events_;
    QString status_;
    bool visible_ = false;
};

} // namespace hh::testing
