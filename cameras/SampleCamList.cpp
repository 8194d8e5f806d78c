/*
 * Holds the camera list file's lines in CameraListLines, and takes lines apart and builds them.
 * ReadCameraLine peels fields off the front of a working copy with NextField, drops each key with
 * ExtractValue and unprotects the password. MakeCameraLine protects the password, then hands the
 * line to MakeStoredCameraLine. LoadCameraListFile reads list.txt under the app-data path, or
 * writes the three sample lines first when the file is missing. A static object's destructor
 * clears CameraListLines at program end.
 */
#include "cameras/SampleCamList.h"

#include "cameras/CamListFile.h"
#include "cameras/CamPassword.h"
#include "platform/rtl/SysUtils.h"

#include <QFileInfo>

QStringList CameraListLines;

namespace
{

struct Finalization {
    ~Finalization() { SampleCamListFinalization(); }
} finalization;

QString trimControls(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    // Every character of code 32 or less counts as blank, so tabs, CR and other control characters
    // are trimmed as well as spaces; "\t a=b \r" becomes "a=b".
    while (begin < end && s[begin].unicode() <= 32)
        ++begin;
    while (end > begin && s[end - 1].unicode() <= 32)
        --end;
    return s.mid(begin, end - begin);
}

// Reserved documentation addresses (RFC 5737): the form a public camera's address has,
// without naming anyone's real camera.
const char* const defaultSampleAddresses[3] = { "198.51.100.23", "203.0.113.57", "192.0.2.140" };

bool usableAddress(const QString& address)
{
    if (address.isEmpty())
        return false;
    for (QChar c : address) {
        // Refuses spaces, control characters, "|" and "/", so an address cannot split a line's
        // fields or change the URL built around it.
        if (c.unicode() <= 32 || c == u'|' || c == u'/' || c == u'\r' || c == u'\n')
            return false;
    }
    return true;
}

QString listPath(const QString& appDataPath)
{
    // The path is joined without adding a separator, so appDataPath must already end with one.
    return appDataPath + QStringLiteral("list.txt");
}

} // namespace

void SampleCamListFinalization()
{
    CameraListLines = QStringList();
}

QString NextField(QString& rest)
{
    // Example: "alias=A | url=U" gives "alias=A" and leaves " url=U"; the last field takes all the
    // rest and empties it, so every later call returns an empty field.
    const qsizetype bar = rest.indexOf(u'|');
    QString field;
    if (bar >= 0) {
        field = rest.left(bar);
        rest.remove(0, bar + 1);
    } else {
        field = rest;
        rest.clear();
    }
    return trimControls(field);
}

QString ExtractValue(const QString& field)
{
    const qsizetype eq = field.indexOf(u'=');
    return trimControls(eq >= 0 ? field.mid(eq + 1) : field);
}

uint16_t PortFromValue(const QString& value)
{
    // Example: "70000" keeps its low 16 bits and becomes 4464; "abc" gives 0.
    return static_cast<uint16_t>(rtl::StrToIntDef(value.toStdString(), 0));
}

TCamStruct ReadCameraLine(const QString& line, bool* controllable)
{
    QString rest = line;
    // Each call takes the next field in order; a short line leaves the missing fields empty, so
    // its port becomes 0.
    auto next = [&rest] { return ExtractValue(NextField(rest)); };
    TCamStruct cam;
    cam.Alias = next();
    cam.URL = next();
    cam.Host = next();
    cam.Port = PortFromValue(next());
    cam.UserName = next();
    cam.UserPassword = UnprotectPassword(next());
    cam.VideoImagesURLs = next();
    if (controllable)
        *controllable = next() == QLatin1String("1");
    return cam;
}

QString MakeCameraLine(const QString& alias, const QString& url, const QString& host, const QString& port,
    const QString& login, const QString& password)
{
    return MakeStoredCameraLine(alias, url, host, port, login, ProtectPassword(password));
}

QString MakeStoredCameraLine(const QString& alias, const QString& url, const QString& host, const QString& port,
    const QString& login, const QString& storedPassword)
{
    return QStringLiteral("alias=") + alias + QStringLiteral("|url=") + url + QStringLiteral("|host=") + host
        + QStringLiteral("|port=") + port + QStringLiteral("|login=") + login + QStringLiteral("|password=")
        + storedPassword;
}

QStringList SampleCameraAddresses()
{
    QStringList addresses;
    for (const char* a : defaultSampleAddresses)
        addresses.append(QString::fromLatin1(a));
    // An unset variable gives an empty string, which splits into one empty item; that item fails
    // usableAddress, so all the defaults remain.
    const QStringList over = QString::fromLocal8Bit(qgetenv("SKERROW_SAMPLE_CAMERAS")).split(u';');
    // Only the first three items are looked at, and any further ones are ignored.
    for (int i = 0; i < 3 && i < over.size(); ++i) {
        if (usableAddress(over[i]))
            addresses[i] = over[i];
    }
    return addresses;
}

QStringList SampleCameraLines()
{
    const QStringList a = SampleCameraAddresses();
    return {
        MakeCameraLine(QStringLiteral("Belgrade (WebCamXP)"), "http://" + a[0] + ":8080/cam_1.cgi", {}, {}, {}, {}),
        MakeCameraLine(QStringLiteral("Buzau (Mobotix)"),
            "http://" + a[1] + ":80/cgi-bin/faststream.jpg?stream=half&fps=15&rand=COUNTER", {}, {}, {}, {}),
        MakeCameraLine(QStringLiteral("Mostar (Axis PTZ)"), {}, a[2], QStringLiteral("8080"), {}, {}),
    };
}

void LoadCameraListFile(const QString& appDataPath)
{
    const QString path = listPath(appDataPath);
    QStringList lines;
    if (QFileInfo::exists(path)) {
        lines = ReadListFile(path);
    } else {
        lines = SampleCameraLines();
        WriteListFile(path, lines);
    }
    // Assigned only after the read or the write has succeeded, so an exception leaves the previous
    // lines in place.
    CameraListLines = lines;
}

void SaveCameraListFile(const QString& appDataPath, const QStringList& lines)
{
    WriteListFile(listPath(appDataPath), lines);
}
