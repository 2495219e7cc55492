/*
 * Encrypts a payload file under a password into a single backup file, and opens such a file again
 * for a restore. Writer and reader share one layout: a 45-byte header, AES-256-GCM ciphertext as
 * long as the payload, and a 16-byte tag. The header carries the salt and iteration count from
 * which both sides derive the same key. prepareRestore() decrypts into a temporary work folder,
 * checks the manifest and each file path, and returns the list of entries without unpacking them.
 */
#include "app/installation/backup/backup_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvana {

namespace {

// Offsets: magic 0 to 3, version 4, salt 5 to 20, iterations 21 to 24, nonce 25 to 36, body length
// 37 to 44. Numbers are big-endian. A change here must be made in both writeBackupFile() and
// readBackupFile().
constexpr qint64 kBackupHeaderSize = 45;
constexpr int kBackupTagSize = 16;
// Files pass through memory in pieces of 1 MiB, so their size does not decide how much is held at
// once.
constexpr qint64 kBackupChunk = 1 << 20;
const QByteArray kBackupMagic("CVBK");

// Frees the context on each way out, including the many throws between setup and tag.
struct CipherContextDeleter
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Takes QFileDevice so that it serves QFile and QSaveFile alike; the text carries the file name
// and Qt's own reason.
[[noreturn]] void failIo(const QString &what, const QFileDevice &file)
{
    throw std::runtime_error(
        (what + QStringLiteral(": ") + file.fileName() + QStringLiteral(" (") + file.errorString() + QStringLiteral(")"))
            .toStdString());
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // Anything but 1 is a failure, and then the uninitialised buffer must not be used as a salt or
    // nonce.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        throw std::runtime_error("RAND_bytes failed");
    return bytes;
}

// Returns a context ready for data, for either direction. The key must hold 32 bytes, since
// OpenSSL is given a bare pointer and reads that many for AES-256.
CipherContext gcmContext(bool encrypt, const QByteArray &key, const QByteArray &nonce)
{
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        throw std::runtime_error("EVP_CIPHER_CTX_new failed");
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *iv = reinterpret_cast<const unsigned char *>(nonce.constData());
    // The cipher is chosen first without key or nonce, because the nonce length has to be set
    // before the nonce itself is handed over.
    const int ok = encrypt ? EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr)
                           : EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    if (ok != 1 || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1)
        throw std::runtime_error("AES-256-GCM setup failed");
    const int keyed = encrypt ? EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k, iv)
                              : EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, k, iv);
    if (keyed != 1)
        throw std::runtime_error("AES-256-GCM key setup failed");
    return ctx;
}

struct ZipArchiveCloser
{
    // zip_discard closes without writing anything back, which suits an archive that is only read.
    void operator()(zip_t *archive) const { zip_discard(archive); }
};

// Folders and links are no files to restore; an entry without Unix mode bits is.
bool isRegularFileEntry(zip_t *archive, zip_uint64_t index, const char *name)
{
    const size_t length = std::strlen(name);
    if (length > 0 && name[length - 1] == '/')
        return false;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return true;
    if (system != ZIP_OPSYS_UNIX)
        return true;
    // The upper 16 bits hold the Unix mode. 0x81A40000 gives octal 100644, a regular file;
    // 0xA1FF0000 gives 120777, a link, which is left out. Zero type bits count as a file.
    const mode_t mode = attributes >> 16;
    return (mode & S_IFMT) == 0 || S_ISREG(mode);
}

// Reads the entry in one call and accepts only the full size.
QByteArray readWholeEntry(zip_t *archive, zip_uint64_t index, zip_uint64_t size)
{
    zip_file_t *file = zip_fopen_index(archive, index, 0);
    if (!file)
        throw std::runtime_error(zip_strerror(archive));
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    const zip_int64_t read = zip_fread(file, bytes.data(), size);
    // Closed before the result is checked, so that the throw below does not leak the handle.
    zip_fclose(file);
    if (read < 0 || zip_uint64_t(read) != size)
        throw std::runtime_error("manifest.json could not be read");
    return bytes;
}

// Returns quietly for a manifest this code can restore and throws otherwise; malformed JSON throws
// from the parser itself.
void checkManifest(const QByteArray &bytes)
{
    // nlohmann rejects malformed UTF-8, so the decoding is strict.
    const nlohmann::json manifest = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
    if (!manifest.is_object())
        throw std::runtime_error("manifest.json is no object");
    const auto version = manifest.find("formatVersion");
    if (version == manifest.end())
        throw BackupError(QStringLiteral("备份格式版本不受支持"));
    if (!version->is_number())
        throw std::runtime_error("manifest formatVersion is no number");
    // The fraction is cut off: 1, 1.0 and 1.5 all pass, while 0.9 and 2 are refused.
    if (std::trunc(version->get<double>()) != 1.0)
        throw BackupError(QStringLiteral("备份格式版本不受支持"));
    // createdAt may be absent, but if present it must be text; its content is not looked at.
    const auto created = manifest.find("createdAt");
    if (created != manifest.end() && !created->is_string())
        throw std::runtime_error("manifest createdAt is no text");
}

} // namespace

// Being a std::runtime_error itself, it has to be caught before that type if the two are handled
// differently. The message is stored as UTF-8.
BackupError::BackupError(const QString &message) : std::runtime_error(message.toStdString()) {}

// The same password, salt and iteration count give the same key, which is how a reader gets the
// writer's key back. The call blocks until all iterations are done.
QByteArray YieldingPbkdf2::deriveKey(const QByteArray &password, const QByteArray &salt) const
{
    QByteArray key(bits / 8, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                          int(m_iterations), EVP_sha256(), int(key.size()),
                          reinterpret_cast<unsigned char *>(key.data()))
        != 1)
        throw std::runtime_error("PBKDF2 failed");
    return key;
}

// Makes the folder beside the data folder, not inside it: for "/x/data" it lies in "/x". Pass the
// path without a trailing slash, since QFileInfo would then name the data folder itself as the
// parent.
BackupWorkFolder::BackupWorkFolder(const QString &dataFolder)
{
    const QString parent = QFileInfo(dataFolder).absolutePath();
    if (!QDir().mkpath(parent))
        throw std::runtime_error((QStringLiteral("cannot create ") + parent).toStdString());
    // QTemporaryDir makes its folder with mode 0700.
    m_dir = std::make_unique<QTemporaryDir>(parent + QLatin1Char('/') + namePrefix + QStringLiteral("XXXXXX"));
    if (!m_dir->isValid())
        throw std::runtime_error((QStringLiteral("cannot create a work folder in ") + parent + QStringLiteral(": ") + m_dir->errorString())
                                     .toStdString());
}

// Destroying the QTemporaryDir removes the folder with everything in it, including a decrypted
// archive.
BackupWorkFolder::~BackupWorkFolder() = default;

QString BackupWorkFolder::path() const
{
    return m_dir->path();
}

QString BackupWorkFolder::filePath(const QString &name) const
{
    return m_dir->filePath(name);
}

// Looks for "screenshots" as first or second segment with something after it. "screenshots/a.png"
// and "u/screenshots/a.png" are true; "screenshots/thumbs/a.png" and a lone "screenshots" are
// false.
bool isScreenshotOriginalPath(const QStringList &segments)
{
    for (int i = 0; i < 2 && i < segments.size() - 1; ++i) {
        // The first match decides, so a thumbs folder ends the search with false.
        if (segments.at(i) == QLatin1String("screenshots"))
            return segments.at(i + 1) != QLatin1String("thumbs");
    }
    return false;
}

bool PreparedRestore::hasScreenshots() const
{
    return std::any_of(entries.cbegin(), entries.cend(),
                       [](const BackupEntry &entry) { return isScreenshotOriginalPath(entry.segments); });
}

// Returns the size of the finished file: a 1000-byte payload gives 45 + 1000 + 16 = 1061. The
// payload must not change meanwhile, as its length goes into the header before it is read.
qint64 writeBackupFile(const QString &payloadFile, const QString &outputFile, const QString &password,
                       quint32 iterations)
{
    // New salt and nonce for each backup: GCM must not see the same key and nonce twice.
    const QByteArray salt = randomBytes(16);
    const QByteArray nonce = randomBytes(12);
    const QByteArray key = YieldingPbkdf2(iterations).deriveKey(password.toUtf8(), salt);

    QFile payload(payloadFile);
    if (!payload.open(QIODevice::ReadOnly))
        failIo(QStringLiteral("cannot read"), payload);
    // GCM ciphertext is as long as its plaintext, so the length is known in advance: 1000 bytes
    // make a body of 1016, tag included.
    const quint64 bodyLength = quint64(payload.size()) + kBackupTagSize;

    QByteArray header = kBackupMagic;
    header.append(char(1));
    header.append(salt);
    // Used twice: the iteration count fills the first 4 bytes, the body length later all 8.
    char number[8];
    qToBigEndian<quint32>(iterations, number);
    header.append(number, 4);
    header.append(nonce);
    qToBigEndian<quint64>(bodyLength, number);
    header.append(number, 8);

    QDir().mkpath(QFileInfo(outputFile).absolutePath());
    // QSaveFile writes to a temporary file, so a throw before commit() leaves an existing backup
    // at outputFile as it was.
    QSaveFile out(outputFile);
    if (!out.open(QIODevice::WriteOnly))
        failIo(QStringLiteral("cannot write"), out);
    if (out.write(header) != header.size())
        failIo(QStringLiteral("cannot write"), out);

    CipherContext ctx = gcmContext(true, key, nonce);
    QByteArray plain(kBackupChunk, Qt::Uninitialized);
    // The extra 32 bytes leave room above the input size, as EVP ciphers may in general produce up
    // to a block more.
    QByteArray cipher(kBackupChunk + 32, Qt::Uninitialized);
    qint64 written = header.size();
    for (;;) {
        const qint64 read = payload.read(plain.data(), kBackupChunk);
        if (read < 0)
            failIo(QStringLiteral("cannot read"), payload);
        // Zero is the end of the payload; a negative count was handled above as an error.
        if (read == 0)
            break;
        int produced = 0;
        if (EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()), &produced,
                              reinterpret_cast<const unsigned char *>(plain.constData()), int(read))
            != 1)
            throw std::runtime_error("AES-256-GCM encryption failed");
        if (out.write(cipher.constData(), produced) != produced)
            failIo(QStringLiteral("cannot write"), out);
        written += produced;
    }
    int produced = 0;
    // Finishing computes the tag, so it must come before the tag is fetched, even though GCM
    // yields no further bytes here.
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()), &produced) != 1)
        throw std::runtime_error("AES-256-GCM encryption failed");
    if (produced > 0 && out.write(cipher.constData(), produced) != produced)
        failIo(QStringLiteral("cannot write"), out);
    written += produced;
    char tag[kBackupTagSize];
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kBackupTagSize, tag) != 1)
        throw std::runtime_error("AES-256-GCM tag failed");
    if (out.write(tag, kBackupTagSize) != kBackupTagSize)
        failIo(QStringLiteral("cannot write"), out);
    written += kBackupTagSize;
    // Only now does the finished file take the place of outputFile.
    if (!out.commit())
        failIo(QStringLiteral("cannot write"), out);
    return written;
}

// Decrypts into plainFile, which must not exist yet. The data is written before the tag can prove
// it, so the file remains only if the whole function succeeds.
void readBackupFile(const QString &backupFile, const QString &password, const QString &plainFile)
{
    QFile in(backupFile);
    if (!in.open(QIODevice::ReadOnly))
        failIo(QStringLiteral("cannot read"), in);
    const qint64 fileSize = in.size();
    const QByteArray header = in.read(kBackupHeaderSize);
    if (fileSize < kBackupHeaderSize || header.size() < kBackupHeaderSize || !header.startsWith(kBackupMagic))
        throw BackupError(QStringLiteral("不是有效的澜序备份文件"));
    if (header.at(4) != 1)
        throw BackupError(QStringLiteral("备份格式版本不受支持"));
    const QByteArray salt = header.mid(5, 16);
    const quint32 iterations = qFromBigEndian<quint32>(header.constData() + 21);
    // Checked before the derivation because the count comes from the file: zero is no valid count,
    // and a 32-bit maximum would keep the thread busy for billions of rounds.
    if (iterations < 1 || iterations > 10'000'000)
        throw BackupError(QStringLiteral("备份 KDF 参数异常"));
    const QByteArray nonce = header.mid(25, 12);
    // In a 1061-byte file 1016 bytes follow the header: a length of 1016 passes, 1017 is refused
    // as damaged, and so is 15, which has no room for the tag.
    const quint64 bodyLength = qFromBigEndian<quint64>(header.constData() + 37);
    // Against the room left, not 45 + length: that sum wraps near 2^64.
    if (bodyLength < quint64(kBackupTagSize) || bodyLength > quint64(fileSize - kBackupHeaderSize))
        throw BackupError(QStringLiteral("备份文件已损坏"));

    const QByteArray key = YieldingPbkdf2(iterations).deriveKey(password.toUtf8(), salt);
    CipherContext ctx = gcmContext(false, key, nonce);

    // Made here, private, and written in the same opening: truncating it on a
    // second one made ext4 write the whole archive back at its close, as it
    // does for a file replaced by truncation.
    QFile out(plainFile);
    // NewOnly makes the open fail if the file exists, and the permissions apply from its creation,
    // so the plaintext is never readable by other accounts.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        failIo(QStringLiteral("cannot create"), out);
    bool done = false;
    // Set up after the open has succeeded, so a file that was already there is not removed. From
    // here on a throw deletes the partly written plaintext.
    const auto cleanUp = qScopeGuard([&] {
        if (!done) {
            out.close();
            QFile::remove(plainFile);
        }
    });
    // The tag is not ciphertext: a body of 1016 leaves 1000 bytes to decrypt. An empty payload
    // skips the loop but still has its tag checked.
    qint64 left = qint64(bodyLength) - kBackupTagSize;
    QByteArray cipher(kBackupChunk, Qt::Uninitialized);
    QByteArray plain(kBackupChunk + 32, Qt::Uninitialized);
    while (left > 0) {
        // The last read is cut to what is left, so the tag is not fed to the cipher: 2,500,000
        // bytes are read as at most 1,048,576 twice and then 402,848.
        const qint64 read = in.read(cipher.data(), std::min(left, kBackupChunk));
        // Here zero is an error too, as the header promised more bytes.
        if (read <= 0)
            failIo(QStringLiteral("cannot read"), in);
        int produced = 0;
        if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &produced,
                              reinterpret_cast<const unsigned char *>(cipher.constData()), int(read))
            != 1)
            throw std::runtime_error("AES-256-GCM decryption failed");
        if (out.write(plain.constData(), produced) != produced)
            failIo(QStringLiteral("cannot write"), out);
        left -= read;
    }
    QByteArray tag = in.read(kBackupTagSize);
    if (tag.size() != kBackupTagSize)
        failIo(QStringLiteral("cannot read"), in);
    // The expected tag must be in place before the final call, which compares it.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kBackupTagSize, tag.data()) != 1)
        throw std::runtime_error("AES-256-GCM tag setup failed");
    int produced = 0;
    // A wrong password shows up only here; until then decryption just yields wrong bytes. Altered
    // data fails the same way, so the message names both causes.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &produced) != 1)
        throw BackupError(QStringLiteral("密码错误或备份文件已损坏"));
    // Flushed while the guard is still armed, so a late write error also removes the file.
    if (!out.flush())
        failIo(QStringLiteral("cannot write"), out);
    out.close();
    done = true;
}

// Returns only after the password, the manifest and all file paths have been accepted. On a throw
// the work folder goes away together with the decrypted archive.
PreparedRestore prepareRestore(const QString &backupFile, const QString &password, const QString &dataFolder)
{
    PreparedRestore prepared;
    // Shared, so copies of the result keep the folder alive; archivePath is valid only as long as
    // one of them holds it.
    prepared.workFolder = std::make_shared<BackupWorkFolder>(dataFolder);
    prepared.archivePath = prepared.workFolder->filePath(QStringLiteral("payload.zip"));
    readBackupFile(backupFile, password, prepared.archivePath);

    int error = 0;
    // Declared after `prepared`, so on a throw the archive is closed before its folder is deleted.
    std::unique_ptr<zip_t, ZipArchiveCloser> archive(
        zip_open(QFile::encodeName(prepared.archivePath).constData(), ZIP_RDONLY, &error));
    if (!archive) {
        zip_error_t why;
        zip_error_init_with_code(&why, error);
        // Copied into a std::string because zip_error_fini releases the text.
        const std::string text = zip_error_strerror(&why);
        zip_error_fini(&why);
        throw std::runtime_error("the backup's archive does not open: " + text);
    }
    // The manifest may stand anywhere in the archive, so it is judged after the loop; if two
    // entries bear the name, the later one counts.
    std::optional<QByteArray> manifest;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            throw std::runtime_error(zip_strerror(archive.get()));
        // Skipped before the path check, which would refuse a folder such as "data/x/" for its
        // empty last segment.
        if (!isRegularFileEntry(archive.get(), zip_uint64_t(i), stat.name))
            continue;
        const QString name = QString::fromUtf8(stat.name);
        if (name == QLatin1String("manifest.json")) {
            manifest = readWholeEntry(archive.get(), zip_uint64_t(i), stat.size);
            continue;
        }
        const auto segments = parseEntryPath(name);
        // One bad path refuses the whole backup instead of dropping that entry.
        if (!segments)
            throw BackupError(QStringLiteral("备份含非法路径: ") + name);
        // The archive index is kept with the path, so the entry can be found again without a
        // search by name.
        prepared.entries.append(BackupEntry{*segments, i, qint64(stat.size)});
    }
    if (!manifest)
        throw BackupError(QStringLiteral("备份缺少清单文件"));
    checkManifest(*manifest);
    return prepared;
}

// Splits a name below "data/" into segments without that prefix: "data/a/b.txt" gives "a" and
// "b.txt". It returns nothing for "data/", "data//b", "data/../b" or a name outside "data/".
std::optional<QStringList> parseEntryPath(const QString &name)
{
    if (!name.startsWith(QLatin1String("data/")))
        return std::nullopt;
    const QString rest = name.mid(5);
    // A backslash can act as a separator on some systems, and a null character would cut the name
    // short in C calls.
    if (rest.isEmpty() || rest.contains(QLatin1Char('\\')) || rest.contains(QChar(0)))
        return std::nullopt;
    const QStringList segments = rest.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        // With "." and ".." refused, no segment can point back to its own or a parent folder.
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return std::nullopt;
    }
    return segments;
}

} // namespace corvana
