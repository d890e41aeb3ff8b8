#pragma once
// The building block of a grid's row menu: the menu opens at the pointer, the row under it
// becomes the current row, and each entry finds its row again by the row's key when it is
// chosen (the menu stays open while pages complete and rows move). Rows are read from the
// grid's model. The entries every row
// menu offers are here; each view adds its own between them.
#include <QLatin1String>
#include <QPoint>
#include <QString>
#include <functional>

class QMenu;
class QObject;
class QWidget;

namespace hh {

class DataGrid;
class GridModel;
class UiPort;

class RowMenu {
public:
    // key_field: the field that names a row of the grid for as long as the menu is open.
    RowMenu(DataGrid& grid, QLatin1String key_field, const QPoint& pos);

    // Whether the pointer is over a row; only then do row entries make sense.
    bool on_row() const { return shown_row_ >= 0; }
    // A field of the row under the pointer.
    QString text(QLatin1String field) const;
    // The key of the row under the pointer (may be empty: then the shown row is taken).
    const QString& key() const { return id_; }

    // An entry that runs on the row, found again by its key; gone rows do nothing.
    void add(const char* name, const QString& text, std::function<void(int row)> run, bool enabled = true);
    // "复制商品链接" / "复制商品名称": the row's field to the clipboard, done told in the status bar.
    void add_copy(const char* name, const QString& text, QLatin1String field, const QString& done, UiPort& ui);
    void add_separator();
    // "导出…": the rows as the grid shows them, into a CSV file the user names, suggested as
    // file_name (without ".csv") in the documents folder.
    void add_export(QWidget& dialog_parent, std::function<QString()> file_name, UiPort& ui);

    // Shows the menu at the pointer; it deletes itself when closed.
    void popup();

private:
    DataGrid& grid_;
    const GridModel& rows_;
    QLatin1String key_field_;
    QPoint pos_;
    QMenu* menu_;
    int shown_row_ = -1;
    QString id_;
};

// Characters a file name may not hold on the desktops the program runs on become "_".
QString file_name_part(QString text);

// Writes the rows of the grid, as it shows them, into a CSV file the user names; tells
// the outcome in the status bar or a notice.
void export_grid(QWidget& dialog_parent, const DataGrid& grid, const QString& file_name, UiPort& ui);

} // namespace hh
