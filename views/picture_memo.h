#pragma once
// Decoded thumbnails kept in memory. A cache file never changes once it is present, so a
// picture decoded for one cell size can be drawn again without touching the disk. A file
// that cannot be decoded is remembered and not decoded again; a missing file is not
// remembered, since a fetcher may write it a moment later.
#include <QCache>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>

namespace hh {

class PictureMemo {
public:
    // max_bytes bounds the decoded pictures kept; the least recently drawn go first.
    explicit PictureMemo(qsizetype max_bytes = 48 * 1024 * 1024);

    // The file's picture scaled to exactly size (aspect not kept), ready to be drawn;
    // a null image when the file is missing or cannot be decoded.
    QImage picture(const QString& path, QSize size);

    bool failed(const QString& path) const { return undecodable_.contains(path); }
    int decode_count() const { return decode_count_; }
    qsizetype bytes() const { return qsizetype(pictures_.totalCost()) * 1024; }
    void clear();

private:
    QCache<QString, QImage> pictures_;   // by size and path; cost in KiB
    QSet<QString> undecodable_;
    int decode_count_ = 0;
};

} // namespace hh
