#pragma once
// One offer's price history as the service's history page gives it: one table row per
// price, the time it took effect and the price in yuan.
// The chart window and the watch's "历史新低" rule both read it, so it sits below them.
#include <QString>
#include <QTimeZone>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace hh {

class PageText;

struct PricePoint {
    qint64 at_ms = 0;    // when the price took effect, milliseconds since the epoch
    double price = 0;    // in yuan
    QString amount;      // the price as the page wrote it ("199.5"), for the ￥ texts
};

// Oldest first; points of equal time keep the page's order, so the later row wins.
using PriceHistory = std::vector<PricePoint>;

// Every row whose first cell is a time and whose second is a price; any other row (a
// heading, a broken cell, an error page) is skipped.
// Times are in the given zone (the client's).
PriceHistory read_price_history(const PageText& page, const QTimeZone& zone = QTimeZone::systemTimeZone());

// "YYYY-MM-DD HH:MM:SS" in the client's time zone, as the service writes it.
std::optional<qint64> parse_history_time(const QString& text, const QTimeZone& zone = QTimeZone::systemTimeZone());

// A price in yuan as page_price_fen reads one ("199", "199.5", "199.05"): no sign,
// exponent, separators or third decimal, under a billion.
std::optional<double> parse_history_price(const QString& text);

} // namespace hh
