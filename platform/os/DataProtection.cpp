/*
 * Seals secrets with a key derived from three inputs: a per-user key file, the machine id and the
 * effective user id. ProtectData may create the key file, then seals the secret under a fresh
 * random nonce and encodes it as marker-prefixed base64. UnprotectData never creates a key and
 * answers nullopt for any failure. Every key copy sits in a KeyGuard, so it is wiped on return and
 * on throw.
 */
#include "platform/os/DataProtection.h"

#include "platform/os/DataFile.h"
#include "platform/os/FileHandle.h"
#include "platform/os/MachineId.h"
#include "platform/os/OSError.h"
#include "platform/os/Paths.h"

#include <QDir>
#include <QFile>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os
{

namespace
{

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// URL-safe without padding, so the text has no "+", "/" or "=".
constexpr int base64Variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

// Wipes the key when it goes out of scope, on every path.
struct KeyGuard {
    Key key {};
    ~KeyGuard() { sodium_memzero(key.data(), key.size()); }
};

void initSodium()
{
    // sodium_init returns 1 when already initialised, so calling it before each use is harmless;
    // only a negative value is failure.
    if (sodium_init() < 0)
        throw EDataProtection("The password protection library could not be initialised.");
}

std::string sysText(int code)
{
    return SysErrorText(code);
}

QString keyDir()
{
    return UserDataRoot() + "/skerrow";
}

[[noreturn]] void fail(const QString& what, int code)
{
    throw EDataProtection((what + ": ").toStdString() + sysText(code));
}

// Reads the key file; false when it does not exist. Raises when it exists but is unsafe.
bool readKeyFile(const QByteArray& path, Key& key)
{
    const QString shown = QFile::decodeName(path);
    // O_NOFOLLOW makes a symbolic link at the key path fail to open, and that failure raises
    // instead of reading whatever the link names.
    TFileHandle fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0) {
        if (errno == ENOENT)
            return false;
        fail("Cannot open the password key file \"" + shown + "\"", errno);
    }
    struct stat st {
    };
    if (::fstat(fd.Get(), &st) != 0)
        fail("Cannot read the password key file \"" + shown + "\"", errno);
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        throw EDataProtection(("The password key file \"" + shown + "\" does not belong to this user.").toStdString());
    // Any group or other bit refuses the file: mode 0640 gives 0640 & 077 = 040, not 0.
    if ((st.st_mode & 077) != 0)
        throw EDataProtection(
            ("The password key file \"" + shown + "\" can be read or changed by other users.").toStdString());
    // The size must equal the key exactly, so a truncated or padded file is reported as damaged
    // before reading.
    if (st.st_size != static_cast<off_t>(key.size()))
        throw EDataProtection(("The password key file \"" + shown + "\" is damaged.").toStdString());
    size_t got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd.Get(), key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file before the key is full means the file shrank after fstat; EIO stands for
        // that.
        if (n <= 0)
            fail("Cannot read the password key file \"" + shown + "\"", n < 0 ? errno : EIO);
        got += static_cast<size_t>(n);
    }
    return true;
}

// Writes a fresh key beside the final name and moves it there only if no key exists yet,
// so two programs starting at once agree on one key and nobody sees half a key.
void createKeyFile(const QByteArray& path)
{
    KeyGuard fresh;
    randombytes_buf(fresh.key.data(), fresh.key.size());
    // A false return (another process placed its key first) is not an error: fileKey re-reads the
    // file and both use the winner's key.
    try {
        // Raw data: the key is not copied into memory that is never wiped.
        CreateFileOnce(QFile::decodeName(path),
            QByteArray::fromRawData(reinterpret_cast<const char*>(fresh.key.data()), qsizetype(fresh.key.size())),
            TFileAccess::OwnerOnly);
    } catch (const EFileError& e) {
        fail("Cannot create the password key file \"" + QFile::decodeName(path) + "\"", e.Code());
    }
}

Key fileKey(bool create)
{
    const QByteArray dir = QFile::encodeName(keyDir());
    const QByteArray path = QFile::encodeName(DataProtectionKeyPath());
    Key key {};
    if (readKeyFile(path, key))
        return key;
    if (!create)
        throw EDataProtection("There is no password key for this user.");
    QDir().mkpath(UserDataRoot());
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        fail("Cannot create the folder \"" + QFile::decodeName(dir) + "\"", errno);
    createKeyFile(path);
    // Read back rather than using the fresh key, so racing processes end up sharing the one key on
    // disk.
    if (!readKeyFile(path, key))
        fail("Cannot read the password key file \"" + QFile::decodeName(path) + "\"", ENOENT);
    return key;
}

// The sealing key: the file's key bound to this machine and this user.
void deriveKey(bool create, Key& out)
{
    initSodium();
    KeyGuard file;
    file.key = fileKey(create);
    const QByteArray machine = MachineId();
    const auto uid = static_cast<uint64_t>(::geteuid());
    // Context is the label, a NUL separator, the machine id, then the uid as 8 little-endian
    // bytes; uid 1000 (0x3E8) adds E8 03 00 00 00 00 00 00.
    QByteArray context("skerrow data protection v1");
    context.append('\0');
    context.append(machine);
    for (int i = 0; i < 8; ++i)
        context.append(static_cast<char>((uid >> (8 * i)) & 0xFF));
    // Keyed BLAKE2b over the context: a different machine or user yields a different key from the
    // same file.
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(context.constData()),
        static_cast<size_t>(context.size()), file.key.data(), file.key.size());
}

} // namespace

QString DataProtectionKeyPath()
{
    return keyDir() + "/data-protection.key";
}

QString ProtectData(const QByteArray& secret)
{
    KeyGuard k;
    deriveKey(true, k.key);
    // Layout is nonce, then MAC plus ciphertext; a 10-byte secret needs 24 + 16 + 10 = 50 bytes.
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size());
    // A fresh nonce per call makes the same secret seal to different text each time.
    randombytes_buf(sealed.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
        reinterpret_cast<const unsigned char*>(secret.constData()), static_cast<size_t>(secret.size()), sealed.data(),
        k.key.data());
    // The length counts the terminating NUL; for 50 bytes it is 68, and the strlen resize trims
    // that to 67 characters.
    std::string text(sodium_base64_encoded_len(sealed.size(), base64Variant), '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), base64Variant);
    text.resize(std::strlen(text.c_str()));
    return QString::fromLatin1(ProtectedDataMarker) + QString::fromLatin1(text);
}

bool IsProtectedData(const QString& text)
{
    return text.startsWith(QLatin1String(ProtectedDataMarker));
}

std::optional<QByteArray> UnprotectData(const QString& text)
{
    if (!IsProtectedData(text))
        return std::nullopt;
    const QByteArray encoded = text.mid(int(std::strlen(ProtectedDataMarker))).toLatin1();
    // One spare byte, so no buffer is ever empty (libsodium wants real pointers).
    std::vector<unsigned char> sealed(static_cast<size_t>(encoded.size()) + 1);
    size_t sealedLen = 0;
    initSodium();
    // Any character outside the alphabet fails decoding, since none are ignored. Under 40 bytes
    // cannot hold a nonce and MAC.
    if (sodium_base642bin(sealed.data(), sealed.size() - 1, encoded.constData(), static_cast<size_t>(encoded.size()),
            nullptr, &sealedLen, nullptr, base64Variant)
            != 0
        || sealedLen < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    KeyGuard k;
    try {
        // A missing or unsafe key file turns into nullopt instead of an exception.
        deriveKey(false, k.key);
    } catch (const EDataProtection&) {
        return std::nullopt;
    }
    const size_t cipherLen = sealedLen - crypto_secretbox_NONCEBYTES;
    // The spare byte keeps the buffer non-empty when the sealed secret was empty (cipherLen equals
    // the MAC size).
    std::vector<unsigned char> secret(cipherLen - crypto_secretbox_MACBYTES + 1);
    // A wrong derived key (another user or machine) or altered text fails the MAC check.
    if (crypto_secretbox_open_easy(
            secret.data(), sealed.data() + crypto_secretbox_NONCEBYTES, cipherLen, sealed.data(), k.key.data())
        != 0)
        return std::nullopt;
    QByteArray result(reinterpret_cast<const char*>(secret.data()), static_cast<qsizetype>(secret.size() - 1));
    sodium_memzero(secret.data(), secret.size());
    return result;
}

} // namespace os
