// The camera list file as the program reads it: the file reader, then every line taken
// apart into a camera, with the password field turned back when it is protected.

#include "cameras/CamListFile.h"
#include "cameras/CamPassword.h"
#include "cameras/SampleCamList.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace
{

QString dataDir;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/skerrow-fuzz-camlist-XXXXXX";
    if (!::mkdtemp(folder))
        std::abort();
    dataDir = QString::fromLocal8Bit(folder) + "/";
    qputenv("XDG_CONFIG_HOME", QByteArray(folder) + "/config");
    // A key exists, so protected values are really tried.
    ProtectPassword("fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile f(dataDir + "list.txt");
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        LoadCameraListFile(dataDir);
    } catch (const std::runtime_error&) {
        std::abort(); // an existing readable file must always load
    }
    for (const QString& line : CameraListLines) {
        bool controllable = false;
        const TCamStruct cam = ReadCameraLine(line, &controllable);
        if (cam.Alias.size() > line.size() || (controllable && !line.contains(u'1')))
            std::abort();
    }
    return 0;
}
