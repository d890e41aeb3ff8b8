/*
 * Rewrites INI text key by key. key_of names the key each line sets, edited_ini replaces the last
 * line of each wanted key or appends a new one, and write_ini_values reads the file as UTF-8 and
 * hands the result to write_file_atomic.
 */
#include "settings/ini_edit.h"

#include "platform/atomic_file.h"

#include <QFile>
#include <QStringList>

namespace hh {
namespace {

// The key a line sets, as the settings reader sees it; empty for comments and the rest.
QString key_of(const QString& line)
{
    const QString trimmed = line.trimmed();
    // Comment lines start with "#" or ";" after leading blanks, and blank lines set no key.
    if (trimmed.isEmpty() || trimmed.startsWith(u'#') || trimmed.startsWith(u';'))
        return {};
    // A line starting with "=" gives position 0 and so no key.
    const qsizetype eq = line.indexOf(u'=');
    return eq <= 0 ? QString() : line.left(eq).trimmed();
}

} // namespace

QString edited_ini(const QString& text, const QMap<QString, QString>& values)
{
    // One "\r\n" anywhere makes the whole text split and rejoin on "\r\n".
    const QString eol = text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QStringList lines = text.split(eol);
    // After a final line end, split leaves an empty last element, and an empty text splits to one
    // empty element. Dropping it stops join from adding a blank line: "a=1\n" splits to ["a=1",
    // ""] and comes back as "a=1\n".
    const bool ended = !text.isEmpty() && text.endsWith(eol);
    if (ended || text.isEmpty())
        lines.removeLast();

    // Later lines overwrite earlier ones, so each key maps to its last line.
    QMap<QString, qsizetype> last_line;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (const QString key = key_of(lines[i]); values.contains(key))
            last_line[key] = i;
    // QMap iterates in key order, so keys the file lacked are appended sorted by name.
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QString line = it.key() + u'=' + it.value();
        if (const auto at = last_line.constFind(it.key()); at != last_line.constEnd())
            lines[*at] = line;
        else
            lines << line;
    }
    // The result always ends with a line end, even when the input's last line had none.
    return lines.join(eol) + eol;
}

void write_ini_values(const QString& path, const QMap<QString, QString>& values)
{
    QString text;
    QFile file(path);
    if (file.exists()) {
        // A file that exists but cannot be read throws, instead of being overwritten with only the
        // new keys.
        if (!file.open(QIODevice::ReadOnly))
            throw FileWriteError(QStringLiteral("cannot read"), path, file.errorString());
        text = QString::fromUtf8(file.readAll());
    }
    write_file_atomic(path, edited_ini(text, values).toUtf8());
}

} // namespace hh
