#pragma once
// The start page: the word box and its button, the 48 hot keywords and the merchants'
// logos. A hot keyword is put into the box and searched; the window runs the search and
// opens the logos' links.
#include "links/outbound_links.h"

#include <QObject>
#include <QVector>

class QFrame;
class QLineEdit;
class QPushButton;
class QWidget;

namespace hh {

class ClickableLabel;

class StartPage : public QObject {
    Q_OBJECT
public:
    // Builds the page in window.
    explicit StartPage(QWidget& window);

    QFrame* frame() const { return frame_; }
    QLineEdit* word_edit() const { return word_edit_; }

    // Keeps the panel in the middle of the page.
    void lay_out();

signals:
    // The button, Enter in the box, or a hot keyword (already put into the box).
    void search_requested();
    void link_requested(hh::OutboundLink link);

private:
    QFrame* frame_ = nullptr;
    QFrame* panel_ = nullptr;
    QLineEdit* word_edit_ = nullptr;
    QPushButton* search_button_ = nullptr;
};

} // namespace hh
