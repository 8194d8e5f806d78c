/*
 * Tests the snapshot helpers: naming a shot from a local time, joining the name to a folder, and
 * finding a free name beside files already taken. They also cover encoding a bitmap as JPEG and
 * writing it to disk. Encoded output is checked by decoding it back with TurboJPEG and by reading
 * the start of its luminance quantisation table. The writes are checked for their error messages,
 * for leaving no file after a failure and for never creating a missing folder. A write hook from
 * DataFile lets one test make every low-level write fail.
 */
#include "detector/Snapshot.h"

#include "platform/os/DataFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <vector>

namespace
{

// Builds a local QDateTime from separate fields.
QDateTime at(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// Creates or truncates an empty file; the QFile closes it when it goes out of scope.
void touch(const QString& file)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
}

// A smooth picture with a sharp-edged block, and alpha bytes that must not matter.
TRVMBitmap testPicture(int w, int h)
{
    // Bytes are blue, green, red and alpha per pixel, compared byte for byte with a BGRA decode;
    // the block spans a quarter to a half of the width and the height.
    TRVMBitmap picture(w, h);
    uint8_t* p = picture.Data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 4) {
            const bool block = x >= w / 4 && x < w / 2 && y >= h / 4 && y < h / 2;
            p[0] = static_cast<uint8_t>(block ? 30 : 40 + x * 150 / w);
            p[1] = static_cast<uint8_t>(block ? 200 : 60 + y * 120 / h);
            p[2] = static_cast<uint8_t>(block ? 220 : 100);
            p[3] = static_cast<uint8_t>(x * 7 + y);
        }
    return picture;
}

// The header fields start at impossible values so a failed header read shows; Bgra stays empty
// when the header or the decode fails.
struct TDecoded {
    int Width = 0;
    int Height = 0;
    int Subsampling = -1;
    int Colorspace = -1;
    std::vector<uint8_t> Bgra;
};

// Reads the header for size, subsampling and colour space, then decodes into packed rows of
// Width*4 bytes (pitch 0); the handle is destroyed on every path.
TDecoded decode(const QByteArray& jpeg)
{
    TDecoded out;
    tjhandle handle = tjInitDecompress();
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const auto size = static_cast<unsigned long>(jpeg.size());
    if (tjDecompressHeader3(handle, data, size, &out.Width, &out.Height, &out.Subsampling, &out.Colorspace) == 0) {
        out.Bgra.resize(static_cast<size_t>(out.Width) * out.Height * 4);
        if (tjDecompress2(handle, data, size, out.Bgra.data(), out.Width, 0, out.Height, TJPF_BGRA, 0) != 0)
            out.Bgra.clear();
    }
    tjDestroy(handle);
    return out;
}

// Mean difference of the blue, green and red bytes (chroma subsampling rings at the
// block's edges, so single pixels may be far off).
double meanDifference(const TRVMBitmap& picture, const std::vector<uint8_t>& bgra)
{
    // Sums the absolute differences of every byte but each fourth, the alpha, then divides by the
    // number of colour bytes, three quarters of the buffer; bgra must be no longer than picture.
    long sum = 0;
    for (size_t i = 0; i < bgra.size(); ++i)
        if (i % 4 != 3)
            sum += std::abs(int(picture.Data()[i]) - int(bgra[i]));
    return double(sum) / (double(bgra.size()) * 3 / 4);
}

// The first four luminance quantisation values in zig-zag order, from the DQT segment.
std::vector<int> lumaQuantisation(const QByteArray& jpeg)
{
    // Takes the first FF DB marker. After it come a two-byte length and a byte holding precision
    // and table id, so the values start five bytes in. Returns empty when there is no marker or
    // fewer than nine bytes remain from it.
    const qsizetype dqt = jpeg.indexOf(QByteArray("\xFF\xDB", 2));
    if (dqt < 0 || dqt + 9 > jpeg.size())
        return {};
    std::vector<int> values;
    for (int i = 0; i < 4; ++i)
        values.push_back(static_cast<uint8_t>(jpeg[dqt + 5 + i]));
    return values;
}

TEST(SnapshotName, IsTheLocalTimeToTheMillisecond)
{
    struct Case {
        QDateTime Time;
        const char* Name;
    };
    // Year, month, day, then hours, minutes, seconds, then three-digit milliseconds, all
    // zero-padded and separated by underscores.
    for (const Case& c : { Case { at(2024, 1, 31, 23, 59, 59, 7), "20240131_235959_007.jpg" },
             Case { at(2025, 3, 4, 5, 6, 7, 0), "20250304_050607_000.jpg" },
             Case { at(1999, 12, 1, 13, 0, 0, 999), "19991201_130000_999.jpg" } })
        EXPECT_EQ(SnapshotFileName(c.Time), c.Name);
}

TEST(SnapshotPath, JoinsWithOneSlash)
{
    struct Case {
        const char* Folder;
        const char* Path;
    };
    // An empty folder gives the bare name, a trailing slash is not doubled, and a backslash or
    // drive-letter folder still gets a forward slash.
    for (const Case& c : { Case { "", "n.jpg" }, Case { "/shots", "/shots/n.jpg" }, Case { "/shots/", "/shots/n.jpg" },
             Case { "rel/sub", "rel/sub/n.jpg" }, Case { "C:\\x", "C:\\x/n.jpg" }, Case { "D:", "D:/n.jpg" } })
        EXPECT_EQ(JoinSnapshotPath(QString::fromUtf8(c.Folder), "n.jpg"), c.Path) << c.Folder;
}

TEST(SnapshotPath, RefusesCharactersNoPathMayHold)
{
    // Each of a quote, an angle bracket, a pipe, a control character or a NUL in the folder makes
    // the join throw.
    for (const char* folder : { "/a\"b", "/a<b", "/a>b", "/a|b", "/a\tb", "/a\x1F", "\n" })
        EXPECT_THROW(JoinSnapshotPath(QString::fromUtf8(folder), "n.jpg"), ESnapshotError) << folder;
    EXPECT_THROW(JoinSnapshotPath(QString(QChar(0)), "n.jpg"), ESnapshotError);
}

class UniqueName : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return Dir.path() + "/" + name; }
    QTemporaryDir Dir;
};

TEST_F(UniqueName, CountsUpFromTwoPastTakenFiles)
{
    const QString first = Path("20240131_235959_007.jpg");
    EXPECT_EQ(GetUniqueFileName(first), first);
    touch(first);
    // A taken name gets " (n)" before its extension, counting from 2.
    EXPECT_EQ(GetUniqueFileName(first), Path("20240131_235959_007 (2).jpg"));
    touch(Path("20240131_235959_007 (2).jpg"));
    EXPECT_EQ(GetUniqueFileName(first), Path("20240131_235959_007 (3).jpg"));
    // A gap is filled from the start of the series.
    QFile::remove(Path("20240131_235959_007 (2).jpg"));
    touch(Path("20240131_235959_007 (3).jpg"));
    EXPECT_EQ(GetUniqueFileName(first), Path("20240131_235959_007 (2).jpg"));
}

TEST_F(UniqueName, SplitsOnlyTheLastElementAtItsLastDot)
{
    ASSERT_TRUE(QDir(Dir.path()).mkpath("d.x"));
    struct Case {
        const char* Taken;
        const char* Next;
    };
    // Only the last path element is split, at its last dot. So a.b.jpg keeps a.b as its stem, a
    // name without a dot gets the suffix at its end, and the dot in folder d.x is ignored.
    for (const Case& c :
        { Case { "a.b.jpg", "a.b (2).jpg" }, Case { "plain", "plain (2)" }, Case { "d.x/name", "d.x/name (2)" } }) {
        touch(Path(c.Taken));
        EXPECT_EQ(GetUniqueFileName(Path(c.Taken)), Path(c.Next)) << c.Taken;
    }
}

TEST_F(UniqueName, AFolderOfThatNameIsNotTaken)
{
    // A folder with the exact name counts as free, and a folder in the series does not push the
    // count past it.
    ASSERT_TRUE(QDir(Dir.path()).mkdir("shot.jpg"));
    EXPECT_EQ(GetUniqueFileName(Path("shot.jpg")), Path("shot.jpg"));
    touch(Path("other.jpg"));
    ASSERT_TRUE(QDir(Dir.path()).mkdir("other (2).jpg"));
    EXPECT_EQ(GetUniqueFileName(Path("other.jpg")), Path("other (2).jpg"));
}

TEST(SnapshotJpeg, IsABaselineColourPictureAtQualityNinety)
{
    const TRVMBitmap picture = testPicture(96, 64);
    const QByteArray jpeg = EncodeJpeg(picture);
    // Starts with the start-of-image marker; a baseline frame header must be present and no
    // progressive one.
    ASSERT_TRUE(jpeg.startsWith(QByteArray("\xFF\xD8", 2)));
    EXPECT_TRUE(jpeg.contains(QByteArray("\xFF\xC0", 2))) << "baseline frame header";
    EXPECT_FALSE(jpeg.contains(QByteArray("\xFF\xC2", 2))) << "no progressive frame";
    // The standard luminance table 16 11 12 14 scaled for quality 90.
    EXPECT_EQ(lumaQuantisation(jpeg), (std::vector<int> { 3, 2, 2, 3 }));

    const TDecoded back = decode(jpeg);
    EXPECT_EQ(back.Width, 96);
    EXPECT_EQ(back.Height, 64);
    // Colour is stored as YCbCr with 4:2:0 chroma subsampling, which is why only the mean colour
    // error is bounded.
    EXPECT_EQ(back.Subsampling, TJSAMP_420);
    EXPECT_EQ(back.Colorspace, TJCS_YCbCr);
    ASSERT_EQ(back.Bgra.size(), picture.ByteCount());
    EXPECT_LT(meanDifference(picture, back.Bgra), 3.0);
}

TEST(SnapshotJpeg, OddSizesAndOnePixelEncode)
{
    for (const auto& [w, h] : { std::pair { 1, 1 }, std::pair { 17, 3 }, std::pair { 3, 17 } }) {
        const TDecoded back = decode(EncodeJpeg(testPicture(w, h)));
        EXPECT_EQ(back.Width, w);
        EXPECT_EQ(back.Height, h);
        EXPECT_FALSE(back.Bgra.empty());
    }
    // An empty bitmap cannot be encoded and throws.
    EXPECT_THROW(EncodeJpeg(TRVMBitmap()), ESnapshotError);
}

TEST(SnapshotFile, IsWrittenOrReplacedButItsFolderIsNeverCreated)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/shot.jpg";
    QFile::remove(file);
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // A larger old file must be replaced completely, so the result must equal a fresh encode
        // with nothing of the old bytes left over.
        old.write(QByteArray(200000, 'x'));
    }
    const TRVMBitmap picture = testPicture(40, 30);
    SaveSnapshot(picture, file);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), EncodeJpeg(picture));

    const QString missing = dir.path() + "/missing/shot.jpg";
    try {
        SaveSnapshot(picture, missing);
        ADD_FAILURE() << "no error for a missing folder";
    } catch (const ESnapshotError& e) {
        // The message quotes the path and gives the system's error text.
        EXPECT_EQ(QString::fromUtf8(e.what()), "Cannot create file \"" + missing + "\". No such file or directory");
    }
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/missing"));

    // A folder at the target path is not replaced, and the save throws.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.jpg"));
    EXPECT_THROW(SaveSnapshot(picture, dir.path() + "/taken.jpg"), ESnapshotError);
}

TEST(SnapshotFile, AFailedWriteLeavesNoFile)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/shot.jpg";
    // Every write fails and reports a full disk through errno.
    os::SetWriteCallForTests([](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    });
    try {
        SaveSnapshot(testPicture(40, 30), file);
        ADD_FAILURE() << "no error for a full disk";
    } catch (const ESnapshotError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Cannot write file \"" + file + "\". No space left on device");
    }
    os::SetWriteCallForTests(nullptr);
    // After the failed save no file, hidden ones included, is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // A device is never replaced by a snapshot.
    if (QFileInfo::exists("/dev/full")) {
        EXPECT_THROW(SaveSnapshot(testPicture(4, 3), "/dev/full"), ESnapshotError);
    }
}

} // namespace
