#pragma once
// Prices as whole fen (hundredths of a yuan): the target a user types, the prices of the
// price-drop page, and their texts in the grid's short form.
#include "platform/page_price.h"

#include <QString>
#include <optional>

namespace hh {

// What a user may type as a target price. Blanks around it (also the ideographic one) are
// ignored, as are a leading "￥" or "¥" and a trailing "元"; full-width digits and the
// full-width point count as their plain forms. Then it must be digits, optionally followed
// by "." and one or two digits: "199", "199.5", "199.50", "￥199", "１９９．５", "0.01".
// Anything else is refused with a message for the user:
struct TargetPriceInput {
    enum Error {
        None,
        Empty,             // nothing but blanks (and perhaps the currency sign)
        NotAPrice,         // letters, separators, a second point, "+", ".5", "5."
        Negative,          // a minus sign before an otherwise valid price
        TooManyDecimals,   // "199.999", also "199.500": a target is kept to the fen
        Zero,              // "0", "0.00": every price is at or below it never
        TooLarge,          // more than nine digits before the point
    };
    Error error = None;
    qint64 fen = 0;        // set when error is None
    QString message;       // empty when error is None

    bool ok() const { return error == None; }
};
TargetPriceInput parse_target_price(const QString& text);

} // namespace hh
