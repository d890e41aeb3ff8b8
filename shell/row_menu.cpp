/*
 * Builds a grid's right-click menu and the CSV export behind its export entry. The constructor
 * takes the row under the pointer, makes it current and records its key value. Each entry's slot
 * keeps copies of that key and of the shown row, finds the row again by key when chosen, and does
 * nothing if the row is gone. An empty key falls back to the shown row. The menu is a child of the
 * grid and deletes itself when closed. export_grid asks for a file name and writes the visible
 * columns in their on-screen order, reporting failure in a notice and success in the status bar.
 */
#include "row_menu.h"

#include "dialog_seam.h"
#include "grid_export.h"

#include "platform/atomic_file.h"
#include "platform/csv_export.h"
#include "platform/guarded.h"
#include "platform/ui_port.h"
#include "views/data_grid.h"
#include "views/grid_model.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QStandardPaths>

#include <stdexcept>

namespace hh {
namespace {

// The model row of the row whose key field holds id; -1 when it is gone.
int row_of(const GridModel& rows, QLatin1String key, const QString& id)
{
    // A linear scan that stops at the first match, so when two rows share a key the topmost one
    // wins.
    for (int r = 0; r < rows.rowCount(); ++r)
        if (rows.field_text(r, key) == id)
            return r;
    return -1;
}

const GridModel& model_of(const DataGrid& grid)
{
    // qobject_cast yields null both when no model is set and when the model is not a GridModel,
    // and either case throws here.
    const auto* model = qobject_cast<const GridModel*>(grid.model());
    if (!model)
        throw std::logic_error("a row menu needs the grid's model bound");
    return *model;
}

} // namespace

QString file_name_part(QString text)
{
    // Each forbidden or control character is replaced in place, so the length is kept until the
    // trim, e.g. "a/b:c" becomes "a_b_c"; input that is only blanks ends up empty.
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (QChar& c : text)
        if (forbidden.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    return text.trimmed();
}

RowMenu::RowMenu(DataGrid& grid, QLatin1String key_field, const QPoint& pos)
    : grid_(grid), rows_(model_of(grid)), key_field_(key_field), pos_(pos), menu_(new QMenu(&grid))
{
    menu_->setObjectName("row_menu");
    // Qt frees menu_ once the menu closes, so every entry has to be added before popup.
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    const QModelIndex index = grid.indexAt(pos);
    // The row must also exist in rows_; over empty space shown_row_ stays -1 and id_ stays empty,
    // so on_row() is false.
    if (index.isValid() && index.row() < rows_.rowCount()) {
        grid.setCurrentIndex(index);
        shown_row_ = index.row();
        id_ = rows_.field_text(shown_row_, key_field_);
    }
}

QString RowMenu::text(QLatin1String field) const
{
    return on_row() ? rows_.field_text(shown_row_, field) : QString();
}

void RowMenu::add(const char* name, const QString& text, std::function<void(int row)> run, bool enabled)
{
    QAction* action = menu_->addAction(text);
    action->setObjectName(name);
    action->setEnabled(enabled);
    // The slot captures only copies and a model pointer, never this, so it does not depend on the
    // RowMenu object still existing when the action fires.
    const GridModel* rows = &rows_;
    QObject::connect(action, &QAction::triggered, menu_,
                     guarded_slot([rows, key = key_field_, id = id_, shown_row = shown_row_, run] {
                         // Example: key "A7" was on row 3 when the menu opened; if rows moved and
                         // A7 is now row 5, run gets 5; if A7 is gone, row_of returns -1 and
                         // nothing runs. With an empty key the recorded row is used, and that is
                         // -1 off a row.
                         const int row = id.isEmpty() ? shown_row : row_of(*rows, key, id);
                         if (row >= 0 && row < rows->rowCount())
                             run(row);
                     }));
}

void RowMenu::add_copy(const char* name, const QString& text, QLatin1String field, const QString& done, UiPort& ui)
{
    const GridModel* rows = &rows_;
    // ui is captured by reference, so the UiPort must outlive the menu's actions.
    add(name, text, [rows, field, done, &ui](int row) {
        // The field is read when the entry is chosen, from the row found again, not from the text
        // seen when the menu opened.
        QGuiApplication::clipboard()->setText(rows->field_text(row, field));
        ui.set_status(done);
    });
}

void RowMenu::add_separator()
{
    menu_->addSeparator();
}

void RowMenu::add_export(QWidget& dialog_parent, std::function<QString()> file_name, UiPort& ui)
{
    QAction* action = menu_->addAction(QStringLiteral("导出…"));
    action->setObjectName("export_action");
    // This entry ignores on_row and is enabled only when the model has rows at the time the menu
    // is built.
    action->setEnabled(rows_.rowCount() > 0);
    // dialog_parent is the connection's context, so the slot is dropped along with that widget;
    // file_name() is evaluated only when the entry is chosen.
    QObject::connect(action, &QAction::triggered, &dialog_parent,
                     guarded_slot([parent = &dialog_parent, grid = &grid_, file_name, &ui] {
                         export_grid(*parent, *grid, file_name(), ui);
                     }));
}

void RowMenu::popup()
{
    // pos_ is in viewport coordinates, the same ones indexAt used, and is mapped to global
    // coordinates here.
    menu_->popup(grid_.viewport()->mapToGlobal(pos_));
}

void export_grid(QWidget& dialog_parent, const DataGrid& grid, const QString& file_name, UiPort& ui)
{
    QVector<ShownColumn> shown;
    const QHeaderView* titles = grid.horizontalHeader();
    // Sections are walked in visual order and mapped to logical columns, with hidden ones skipped,
    // so the export follows the columns as the user has moved and hidden them.
    for (int visual = 0; visual < titles->count(); ++visual) {
        const int column = titles->logicalIndex(visual);
        if (!titles->isSectionHidden(column))
            shown.append({grid.field_of(column), grid.model()->headerData(column, Qt::Horizontal).toString()});
    }
    const QVector<ExportField> fields = export_fields(shown);

    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when no documents location is reported or it is not a
    // directory.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    SaveFileRequest request;
    request.title = QStringLiteral("导出");
    request.suggested_path = QDir(folder).filePath(file_name + QStringLiteral(".csv"));
    request.filter = QStringLiteral("CSV 文件 (*.csv)");
    const std::optional<QString> chosen = FileDialogSeam::save_file_name(&dialog_parent, request);
    // A cancelled dialog or an empty choice returns without any message.
    if (!chosen || chosen->isEmpty())
        return;
    QString path = *chosen;
    // ".csv" is added only when the name has no suffix: "list" becomes "list.csv", while
    // "list.txt" is kept as it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");

    // Only FileWriteError is caught below; the logic_error from model_of is thrown before the try.
    const QList<CsvRow> lines = export_rows(model_of(grid), fields);
    try {
        export_csv(path, export_columns(fields), lines);
    } catch (const FileWriteError& e) {
        ui.notice(QStringLiteral("无法导出到文件 %1：%2\n请换一个文件夹或文件名再试。")
                      .arg(QDir::toNativeSeparators(e.path()), e.reason()));
        return;
    }
    // The count is the number of data rows written.
    ui.set_status(QStringLiteral("已导出 %1 条记录").arg(lines.size()));
}

} // namespace hh
