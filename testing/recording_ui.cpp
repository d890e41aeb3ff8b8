/*
 * Each UiPort call is appended to one event list in call order; show, hide and status also update
 * the panel flag and the last status. The readers filter that list by kind. confirm() records the
 * question and returns whatever the test set in answer.
 */
#include "recording_ui.h"

namespace hh::testing {

void RecordingUi::progress_show(const QString& text, int position)
{
    visible_ = true;
    events_.push_back({Event::Show, text, position});
}

void RecordingUi::progress_update(const QString& text, int position)
{
    events_.push_back({Event::Update, text, position});
}

void RecordingUi::progress_hide()
{
    visible_ = false;
    // A hide has no text or position, so it is stored with empty text and 0.
    events_.push_back({Event::Hide, {}, 0});
}

void RecordingUi::set_status(const QString& text)
{
    status_ = text;
    events_.push_back({Event::Status, text, 0});
}

void RecordingUi::notice(const QString& text)
{
    events_.push_back({Event::Notice, text, 0});
}

bool RecordingUi::confirm(const QString& text)
{
    events_.push_back({Event::Question, text, 0});
    return answer;
}

// Status, notice and question events are left out, so only the panel's show, update and hide
// sequence appears.
QStringList RecordingUi::progress_log() const
{
    QStringList out;
    for (const Event& e : events_) {
        if (e.kind == Event::Show)
            out << QStringLiteral("show:") + e.text;
        else if (e.kind == Event::Update)
            out << QStringLiteral("update:") + e.text;
        else if (e.kind == Event::Hide)
            out << QStringLiteral("hide");
    }
    return out;
}

QVector<int> RecordingUi::update_positions() const
{
    QVector<int> out;
    for (const Event& e : events_)
        if (e.kind == Event::Update)
            out << e.position;
    return out;
}

QStringList RecordingUi::update_texts() const
{
    return texts(Event::Update);
}

// Keeps the texts of one kind in call order; an empty list when no event of that kind was
// recorded.
QStringList RecordingUi::texts(Event::Kind kind) const
{
    QStringList out;
    for (const Event& e : events_)
        if (e.kind == kind)
            out << e.text;
    return out;
}

} // namespace hh::testing
