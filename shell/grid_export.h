#pragma once
// What "导出…" writes for a grid: the grid's data columns in the order it shows them, with
// their titles, each holding the stored field value (not the text painted over it), and
// the product link in full at the end. Pictures and the action columns ("精准比价",
// "点击收藏", "删除收藏") are left out: they hold nothing a spreadsheet can use.
#include "platform/csv_export.h"

#include <QList>
#include <QString>
#include <QVector>

namespace hh {

class GridModel;

struct ExportField {
    QString field;
    CsvColumn column;
};

struct ShownColumn {
    QString field;
    QString title;
};

// The fields written for a grid showing these columns, in this order.
QVector<ExportField> export_fields(const QVector<ShownColumn>& shown);

// One CSV row per row of the grid's model, in its order (sorted and filtered as the grid
// shows it), each field as the table stores it.
QList<CsvRow> export_rows(const GridModel& rows, const QVector<ExportField>& fields);

QList<CsvColumn> export_columns(const QVector<ExportField>& fields);

} // namespace hh
