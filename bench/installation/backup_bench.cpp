// Export and restore of a made data folder (a WAL database written through the
// local database layer and the screenshot originals of one space) against a
// floor run in the same process: libzip archiving the same files with the
// same methods plus AES-256-GCM streamed over the archive, and the reverse.
// Usage: bench-backup [gigabytes]   (2 by default: 200 MB database, 1.8 GB of PNGs)

#include "app/data/local_db/local_database.h"
#include "app/data/sync/local_screenshot_rows.h"
#include "app/installation/backup/backup_file.h"
#include "app/installation/backup/local_backup.h"
#include "bench/bench_await.h"
#include "bench/bench_timing.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace corvana;
using corvana::bench::await;
using corvana::bench::elapsedMs;

namespace {

constexpr qint64 kMiB = 1 << 20;
// Counted in UTF-16 units, as QString::size() does, so a note with Chinese words takes more bytes
// than this once stored as UTF-8.
constexpr int kNoteChars = 4000;
constexpr int kRowsPerTransaction = 1000;
// Size of the floor's read and write buffers. It has to fit an int, because the EVP update calls
// take int lengths.
constexpr qint64 kChunk = kMiB;
const QString kPassword = QStringLiteral("bench-password");

// The exception unwinds through run, so its locals are destroyed before main prints the text and
// returns 1.
[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

// Peak resident memory so far, in KiB. The kernel's high-water mark is reset
// first where it can be, so each phase reports its own peak.
bool resetPeakMemory()
{
    // Writing 5 sets the high-water mark back to the current resident size. QFile buffers the
    // byte, so it reaches the kernel when clear is closed on return, which is still before the
    // caller takes its starting figure.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long currentKiB()
{
    // The line reads like "VmRSS:   123456 kB": dropping six characters, trimming and splitting on
    // the space leaves 123456. If the file does not open or the line is absent the result is 0,
    // and a peak measured against it becomes the absolute one.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

QString noteText(QRandomGenerator &random)
{
    // Words from a small vocabulary: text that deflates about as notes do.
    static const char *const words[] = {"客户", "报价", "回访", "合同", "样品", "交付", "预算", "采购",
                                        "meeting", "follow-up", "price", "order", "2026", "Q3", "OK", "需求"};
    QString text;
    // The loop can pass the limit by one word: from 3999 characters, "follow-up" and its space
    // give 4009, which still fits the reserve.
    text.reserve(kNoteChars + 16);
    while (text.size() < kNoteChars) {
        // The bound must equal the number of words in the table, or the index leaves the array or
        // misses entries.
        text += QString::fromUtf8(words[random.bounded(16)]);
        text += QLatin1Char(' ');
    }
    return text;
}

// Inserts made-up clients in batches and returns with the database still open, so the export runs
// against a live database and its WAL. run closes it at the end.
void fillDatabase(qint64 bytes)
{
    auto db = LocalDatabase::current();
    await(db->open());
    // A fixed seed gives the same notes on each run, so results stay comparable.
    QRandomGenerator random(87);
    // An estimate of 4200 bytes a row. For 2 gigabytes the database share is 209,715,200 bytes,
    // hence 49,932 rows in 50 transactions, the last one holding 932. Fewer than 4200 bytes give
    // no rows at all.
    const qint64 rows = bytes / (kNoteChars + 200);
    for (qint64 first = 0; first < rows; first += kRowsPerTransaction) {
        std::vector<LocalClientsCompanion> batch;
        for (qint64 i = first; i < std::min(rows, first + kRowsPerTransaction); ++i) {
            LocalClientsCompanion c;
            c.set(LocalClientsTable::id, QStringLiteral("c-%1").arg(i))
                .set(LocalClientsTable::name, QStringLiteral("客户-%1").arg(i))
                .set(LocalClientsTable::tagsJson, QStringLiteral("[\"重点\"]"))
                .set(LocalClientsTable::notes, noteText(random))
                .set(LocalClientsTable::createdAt, DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000 + i));
            batch.push_back(std::move(c));
        }
        // The lambda takes the batch over, so the transaction does not depend on the loop's local.
        // Waiting for each transaction before building the next keeps the notes of just one batch
        // in memory.
        await(db->transaction([batch = std::move(batch)](LocalDbSession &s) {
            for (const LocalClientsCompanion &c : batch)
                (void)s.insert(c);
        }));
    }
}

void writeScreenshots(const QString &folder, int count, qint64 each)
{
    QDir().mkpath(folder);
    // One buffer serves all the files and is refilled for each. A size of at least 8 is needed for
    // the signature; with a count of 0 the loop is skipped and just the folder is made.
    QByteArray bytes(each, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        // Screenshots are already compressed: random bytes behind a PNG signature.
        RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), int(bytes.size()));
        std::memcpy(bytes.data(), "\x89PNG\r\n\x1a\n", 8);
        // The .png ending matters beyond the name: floorExport stores such files as they are and
        // deflates the others.
        QFile file(folder + QStringLiteral("/shot-%1.png").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            fail(QStringLiteral("cannot write ") + file.fileName());
    }
}

qint64 folderBytes(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// --- The floor: libzip and EVP alone. ---

struct FloorCipher
{
    // Expects a 32-byte key and a 12-byte nonce, the default GCM length. EVP takes both in during
    // init, so callers may pass temporaries.
    FloorCipher(bool encrypt, const QByteArray &key, const QByteArray &nonce) : ctx(EVP_CIPHER_CTX_new())
    {
        const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
        const auto *iv = reinterpret_cast<const unsigned char *>(nonce.constData());
        const int ok = encrypt ? EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, k, iv)
                               : EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, k, iv);
        if (ok != 1)
            fail(QStringLiteral("EVP setup failed"));
    }
    ~FloorCipher() { EVP_CIPHER_CTX_free(ctx); }
    // The context has one owner; a copy would free it a second time.
    FloorCipher(const FloorCipher &) = delete;
    FloorCipher &operator=(const FloorCipher &) = delete;
    EVP_CIPHER_CTX *ctx;
};

QByteArray floorKey(const QByteArray &salt)
{
    QByteArray key(32, Qt::Uninitialized);
    // The iteration count comes from YieldingPbkdf2, not from a number of the floor's own, so a
    // change there carries over to the floor's derivation time. Both floor directions call this
    // inside their timed part.
    PKCS5_PBKDF2_HMAC(kPassword.toUtf8().constData(), int(kPassword.toUtf8().size()),
                      reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                      int(YieldingPbkdf2::defaultIterations), EVP_sha256(), 32,
                      reinterpret_cast<unsigned char *>(key.data()));
    return key;
}

// Works in two passes: the whole archive goes to zipPath first, then is read back and encrypted
// into outPath. The result is 45 filler bytes, the ciphertext and a 16-byte tag, a layout
// floorRestore relies on.
void floorExport(const QString &data, const QString &zipPath, const QString &outPath)
{
    int error = 0;
    // ZIP_EXCL makes this fail when the archive already exists, so zipPath must be free.
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!archive)
        fail(QStringLiteral("zip_open failed"));
    const QDir base(data);
    QDirIterator it(data, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray name = (QStringLiteral("data/") + base.relativeFilePath(path)).toUtf8();
        // Start 0 and length -1 mean the whole file. The source only names it here; the contents
        // are read in zip_close, so the files must stay in place until then. Once added, the
        // source belongs to the archive.
        zip_source_t *source = zip_source_file_create(QFile::encodeName(path).constData(), 0, -1, nullptr);
        const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            fail(QStringLiteral("zip_file_add failed"));
        const bool png = name.endsWith(".png");
        // Level 0 selects the default level of the method, not "no compression".
        zip_set_file_compression(archive, zip_uint64_t(index), png ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // The compressing and writing happen here, so this call carries most of the cost of the first
    // pass.
    if (zip_close(archive) != 0)
        fail(QStringLiteral("zip_close failed"));

    // Salt and nonce are fixed and not written to the file. floorRestore builds the same two
    // values itself, so a change here must be made there too.
    const QByteArray salt(16, 's');
    const QByteArray nonce(12, 'n');
    FloorCipher cipher(true, floorKey(salt), nonce);
    QFile in(zipPath);
    QFile out(outPath);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        fail(QStringLiteral("floor files do not open"));
    // Filler of the same length that floorRestore seeks past; the two numbers must agree.
    out.write(QByteArray(45, '\0'));
    QByteArray plain(kChunk, Qt::Uninitialized);
    QByteArray sealed(kChunk + 32, Qt::Uninitialized);
    for (qint64 read; (read = in.read(plain.data(), kChunk)) > 0;) {
        int produced = 0;
        EVP_EncryptUpdate(cipher.ctx, reinterpret_cast<unsigned char *>(sealed.data()), &produced,
                          reinterpret_cast<const unsigned char *>(plain.constData()), int(read));
        out.write(sealed.constData(), produced);
    }
    int produced = 0;
    // GCM yields no further bytes at this point, but the tag can be fetched only after the final
    // call.
    EVP_EncryptFinal_ex(cipher.ctx, reinterpret_cast<unsigned char *>(sealed.data()), &produced);
    char tag[16];
    EVP_CIPHER_CTX_ctrl(cipher.ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
    out.write(tag, 16);
    if (!out.flush())
        fail(QStringLiteral("floor write failed"));
}

void floorRestore(const QString &backupPath, const QString &zipPath, const QString &target)
{
    {
        // The block ends the life of out before zip_open below: closing it pushes QFile's buffered
        // bytes to the disk file, without which the archive could be read short.
        const QByteArray salt(16, 's');
        const QByteArray nonce(12, 'n');
        FloorCipher cipher(false, floorKey(salt), nonce);
        QFile in(backupPath);
        QFile out(zipPath);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            fail(QStringLiteral("floor files do not open"));
        in.seek(45);
        // What remains is the ciphertext alone: a file of 1,000,061 bytes gives 1,000,000. Capping
        // each read by this keeps the tag out of the decryption and leaves the file position right
        // at it.
        qint64 left = in.size() - 45 - 16;
        QByteArray sealed(kChunk, Qt::Uninitialized);
        QByteArray plain(kChunk + 32, Qt::Uninitialized);
        while (left > 0) {
            const qint64 read = in.read(sealed.data(), std::min(left, kChunk));
            int produced = 0;
            EVP_DecryptUpdate(cipher.ctx, reinterpret_cast<unsigned char *>(plain.data()), &produced,
                              reinterpret_cast<const unsigned char *>(sealed.constData()), int(read));
            out.write(plain.constData(), produced);
            left -= read;
        }
        QByteArray tag = in.read(16);
        // The expected tag has to be set before the final call, which compares it and returns 1
        // only on a match. The plaintext is already in zipPath by then, but no entry is extracted
        // until the check has passed.
        EVP_CIPHER_CTX_ctrl(cipher.ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
        int produced = 0;
        if (EVP_DecryptFinal_ex(cipher.ctx, reinterpret_cast<unsigned char *>(plain.data()), &produced) != 1)
            fail(QStringLiteral("floor tag mismatch"));
    }
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
    if (!archive)
        fail(QStringLiteral("zip_open failed"));
    QByteArray buffer(kChunk, Qt::Uninitialized);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // Entry names begin with "data/", so the files land in target/data.
        const QString path = target + QLatin1Char('/') + QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
        // The archive holds entries for files only, so parent folders are made here. This also
        // creates target itself, which the sync below has to open.
        QDir().mkpath(QFileInfo(path).absolutePath());
        zip_file_t *in = zip_fopen_index(archive, zip_uint64_t(i), 0);
        QFile out(path);
        if (!in || !out.open(QIODevice::WriteOnly))
            fail(QStringLiteral("floor extraction failed"));
        for (zip_int64_t read; (read = zip_fread(in, buffer.data(), zip_uint64_t(buffer.size()))) > 0;)
            out.write(buffer.constData(), read);
        zip_fclose(in);
        if (!out.flush())
            fail(QStringLiteral("floor write failed"));
    }
    // Closes the archive without writing anything back; it was opened just for reading.
    zip_discard(archive);
    // The restore has the staged files on disk before its swap, with one sync
    // of the file system; so has its floor.
    const int folder = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_DIRECTORY);
    // syncfs takes any descriptor on the file system to be flushed; the target folder's serves for
    // that.
    if (folder < 0 || ::syncfs(folder) != 0)
        fail(QStringLiteral("floor sync failed"));
    ::close(folder);
}

// Each restore reads its backup file from the disk, as a restore days after
// the export would: the product's file was written first and had more time to
// leave the page cache than the floor's, which the comparison is not about.
void dropFromCache(const QString &path)
{
    ::sync();
    // The sync above comes first because the advice does not drop pages still waiting to be
    // written. Offset 0 with length 0 covers the whole file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0)
        fail(QStringLiteral("cannot drop ") + path + QStringLiteral(" from the page cache"));
    ::close(fd);
}

struct Phase
{
    double ms = 0;
    // Growth over the resident size at the start of the phase, so memory held from earlier phases
    // is not charged to it.
    long peakAboveStartKiB = 0;
};

template<typename Run>
Phase measure(Run run)
{
    // The phase before left gigabytes unwritten; the restore's sync would pay for them.
    ::sync();
    // The reset has to precede the starting figure. With a start of 150,000 KiB and a peak of
    // 210,000, the phase reports 60,000; without the reset an earlier, higher peak could be
    // reported instead.
    if (!resetPeakMemory())
        std::printf("(the peak could not be reset: the figures below count from the process start)\n");
    const long start = currentKiB();
    Phase phase;
    phase.ms = elapsedMs(run);
    phase.peakAboveStartKiB = peakKiB() - start;
    return phase;
}

void report(const char *direction, const Phase &product, const Phase &floor, double goal)
{
    // 11,000 ms against 10,000 gives 1.10 and "ok", 13,000 gives 1.30 and "MISSED". A missed goal
    // is only printed: run still returns 0.
    const double ratio = product.ms / floor.ms;
    std::printf("%-8s product %8.0f ms  floor %8.0f ms  ratio %.2f (goal <= %.1f) %s\n", direction, product.ms,
                floor.ms, ratio, goal, ratio <= goal ? "ok" : "MISSED");
    std::printf("%-8s peak resident above start: product %.1f MiB (goal < 128)%s, floor %.1f MiB\n", direction,
                double(product.peakAboveStartKiB) / 1024, product.peakAboveStartKiB < 128 * 1024 ? "" : " MISSED",
                double(floor.peakAboveStartKiB) / 1024);
}

int run(double gigabytes)
{
    // Declared first and so destroyed last, after the other locals that refer to paths and results
    // made under it.
    test::TestEnv env;
    const QString data = LocalBackup::dataFolder();
    // A gigabyte counts as 1000 MiB here, so 2 becomes 2,097,152,000 bytes, a tenth of it for the
    // database.
    const qint64 total = qint64(gigabytes * 1000 * kMiB);
    const qint64 databaseBytes = total / 10;
    // The number of files scales with the size while each stays near 471,859 bytes. A tiny
    // argument such as 0.0001 rounds down to no files, which the next line guards against dividing
    // by.
    const int shots = int(4000 * gigabytes / 2);
    const qint64 shotBytes = shots > 0 ? (total - databaseBytes) / shots : 0;

    std::printf("making %.1f GB in %s ...\n", gigabytes, qPrintable(data));
    std::fflush(stdout);
    fillDatabase(databaseBytes);
    writeScreenshots(screenshotsDirFor(QStringLiteral("default")), shots, shotBytes);
    std::printf("data folder: %lld MiB (%d PNGs), database and WAL open\n", folderBytes(data) / kMiB, shots);

    const QString work = env.path(QStringLiteral("bench"));
    QDir().mkpath(work);
    const QString backup = work + QStringLiteral("/out.corvana_backup");
    const QString floorZip = work + QStringLiteral("/floor.zip");
    const QString floorBackup = work + QStringLiteral("/floor.bin");
    const QString floorTarget = work + QStringLiteral("/floor-restored");

    // The product first, so a floor's page cache does not favour it.
    const Phase exportRun = measure([&] { LocalBackup::buildPayload(kPassword, true, data, backup); });
    const Phase exportFloor = measure([&] { floorExport(data, floorZip, floorBackup); });
    // Not needed any more: floorRestore decrypts its own archive from floorBackup.
    QFile::remove(floorZip);
    std::printf("backup file: %lld MiB\n", QFileInfo(backup).size() / kMiB);

    // The first restore after the export pays for its writeback whatever it
    // is: the floor runs before and after the product, and the faster counts.
    const auto restoreFloorOnce = [&] {
        // Dropping the cache and the clean-up below stay outside measure, so neither is timed. The
        // clean-up lets the second floor run start from an empty target like the first.
        dropFromCache(floorBackup);
        const Phase phase = measure([&] { floorRestore(floorBackup, floorZip, floorTarget); });
        QFile::remove(floorZip);
        QDir(floorTarget).removeRecursively();
        return phase;
    };
    const Phase restoreFloorBefore = restoreFloorOnce();
    // Lives outside the lambda so that the staged folder can be removed once the timing is over.
    QString staged;
    dropFromCache(backup);
    // Both preparing and staging are timed. The staged folder is then deleted, not put in place of
    // the data.
    const Phase restoreRun = measure([&] {
        const PreparedRestore prepared = prepareRestore(backup, kPassword, data);
        staged = stageRestore(prepared, data);
    });
    QDir(staged).removeRecursively();
    QFile::remove(backup);
    const Phase restoreFloorAfter = restoreFloorOnce();
    QFile::remove(floorBackup);
    std::printf("restore floor before and after the product: %.0f ms, %.0f ms\n", restoreFloorBefore.ms,
                restoreFloorAfter.ms);
    // The whole Phase is taken, so the reported peak belongs to the same run as the time.
    const Phase restoreFloor = restoreFloorBefore.ms < restoreFloorAfter.ms ? restoreFloorBefore : restoreFloorAfter;

    double load[3] = {};
    getloadavg(load, 3);
    std::printf("\nload average %.1f %.1f %.1f, %ld cores\n", load[0], load[1], load[2], sysconf(_SC_NPROCESSORS_ONLN));
    report("export", exportRun, exportFloor, 1.2);
    report("restore", restoreRun, restoreFloor, 1.2);
    // Comes before env goes out of scope, while the folder holding the database is still there.
    await(LocalDatabase::closeAll());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    double gigabytes = 2;
    if (argc > 1)
        gigabytes = QString::fromLocal8Bit(argv[1]).toDouble();
    if (gigabytes <= 0) {
        std::fprintf(stderr, "usage: bench-backup [gigabytes]\n");
        return 2;
    }
    try {
        return run(gigabytes);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench-backup failed: %s\n", e.what());
        return 1;
    }
}
