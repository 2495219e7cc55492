/*
 * Checks the encrypted backup format from outside: tests write small files, change bytes at fixed
 * offsets or build odd archives, and compare the resulting message with an expected one. The
 * helpers turn exceptions into strings, with an empty string for success, so a data row can hold
 * either outcome. Work happens in temporary folders, and a low iteration count keeps most key
 * derivations quick. Separate tests cover key derivation, fresh salt and nonce, and a write that
 * fails over an existing backup.
 */
#include "installation_tests.h"

#include "backup_fixture.h"
#include "app/installation/backup/backup_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace corvana::test {

namespace {

const QString kFilePassword = QStringLiteral("correct horse");

// A backup of `payload` written with 1000 iterations (the count is the file's).
QString writeSmallBackup(const QTemporaryDir &dir, const QByteArray &payload, quint32 iterations = 1000)
{
    const QString plain = dir.filePath(QStringLiteral("payload.bin"));
    // The writer takes a path rather than bytes, so the payload goes to disk first. Both names are
    // fixed, so a second call with the same folder overwrites the first result.
    writeBytes(plain, payload);
    const QString out = dir.filePath(QStringLiteral("b.corvana_backup"));
    writeBackupFile(plain, out, kFilePassword, iterations);
    return out;
}

QString readMessage(const QString &file, const QString &password, const QString &plain, QByteArray *result)
{
    // A file left from before would otherwise pass for output of this call, also in the caller's
    // check that a refused file leaves none.
    QFile::remove(plain);
    try {
        readBackupFile(file, password, plain);
        *result = readBytes(plain);
        // Empty means success. `result` is filled on this path alone, once the reader has returned
        // without throwing.
        return {};
    } catch (const BackupError &e) {
        return e.message();
    }
}

// A prepared archive from ZIP entries, enciphered as the writer does.
QString prepareMessage(const QList<QPair<QString, QByteArray>> &entries, int *entryCount)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("p.zip"));
    writeZip(zip, entries);
    const QString file = dir.filePath(QStringLiteral("p.corvana_backup"));
    writeBackupFile(zip, file, kFilePassword, 1000);
    try {
        // The size is copied out because `prepared` ends with the try block and the temporary
        // folder with the function. On an exception `entryCount` keeps the caller's value.
        const PreparedRestore prepared = prepareRestore(file, kFilePassword, dir.filePath(QStringLiteral("corvana_local")));
        *entryCount = int(prepared.entries.size());
        return {};
    } catch (const BackupError &e) {
        return e.message();
    } catch (const std::exception &) {
        // Handlers are tried in order, so a BackupError keeps its own text and other standard
        // exceptions fold into this one word.
        return QStringLiteral("unreadable");
    }
}

} // namespace

// Each row names an edit for readerChecks() and the message it must cause; an empty message means
// the file must still be read.
void BackupFileTest::readerChecks_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("message");
    const QString invalid = QStringLiteral("不是有效的澜序备份文件");
    const QString version = QStringLiteral("备份格式版本不受支持");
    const QString kdf = QStringLiteral("备份 KDF 参数异常");
    const QString damaged = QStringLiteral("备份文件已损坏");
    const QString wrong = QStringLiteral("密码错误或备份文件已损坏");
    // In the reader's order of checks.
    QTest::newRow("44 bytes") << QStringLiteral("cut44") << invalid;
    QTest::newRow("magic") << QStringLiteral("magic") << invalid;
    QTest::newRow("version 2") << QStringLiteral("version2") << version;
    QTest::newRow("iterations 0") << QStringLiteral("iter0") << kdf;
    QTest::newRow("iterations 10000001") << QStringLiteral("iter10000001") << kdf;
    // The body length counts the ciphertext plus the 16-byte tag, so 15 cannot even hold the tag.
    QTest::newRow("body 15") << QStringLiteral("body15") << damaged;
    QTest::newRow("body past the end") << QStringLiteral("bodyPastEnd") << damaged;
    // In 64 bits 45 + (2^64 - 1) wraps round to 44, so a bounds check that adds before comparing
    // would let this length pass.
    QTest::newRow("body 2^64-1") << QStringLiteral("bodyMax") << damaged;
    QTest::newRow("wrong password") << QStringLiteral("password") << wrong;
    QTest::newRow("salt bit") << QStringLiteral("flip5") << wrong;
    // 1001 is an allowed count, but the file was written with 1000, so a different key is derived
    // and the result looks like a wrong password.
    QTest::newRow("iteration count within range") << QStringLiteral("iter1001") << wrong;
    QTest::newRow("nonce bit") << QStringLiteral("flip30") << wrong;
    QTest::newRow("ciphertext bit") << QStringLiteral("flip50") << wrong;
    QTest::newRow("tag bit") << QStringLiteral("flipLast") << wrong;
    // The body length in the header says where the tag ends, so extra bytes do not shift it.
    QTest::newRow("bytes after the tag ignored") << QStringLiteral("append") << QString();
    QTest::newRow("1000 iterations as written") << QStringLiteral("none") << QString();
    QTest::newRow("1 iteration") << QStringLiteral("one") << QString();
}

void BackupFileTest::readerChecks()
{
    QFETCH(QString, edit);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QByteArray payload = QByteArray("PK-payload ").repeated(500);
    const QString file = writeSmallBackup(dir, payload, edit == QLatin1String("one") ? 1 : 1000);
    QByteArray bytes = readBytes(file);
    // 45 header bytes, ciphertext as long as the payload, then the tag: 45 + 5500 + 16 = 5561. The
    // header holds the magic at 0, version at 4, salt at 5, iterations at 21, nonce at 25 and body
    // length at 37; the edits below rely on these offsets.
    QCOMPARE(bytes.size(), 45 + payload.size() + 16);
    QString password = kFilePassword;
    // Header numbers are big-endian. The lambdas hold `bytes` by reference, so they change the
    // array that is written back below.
    auto setNumber32 = [&bytes](quint32 value) { qToBigEndian<quint32>(value, bytes.data() + 21); };
    auto setNumber64 = [&bytes](quint64 value) { qToBigEndian<quint64>(value, bytes.data() + 37); };
    // With 5561 bytes the true body length is 5516, so `bodyPastEnd` stores 5517, one byte too
    // many. `flip30` takes 30 from its name and inverts the lowest bit of that byte, inside the
    // nonce. `none` and `one` match no branch and leave the file as written.
    if (edit == QLatin1String("cut44"))
        bytes.truncate(44);
    else if (edit == QLatin1String("magic"))
        bytes[0] = 'X';
    else if (edit == QLatin1String("version2"))
        bytes[4] = 2;
    else if (edit == QLatin1String("iter0"))
        setNumber32(0);
    else if (edit == QLatin1String("iter10000001"))
        setNumber32(10'000'001);
    else if (edit == QLatin1String("iter1001"))
        setNumber32(1001);
    else if (edit == QLatin1String("body15"))
        setNumber64(15);
    else if (edit == QLatin1String("bodyPastEnd"))
        setNumber64(quint64(bytes.size() - 45 + 1));
    else if (edit == QLatin1String("bodyMax"))
        setNumber64(~quint64(0));
    else if (edit == QLatin1String("password"))
        password = QStringLiteral("correct horse!");
    else if (edit.startsWith(QLatin1String("flip")))
        bytes[edit == QLatin1String("flipLast") ? bytes.size() - 1 : edit.mid(4).toInt()] ^= 0x01;
    else if (edit == QLatin1String("append"))
        bytes.append("trailing bytes");
    writeBytes(file, bytes);

    const QString plain = dir.filePath(QStringLiteral("plain.zip"));
    QByteArray result;
    QCOMPARE(readMessage(file, password, plain, &result), message);
    if (message.isEmpty())
        QCOMPARE(result, payload);
    else
        QVERIFY2(!QFile::exists(plain), "a refused file leaves nothing deciphered behind");
}

// Fixed vectors tie the derivation to the standard algorithm; a round trip alone would also
// succeed if writer and reader derived the same wrong key.
void BackupFileTest::pbkdf2KnownAnswers()
{
    // RFC 7914 section 11 / the common PBKDF2-HMAC-SHA-256 vectors.
    QCOMPARE(YieldingPbkdf2(1).deriveKey("password", "salt").toHex(),
             QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"));
    QCOMPARE(YieldingPbkdf2(4096).deriveKey("password", "salt").toHex(),
             QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"));
    // The default count, which twoExportsDiffer() finds in the header as 0x000249f0 because it
    // passes no count of its own.
    QCOMPARE(YieldingPbkdf2().iterations(), quint32(150000));
}

// Writes one payload twice with one password, so differences can come only from what the writer
// picks afresh.
void BackupFileTest::twoExportsDiffer()
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("payload.bin"));
    writeBytes(plain, QByteArray(4000, 'z'));
    const QString a = dir.filePath(QStringLiteral("a.corvana_backup"));
    const QString b = dir.filePath(QStringLiteral("b.corvana_backup"));
    const qint64 written = writeBackupFile(plain, a, kFilePassword);
    writeBackupFile(plain, b, kFilePassword);
    const QByteArray first = readBytes(a);
    const QByteArray second = readBytes(b);
    // The return value is the whole file size, 45 + 4000 + 16 = 4061. The body length checked
    // below is then 4061 - 45 = 4016, tag included.
    QCOMPARE(written, first.size());
    QCOMPARE(first.left(5), QByteArray("CVBK\x01"));
    QCOMPARE(first.mid(21, 4), QByteArray::fromHex("000249f0"));
    QCOMPARE(qFromBigEndian<quint64>(first.constData() + 37), quint64(first.size() - 45));
    // A repeated salt would give both files the same key; with a repeated nonce as well, equal
    // payloads would give equal ciphertext and tag.
    QVERIFY(first.mid(5, 16) != second.mid(5, 16));   // salt
    QVERIFY(first.mid(25, 12) != second.mid(25, 12)); // nonce
    QVERIFY(first.mid(45, 4000) != second.mid(45, 4000));
    QVERIFY(first.right(16) != second.right(16));
}

void BackupFileTest::parseEntryPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("segments");
    QTest::newRow("database") << QStringLiteral("data/t1/corvana.db") << QStringList{QStringLiteral("t1"), QStringLiteral("corvana.db")};
    QTest::newRow("one segment") << QStringLiteral("data/a") << QStringList{QStringLiteral("a")};
    // Refused as a path, yet archiveChecks() expects an archive with this entry to pass, so folder
    // entries must not be reported as illegal.
    QTest::newRow("data itself") << QStringLiteral("data/") << QStringList();
    QTest::newRow("dot dot") << QStringLiteral("data/t1/../x") << QStringList();
    QTest::newRow("dot") << QStringLiteral("data/./x") << QStringList();
    QTest::newRow("doubled slash") << QStringLiteral("data/t1//x") << QStringList();
    QTest::newRow("trailing slash") << QStringLiteral("data/t1/") << QStringList();
    QTest::newRow("backslash") << QStringLiteral("data/t1\\x") << QStringList();
    // Code that treats the name as a C string would stop at the zero character and see only
    // `data/t1`.
    QTest::newRow("nul") << QStringLiteral("data/t1") + QChar(0) + QStringLiteral("x") << QStringList();
    QTest::newRow("outside data") << QStringLiteral("other/x") << QStringList();
    QTest::newRow("absolute") << QStringLiteral("/abs") << QStringList();
    QTest::newRow("absolute data") << QStringLiteral("/data/x") << QStringList();
}

// An empty expected list stands for no value. A parser that returned an empty list instead would
// fail here, since has_value() would be true.
void BackupFileTest::parseEntryPath()
{
    QFETCH(QString, name);
    QFETCH(QStringList, segments);
    // The qualified name is needed because this method hides the free function of the same name.
    const auto parsed = corvana::parseEntryPath(name);
    QCOMPARE(parsed.has_value(), !segments.isEmpty());
    if (parsed)
        QCOMPARE(*parsed, segments);
}

void BackupFileTest::archiveChecks_data()
{
    using Entries = QList<QPair<QString, QByteArray>>;
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("count");
    const QPair<QString, QByteArray> file{QStringLiteral("data/t1/a.txt"), "a"};
    auto manifest = [](const QByteArray &json) { return QPair<QString, QByteArray>{QStringLiteral("manifest.json"), json}; };
    // The manifest is not counted: two entries go in and the expected count is 1.
    QTest::newRow("version 1") << Entries{file, manifest(R"({"formatVersion":1})")} << QString() << 1;
    QTest::newRow("version 1.0") << Entries{file, manifest(R"({"formatVersion":1.0})")} << QString() << 1;
    // A fraction is tolerated: 1.5 must be accepted just like 1.
    QTest::newRow("version 1.5") << Entries{file, manifest(R"({"formatVersion":1.5})")} << QString() << 1;
    QTest::newRow("folder entries skipped")
        << Entries{{QStringLiteral("data/"), {}}, {QStringLiteral("data/t1/"), {}}, file, manifest(R"({"formatVersion":1})")}
        << QString() << 1;
    QTest::newRow("version 2") << Entries{file, manifest(R"({"formatVersion":2})")} << QStringLiteral("备份格式版本不受支持") << 0;
    QTest::newRow("version 0") << Entries{file, manifest(R"({"formatVersion":0})")} << QStringLiteral("备份格式版本不受支持") << 0;
    QTest::newRow("version absent") << Entries{file, manifest(R"({"createdAt":"2026-01-01T00:00:00.000"})")}
                                    << QStringLiteral("备份格式版本不受支持") << 0;
    // A wrong JSON type must end in an exception other than BackupError, which prepareMessage()
    // reports as `unreadable`. An absent key, in the row above, gets the version message instead.
    QTest::newRow("version as text") << Entries{file, manifest(R"({"formatVersion":"1"})")} << QStringLiteral("unreadable") << 0;
    QTest::newRow("not an object") << Entries{file, manifest("[1]")} << QStringLiteral("unreadable") << 0;
    QTest::newRow("no manifest") << Entries{file} << QStringLiteral("备份缺少清单文件") << 0;
    // Two things are wrong with this archive, and the path message must win over the one for the
    // missing manifest.
    QTest::newRow("illegal path before missing manifest")
        << Entries{file, {QStringLiteral("data/../evil"), "x"}} << QStringLiteral("备份含非法路径: data/../evil") << 0;
    QTest::newRow("outside data") << Entries{{QStringLiteral("evil.txt"), "x"}, manifest(R"({"formatVersion":1})")}
                                  << QStringLiteral("备份含非法路径: evil.txt") << 0;
}

void BackupFileTest::archiveChecks()
{
    using Entries = QList<QPair<QString, QByteArray>>;
    // The alias keeps the comma of the pair type out of the macro's argument list.
    QFETCH(Entries, entries);
    QFETCH(QString, message);
    QFETCH(int, count);
    // Stays 0 when the archive is refused, which is the count those rows expect.
    int entryCount = 0;
    QCOMPARE(prepareMessage(entries, &entryCount), message);
    QCOMPARE(entryCount, count);
}

void BackupFileTest::failedWriteKeepsTheEarlierBackup()
{
    QTemporaryDir dir;
    // The failing write below gets this same path as its output, so a writer that truncated it in
    // place would lose these bytes.
    const QString earlier = writeSmallBackup(dir, QByteArray("earlier backup"));
    const QByteArray before = readBytes(earlier);
    // Opens, then fails on the first read: the writer has its output open by then.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             writeBackupFile(QStringLiteral("/proc/self/mem"), earlier, kFilePassword, 1000));
    QCOMPARE(readBytes(earlier), before);
}

} // namespace corvana::test
