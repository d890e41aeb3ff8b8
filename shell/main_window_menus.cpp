// The main window's menus, keys and suggestions: the search boxes' Enter, word
// suggestions and history, the grids' row menus, "导出…", the target price of a
// favourite and the window's keys. Row actions that a cell click also offers run
// through the grid's own click handling, so both ways do the same.
#include "main_window.h"

#include "dialog_seam.h"
#include "grid_export.h"
#include "alert_settings_dialog.h"
#include "target_price_dialog.h"

#include "history/price_chart_window.h"
#include "platform/atomic_file.h"
#include "platform/csv_export.h"
#include "platform/guarded.h"
#include "store/database.h"
#include "store/favourites_table.h"
#include "store/query.h"
#include "store/results_table.h"
#include "store/word_history.h"
#include "views/data_grid.h"
#include "views/favourites_actions.h"
#include "views/results_actions.h"
#include "views/results_model.h"
#include "views/preview_panel.h"
#include "watch/alert_rules.h"
#include "watch/target_prices.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QStringListModel>
#include <QToolTip>

namespace hh {
namespace {

// Characters a file name may not hold on the desktops the program runs on.
QString file_name_part(QString text)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (QChar& c : text)
        if (forbidden.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    return text.trimmed();
}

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

// The price cells of both grids, which open the price history.
bool is_price_field(const QString& field)
{
    for (QLatin1String price : {results_table::price, favourites_table::stored_price, favourites_table::current_price})
        if (field.compare(price, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The model row of the row whose key field holds id; -1 when it is gone.
int row_of(const Query& rows, const QString& key, const QString& id)
{
    for (int r = 0; r < rows.record_count(); ++r)
        if (rows.text_at(r, key) == id)
            return r;
    return -1;
}

} // namespace

void MainWindow::wire_menus_and_keys()
{
    // Enter in a search box searches, as the button beside it does.
    connect(word_edit_, &QLineEdit::returnPressed, this, guarded_slot([this] { on_search_clicked(); }));
    connect(start_word_edit_, &QLineEdit::returnPressed, this, guarded_slot([this] { on_start_search_clicked(); }));
    attach_word_completer(word_edit_, "word_completer");
    attach_word_completer(start_word_edit_, "start_word_completer");

    for (DataGrid* grid : {results_grid_, favourites_grid_}) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this,
                guarded_slot([this, grid](const QPoint& pos) { show_row_menu(grid, pos); }));
    }
    // A click on a price opens its history; the pointer shows a hand over prices.
    for (DataGrid* grid : {results_grid_, favourites_grid_}) {
        connect(grid, &DataGrid::cell_clicked, this, guarded_slot([this, grid](int row, const QString& field) {
                    if (is_price_field(field))
                        open_price_history(grid, row);
                }));
        // After the grid's actions, which know no action for a price and show the arrow.
        connect(grid, &DataGrid::pointer_moved, this, guarded_slot([grid](int x, int y) {
                    const DataGrid::Cell cell = grid->cell_at(QPoint(x, y));
                    if (cell.row >= 1 && is_price_field(grid->field_of(cell.column)))
                        grid->viewport()->setCursor(Qt::PointingHandCursor);
                }));
    }
    // Ahead of the grid's own tips, which only show texts that do not fit.
    favourites_grid_->viewport()->installEventFilter(this);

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
    for (QLineEdit* edit : {word_edit_, start_word_edit_})
        if (auto* words = qobject_cast<QStringListModel*>(edit->completer()->model()))
            words->setStringList({});
    set_status(QStringLiteral("搜索历史已清除"));
}

// Keys

void MainWindow::focus_search_box()
{
    if (!start_page_->isVisible() && !search_view_->isVisible())
        on_search_view_clicked();
    QLineEdit* edit = start_page_->isVisible() ? start_word_edit_ : word_edit_;
    edit->setFocus(Qt::ShortcutFocusReason);
    edit->selectAll();
}

void MainWindow::fetch_listing_again()
{
    if (listing_view_->isVisible())
        show_listing(session_.view_mode == ViewMode::PriceDrops);
}

// Row menus

void MainWindow::click_cell(DataGrid* grid, int row, QLatin1String field)
{
    GridActions* actions = grid == results_grid_ ? static_cast<GridActions*>(results_actions_) : favourites_actions_;
    actions->on_cell_clicked(row, field);
}

void MainWindow::show_row_menu(DataGrid* grid, const QPoint& pos)
{
    const bool results = grid == results_grid_;
    Query& rows = results ? *results_query_ : *favourites_query_;
    auto* menu = new QMenu(grid);
    menu->setObjectName("row_menu");
    menu->setAttribute(Qt::WA_DeleteOnClose);

    const QModelIndex index = grid->indexAt(pos);
    if (index.isValid() && index.row() < rows.record_count()) {
        grid->setCurrentIndex(index);
        // The menu stays open while pages complete: the action finds its row again by its key.
        const QString key = results ? results_table::offer_number : favourites_table::favourite_id;
        const QString id = rows.text_at(index.row(), key);
        const int shown_row = index.row();
        auto add = [&](const char* name, const QString& text, std::function<void(int row)> run, bool enabled = true) {
            QAction* action = menu->addAction(text);
            action->setObjectName(name);
            action->setEnabled(enabled);
            connect(action, &QAction::triggered, this, guarded_slot([&rows, key, id, shown_row, run] {
                        const int row = id.isEmpty() ? shown_row : row_of(rows, key, id);
                        if (row >= 0 && row < rows.record_count())
                            run(row);
                    }));
        };
        auto click = [this, grid](QLatin1String field) { return [this, grid, field](int row) { click_cell(grid, row, field); }; };
        auto copy = [this, &rows](QLatin1String field, QString done) {
            return [this, &rows, field, done](int row) {
                QGuiApplication::clipboard()->setText(rows.text_at(row, field));
                set_status(done);
            };
        };
        const int r = index.row();
        const QLatin1String name = results ? results_table::product_name : favourites_table::product_name;
        const QLatin1String link = results ? results_table::product_link : favourites_table::product_link;
        const QLatin1String picture = results ? results_table::picture_text : favourites_table::picture_text;
        const QLatin1String picture_url = results ? results_table::large_picture_url : favourites_table::large_picture_url;
        add("open_product_action", QStringLiteral("打开商品页面"), click(name));
        if (results) {
            add("comparison_action", QStringLiteral("精准比价"), click(results_table::comparison_text));
            add("add_favourite_action", QStringLiteral("加入收藏"), click(results_table::favourite_state),
                rows.text_at(r, results_table::favourite_state) == favourite_invitation());
        } else {
            add("comparison_action", QStringLiteral("精准比价"), click(favourites_table::comparison_text));
            add("delete_favourite_action", QStringLiteral("删除收藏"), click(favourites_table::delete_text));
        }
        menu->addSeparator();
        add("copy_link_action", QStringLiteral("复制商品链接"), copy(link, QStringLiteral("商品链接已复制")));
        add("copy_name_action", QStringLiteral("复制商品名称"), copy(name, QStringLiteral("商品名称已复制")));
        add("big_picture_action", QStringLiteral("查看大图"), click(picture), !rows.text_at(r, picture_url).isEmpty());
        add("price_history_action", QStringLiteral("价格走势…"), [this, grid](int row) { open_price_history(grid, row); });
        if (!results) {
            menu->addSeparator();
            add("alert_settings_action", QStringLiteral("提醒设置…"), [this, &rows](int row) {
                ask_alert_settings(this, *this, target_prices(), alert_rules(),
                                   rows.text_at(row, favourites_table::favourite_id),
                                   rows.text_at(row, favourites_table::product_name));
            }, !id.isEmpty());
        }
    }
    menu->addSeparator();
    QAction* export_action = menu->addAction(QStringLiteral("导出…"));
    export_action->setObjectName("export_action");
    export_action->setEnabled(rows.record_count() > 0);
    connect(export_action, &QAction::triggered, this, guarded_slot([this, grid] { export_grid(grid); }));
    menu->popup(grid->viewport()->mapToGlobal(pos));
}

// Price history

void MainWindow::open_price_history(DataGrid* grid, int row)
{
    const bool results = grid == results_grid_;
    const Query& rows = results ? *results_query_ : *favourites_query_;
    if (row < 0 || row >= rows.record_count())
        return;
    // Both lists name the service's offer, under their own field.
    const QString offer = rows.text_at(row, results ? results_table::offer_number : favourites_table::offer_id);
    if (offer.trimmed().isEmpty())
        return;
    PriceChartWindow::open(this, settings_, offer.trimmed(),
                           rows.text_at(row, results ? results_table::product_name : favourites_table::product_name));
}

void MainWindow::close_price_histories()
{
    for (auto* chart : findChildren<PriceChartWindow*>(QString(), Qt::FindDirectChildrenOnly))
        chart->close();
}

// Export

void MainWindow::export_grid(DataGrid* grid)
{
    const bool results = grid == results_grid_;
    const Query& rows = results ? *results_query_ : *favourites_query_;
    QVector<ShownColumn> shown;
    const QHeaderView* titles = grid->horizontalHeader();
    for (int visual = 0; visual < titles->count(); ++visual) {
        const int column = titles->logicalIndex(visual);
        if (!titles->isSectionHidden(column))
            shown.append({grid->field_of(column), grid->model()->headerData(column, Qt::Horizontal).toString()});
    }
    const QVector<ExportField> fields = export_fields(shown);

    QString name;
    if (results)
        name = QStringLiteral("比价结果-%1").arg(file_name_part(results_actions_->page_word()));
    else
        name = session_.view_mode == ViewMode::PriceDrops ? QStringLiteral("商品降价通知") : QStringLiteral("商品收藏夹");
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    SaveFileRequest request;
    request.title = QStringLiteral("导出");
    request.suggested_path = QDir(folder).filePath(name + QStringLiteral(".csv"));
    request.filter = QStringLiteral("CSV 文件 (*.csv)");
    const std::optional<QString> chosen = FileDialogSeam::save_file_name(this, request);
    if (!chosen || chosen->isEmpty())
        return;
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");

    const QList<CsvRow> lines = export_rows(rows, fields);
    try {
        export_csv(path, export_columns(fields), lines);
    } catch (const FileWriteError& e) {
        notice(QStringLiteral("无法导出到文件 %1：%2\n请换一个文件夹或文件名再试。")
                   .arg(QDir::toNativeSeparators(e.path()), e.reason()));
        return;
    }
    set_status(QStringLiteral("已导出 %1 条记录").arg(lines.size()));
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

bool MainWindow::show_target_price_tip(const QHelpEvent& help)
{
    const QModelIndex index = favourites_grid_->indexAt(help.pos());
    if (!index.isValid() || index.row() >= favourites_query_->record_count() ||
        favourites_grid_->field_of(index.column()).compare(favourites_table::current_price, Qt::CaseInsensitive) != 0)
        return false;
    const QString id = favourites_query_->text_at(index.row(), favourites_table::favourite_id);
    if (id.isEmpty())
        return false;
    const QString target = target_price_tip(target_prices().get(id),
                                            favourites_query_->text_at(index.row(), favourites_table::current_price));
    // Without a target the grid shows the cell's own tip; with one, both.
    if (target.isEmpty())
        return false;
    const QString since_stored = index.data(Qt::ToolTipRole).toString();
    const QString tip = since_stored.isEmpty() ? target : target + u'\n' + since_stored;
    QToolTip::showText(help.globalPos(), tip, favourites_grid_->viewport(), favourites_grid_->visualRect(index));
    return true;
}

} // namespace hh
