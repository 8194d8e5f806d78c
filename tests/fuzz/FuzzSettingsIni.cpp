// "settings.ini" as the program reads it: the file reader and the parser, then the file
// written back read once more, which must give the same file again.

#include "app/SettingsIni.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{

QString dataDir;

void writeFile(const QString& path, const char* data, size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data, qint64(size)) != qint64(size))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/skerrow-fuzz-settings-XXXXXX";
    if (!::mkdtemp(folder))
        std::abort();
    dataDir = QString::fromLocal8Bit(folder) + "/";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = dataDir + "settings.ini";
    writeFile(path, reinterpret_cast<const char*>(data), size);
    std::unique_ptr<TSettingsIni> ini;
    try {
        ini = std::make_unique<TSettingsIni>(path);
    } catch (const ESettingsError&) {
        return 0; // not UTF-8: the program starts with empty settings
    }
    for (const char* key : { "SaveImageDirectory", "PlaySoundFile", "SaveImage", "PlaySound", "LastCamera" })
        ini->ReadSwitch(SettingsSection, QString::fromLatin1(key));
    ini->WriteString(SettingsSection, QStringLiteral("LastCamera"), QStringLiteral("Cam"));
    const QByteArray written = ini->Serialize();
    writeFile(path, written.constData(), size_t(written.size()));
    const TSettingsIni again(path);
    if (again.Serialize() != written || again.ReadString(SettingsSection, QStringLiteral("lastcamera"), {}) != "Cam")
        std::abort();
    return 0;
}
