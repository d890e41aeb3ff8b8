#include "fix_link.h"

namespace hh {
namespace {

// Replaces the value that starts at `from` and runs to the next "&" or the end.
QString replace_value(const QString& link, int from, const QString& value)
{
    const int amp = link.indexOf('&', from);
    const QString tail = amp < 0 ? QString() : link.mid(amp);
    return link.left(from) + value + tail;
}

} // namespace

QString fix_link(const QString& link, const QString& aff_pid, const QString& aff_union)
{
    if (aff_pid.isEmpty() && aff_union.isEmpty())
        return link;
    QString out = link;
    if (!aff_pid.isEmpty()) {
        const int at = out.indexOf(QLatin1String("=mm_"));
        if (at >= 0)
            out = replace_value(out, at + 1, aff_pid);
    }
    if (!aff_union.isEmpty()) {
        static const QLatin1String marker("unionId=");
        const int at = out.indexOf(marker);
        if (at >= 0)
            out = replace_value(out, at + marker.size(), aff_union);
    }
    return out;
}

} // namespace hh
