// The main window's keys and suggestions: the search boxes' word suggestions and history,
// the window's keys, and the favourites' target prices and alert rules, made when first
// used. Each view has its own row menu.
#include "main_window.h"

#include "listing_view.h"
#include "results_view.h"
#include "start_page.h"

#include "history/price_chart_window.h"
#include "platform/guarded.h"
#include "store/database.h"
#include "store/word_history.h"
#include "views/preview_panel.h"
#include "watch/alert_rules.h"
#include "watch/target_prices.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QStringListModel>

namespace hh {
namespace {

// Enter on a highlighted suggestion searches that word. The completer fills the box only
// after the box has seen the key (and searched what was typed), so the word goes in first.
class ChosenWordFirst : public QObject {
public:
    ChosenWordFirst(QLineEdit* edit, QAbstractItemView* popup) : QObject(popup), edit_(edit), popup_(popup) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && popup_->isVisible())
                guarded([this] {
                    const QModelIndex chosen = popup_->currentIndex();
                    if (chosen.isValid())
                        edit_->setText(chosen.data().toString());
                });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit* edit_;
    QAbstractItemView* popup_;
};

} // namespace

void MainWindow::wire_keys()
{
    // The start page's box gets its suggestions at start-up, the results' box when the
    // results view is made.
    auto shortcut = [this](const char* name, const QKeySequence& keys, std::function<void()> run) {
        auto* s = new QShortcut(keys, this);
        s->setObjectName(name);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, guarded_slot(std::move(run)));
    };
    shortcut("find_shortcut", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { focus_search_box(); });
    shortcut("refresh_shortcut", QKeySequence(Qt::Key_F5), [this] { fetch_listing_again(); });
    shortcut("preferences_shortcut", QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { open_preferences(); });
    shortcut("hide_picture_shortcut", QKeySequence(Qt::Key_Escape), [this] {
        preview_panel_->drop_pending();
        hide_preview();
    });
}

// Search boxes

void MainWindow::attach_word_completer(QLineEdit* edit, const char* name)
{
    auto* words = new QStringListModel(edit);
    auto* completer = new QCompleter(words, edit);
    completer->setObjectName(name);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setModelSorting(QCompleter::UnsortedModel);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setMaxVisibleItems(kWordSuggestionLimit);
    // The list is asked for before the box completes, so the popup shows this text's words.
    connect(edit, &QLineEdit::textEdited, this, guarded_slot([this, words](const QString& typed) {
                words->setStringList(typed.trimmed().isEmpty() ? QStringList() : suggested_words(*database_, typed));
            }));
    edit->setCompleter(completer);
    // Installed after the completer's own filter, so it sees the keys first.
    completer->popup()->installEventFilter(new ChosenWordFirst(edit, completer->popup()));
    connect(completer, qOverload<const QString&>(&QCompleter::activated), this,
            guarded_slot([edit](const QString& word) { edit->setText(word); }));
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this,
            guarded_slot([this, edit](const QPoint& pos) { show_word_menu(edit, pos); }));
}

void MainWindow::show_word_menu(QLineEdit* edit, const QPoint& pos)
{
    QMenu* menu = edit->createStandardContextMenu();
    menu->setObjectName("word_menu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("清除搜索历史"));
    clear->setObjectName("clear_history_action");
    clear->setEnabled(!suggested_words(*database_, QString(), 1).isEmpty());
    connect(clear, &QAction::triggered, this, guarded_slot([this] { clear_search_history(); }));
    menu->popup(edit->mapToGlobal(pos));
}

void MainWindow::clear_search_history()
{
    if (!confirm(QStringLiteral("确定清除全部搜索历史吗？")))
        return;
    clear_word_history(*database_);
    for (QLineEdit* edit : {results_view_ ? results_view_->word_edit() : nullptr, start_page_->word_edit()}) {
        if (!edit)
            continue;
        if (auto* words = qobject_cast<QStringListModel*>(edit->completer()->model()))
            words->setStringList({});
    }
    set_status(QStringLiteral("搜索历史已清除"));
}

// Keys

void MainWindow::focus_search_box()
{
    const bool on_start_page = start_page_->frame()->isVisible();
    if (!on_start_page && !(results_view_ && results_view_->frame()->isVisible()))
        on_search_view_clicked();
    QLineEdit* edit = on_start_page ? start_page_->word_edit() : results_view().word_edit();
    edit->setFocus(Qt::ShortcutFocusReason);
    edit->selectAll();
}

void MainWindow::fetch_listing_again()
{
    if (shown_view_ == View::Favourites || shown_view_ == View::PriceDrops)
        show_listing(shown_view_ == View::PriceDrops);
}

void MainWindow::close_price_histories()
{
    for (auto* chart : findChildren<PriceChartWindow*>(QString(), Qt::FindDirectChildrenOnly))
        chart->close();
}

// Target prices

TargetPrices& MainWindow::target_prices()
{
    // Made on first use: a file that never had a target keeps its tables as they were.
    if (!target_prices_)
        target_prices_ = std::make_unique<TargetPrices>(*database_);
    return *target_prices_;
}

AlertRules& MainWindow::alert_rules()
{
    // Made on first use, as the targets' table is.
    if (!alert_rules_)
        alert_rules_ = std::make_unique<AlertRules>(*database_);
    return *alert_rules_;
}

} // namespace hh
