/*
 * Lays out the start page's controls at fixed positions in a panel and turns each way of asking
 * for a search into the one search_requested signal: the button, Enter in the word box, or a
 * hot-word label that first puts its trimmed caption into the box. The merchant logo labels each
 * emit link_requested with their own OutboundLink value. Running the search and opening links are
 * left to whoever connects the signals. lay_out recentres the panel and is not called from here.
 */
#include "start_page.h"

#include "artwork.h"
#include "clickable_label.h"
#include "hot_words.h"
#include "view_frame.h"

#include "platform/guarded.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace hh {

StartPage::StartPage(QWidget& window) : QObject(&window)
{
    using namespace view_frame;
    setObjectName("start_page_controller");
    frame_ = panel(&window, "start_page");
    frame_->setFrameShape(QFrame::StyledPanel);
    frame_->setFrameShadow(QFrame::Sunken);
    // The panel is 810 by 500, and every control below is placed relative to it, not to the frame.
    panel_ = placed<QFrame>(frame_, "start_panel", 0, 0, 810, 500);
    placed<QLabel>(panel_, "start_word_label", 24, 48)->setText(QStringLiteral("商品名称或型号："));
    word_edit_ = placed<QLineEdit>(panel_, "start_word_edit", 152, 44, 456, 22);
    search_button_ = placed<QPushButton>(panel_, "start_search_button", 625, 35, 169, 40);
    search_button_->setText(QStringLiteral(" 智能比价搜索"));
    search_button_->setCursor(Qt::PointingHandCursor);
    connect(search_button_, &QPushButton::clicked, this, guarded_slot([this] { emit search_requested(); }));
    connect(word_edit_, &QLineEdit::returnPressed, this, guarded_slot([this] { emit search_requested(); }));
    placed<QLabel>(panel_, "hot_words_label", 24, 88)->setText(QStringLiteral("热门搜索关键字："));
    QFont hot_word_font = song(15);
    hot_word_font.setUnderline(true);
    QPalette hot_word_palette = panel_->palette();
    hot_word_palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    // The labels form a grid 100 px apart across and 40 px down from (25, 123); for example, row
    // 1, column 2 sits at (125, 163).
    for (int r = 0; r < kHotWordRows; ++r) {
        for (int c = 1; c <= kHotWordColumns; ++c) {
            // Named by row (from 0) and column (from 1): hot_word_33 is "iphone5".
            const QByteArray name = "hot_word_" + QByteArray::number(r) + QByteArray::number(c);
            auto* label = placed<ClickableLabel>(panel_, name.constData(), 25 + 100 * (c - 1), 123 + 40 * r);
            label->setText(QString::fromUtf8(kHotWords[r][c - 1]));
            label->setFont(hot_word_font);
            // The colour by the palette, not a style sheet of each label's own: 48 of those
            // were parsed and applied one by one at start.
            label->setPalette(hot_word_palette);
            label->setCursor(Qt::PointingHandCursor);
            // placed got no size here, so adjustSize fits each label to its caption.
            label->adjustSize();
            connect(label, &ClickableLabel::clicked, this, guarded_slot([this, label] {
                        // The box gets the caption before the signal is emitted, so the handler
                        // reads the word from word_edit_ like any other search.
                        word_edit_->setText(label->text().trimmed());
                        emit search_requested();
                    }));
        }
    }
    placed<QLabel>(panel_, "merchants_label", 24, 383)->setText(QStringLiteral("电子商务联盟："));
    // The logos follow the links' order from Taobao on.
    for (int i = 0; i < 8; ++i) {
        const QByteArray name = "merchant_logo_" + QByteArray::number(i + 1);
        // Logos are 80 by 33, at x = 25 + 100·i on one line at y = 417.
        auto* logo = placed<ClickableLabel>(panel_, name.constData(), 25 + 100 * i, 417, 80, 33);
        logo->setPixmap(artwork::merchant_logo(i + 1));
        logo->setScaledContents(true);
        logo->setCursor(Qt::PointingHandCursor);
        // Logo i+1 is mapped to the i-th value after the first link, which relies on eight
        // consecutive enum values from there.
        const auto link = static_cast<OutboundLink>(int(OutboundLink::Taobao) + i);
        connect(logo, &ClickableLabel::clicked, this, guarded_slot([this, link] { emit link_requested(link); }));
    }
}

void StartPage::lay_out()
{
    // The fixed offsets place the panel from the frame's centre: a 1000 by 700 frame puts its
    // top-left at (100, 100).
    panel_->move(frame_->width() / 2 - 400, frame_->height() / 2 - 250);
}

} // namespace hh
