// What the picture cache may keep: whole JPEGs only; and the ".part" files a killed
// download left behind.
#include "platform/jpeg_decoder.h"
#include "platform/part_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <functional>
#include <vector>

namespace hh {
namespace {

// Compresses a width-by-height RGB image, filled with a fixed byte pattern, at quality 90; a pitch
// of 0 tells TurboJPEG the rows are packed. Returns an empty array if compression fails, and frees
// the output buffer and the handle on both paths.
QByteArray make_jpeg(int width, int height, int flags = 0, int subsampling = TJSAMP_420)
{
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>((i * 7) ^ (i / 97));
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, subsampling, 90, flags);
    QByteArray bytes = rc == 0 ? QByteArray(reinterpret_cast<const char*>(jpeg), qsizetype(size)) : QByteArray();
    tjFree(jpeg);
    tjDestroy(tj);
    return bytes;
}

// A JPEG carrying a whole small JPEG in an APP1 segment after its start marker, as
// cameras store their preview.
QByteArray with_embedded_preview(const QByteArray& jpeg)
{
    // The APP1 length counts its own 2 bytes, the 6-byte Exif tag and the preview; for example, a
    // 600-byte preview gives 608, written as 0x02 0x60. The segment goes straight after the first
    // two bytes (the start marker), so the preview's own start and end markers appear before the
    // main picture's scan.
    const QByteArray preview = make_jpeg(16, 16);
    QByteArray segment("\xFF\xE1", 2);
    const int length = int(preview.size()) + 2 + 6;
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append("Exif\0\0", 6).append(preview);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// One checked input: a name for the test, a function that makes its bytes, and whether those bytes
// hold a whole picture.
struct JpegCase {
    const char* name;
    std::function<QByteArray()> bytes;
    bool whole;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const JpegCase& c, std::ostream* os)
{
    *os << c.name;
}

class JpegCheckTest : public ::testing::TestWithParam<JpegCase> {};

// The byte check and the file check must agree on every case. The file is written and closed
// before it is checked.
TEST_P(JpegCheckTest, KeepsOnlyWholePictures)
{
    const QByteArray bytes = GetParam().bytes();
    EXPECT_EQ(is_complete_jpeg(bytes), GetParam().whole);
    QTemporaryDir dir;
    const QString path = dir.filePath("CPH.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    EXPECT_EQ(is_complete_jpeg_file(path), GetParam().whole);
}

// Made once and reused by the cases that cut or extend the same picture.
const QByteArray& picture()
{
    static const QByteArray bytes = make_jpeg(120, 90);
    return bytes;
}

// Bytes after the end marker still count as whole. HeaderOnly keeps 12 bytes past the first scan
// marker. The cut preview case keeps everything before the last scan marker, which belongs to the
// main picture, so only a whole preview remains, and that must not pass.
INSTANTIATE_TEST_SUITE_P(
    Answers, JpegCheckTest,
    ::testing::Values(
        JpegCase{"Whole", [] { return picture(); }, true},
        JpegCase{"WholeFullColour", [] { return make_jpeg(33, 17, 0, TJSAMP_444); }, true},
        JpegCase{"WholeProgressive", [] { return make_jpeg(120, 90, TJFLAG_PROGRESSIVE); }, true},
        JpegCase{"WholeWithPreview", [] { return with_embedded_preview(picture()); }, true},
        JpegCase{"TrailingBytesAfterTheEnd", [] { return picture() + QByteArray(100, '\0') + "junk"; }, true},
        JpegCase{"Half", [] { return picture().left(picture().size() / 2); }, false},
        JpegCase{"AllButTheEndMarker", [] { return picture().chopped(2); }, false},
        JpegCase{"AllButTheLastByte", [] { return picture().chopped(1); }, false},
        JpegCase{"HeaderOnly", [] { return picture().left(picture().indexOf("\xFF\xDA") + 12); }, false},
        JpegCase{"HalfProgressive",
                 [] {
                     // Two thirds of a progressive file, so some scans are present but not all.
                     const QByteArray p = make_jpeg(120, 90, TJFLAG_PROGRESSIVE);
                     return p.left(p.size() * 2 / 3);
                 },
                 false},
        JpegCase{"CutBeforeTheScanButPreviewWhole",
                 [] {
                     const QByteArray p = with_embedded_preview(picture());
                     return p.left(p.lastIndexOf("\xFF\xDA"));
                 },
                 false},
        JpegCase{"StartAndEndMarkersOnly", [] { return QByteArray("\xFF\xD8\xFF\xD9", 4); }, false},
        JpegCase{"ErrorPage",
                 [] { return QByteArray("<html><head><title>404</title></head><body>Not Found</body></html>"); },
                 false},
        JpegCase{"Empty", [] { return QByteArray(); }, false},
        JpegCase{"SegmentLengthPastTheEnd", [] { return QByteArray("\xFF\xD8\xFF\xE0\x7F\xFF", 6) + "JFIF"; },
                 false},
        JpegCase{"PngSignature", [] { return QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16); }, false}),
    [](const ::testing::TestParamInfo<JpegCase>& param) { return std::string(param.param.name); });

// A path that cannot be opened counts as not a picture rather than raising an error.
TEST(JpegCheckTest, MissingFileIsNotAPicture)
{
    EXPECT_FALSE(is_complete_jpeg_file("/no/such/folder/CPH.jpg"));
}

void write_aged(const QString& path, int age_s)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
    // Written out first, or the write at closing would make the file new again.
    ASSERT_TRUE(file.flush());
    // Backdates the modification time by age_s seconds, the age the cleanup compares against its
    // limit.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age_s), QFileDevice::FileModificationTime));
}

// With a 10-minute limit, 601 s is stale and 30 s is not. Only names ending in .part directly in
// the folder are removed, a hidden one included; the file in a subfolder is left, so 3 are
// removed.
TEST(PartFilesTest, RemovesOnlyStaleDownloadsInTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    struct Entry {
        const char* name;
        int age_s;
        bool removed;
    } entries[] = {
        {"CPH.jpg.00000000deadbeef.part", 3600, true},
        {"CPH_dtp.jpg.0000000000000001.part", 601, true},
        {".hidden.part", 3600, true},
        {"CPH2.jpg.0000000000000002.part", 30, false},   // another run may be writing it
        {"CPH.jpg", 3600, false},
        {"CPH.part.jpg", 3600, false},
        {"sub/CPH.jpg.0000000000000003.part", 3600, false},
    };
    for (const Entry& e : entries)
        write_aged(dir.filePath(e.name), e.age_s);
    const PartCleanup cleanup = remove_stale_part_files(dir.path(), std::chrono::minutes(10));
    EXPECT_EQ(cleanup.removed, 3);
    EXPECT_TRUE(cleanup.failed.isEmpty()) << cleanup.failed.join(' ').toStdString();
    for (const Entry& e : entries)
        EXPECT_EQ(QFile::exists(dir.filePath(e.name)), !e.removed) << e.name;
}

// A folder that does not exist and an empty path both report nothing removed and no failures.
TEST(PartFilesTest, AMissingFolderHoldsNothing)
{
    QTemporaryDir dir;
    for (const QString& folder : {dir.filePath("absent"), QString()}) {
        const PartCleanup cleanup = remove_stale_part_files(folder);
        EXPECT_EQ(cleanup.removed, 0);
        EXPECT_TRUE(cleanup.failed.isEmpty());
    }
}

} // namespace
} // namespace hh
