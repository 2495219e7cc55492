/*
 * Checks the Chinese texts that the error helpers return for HTTP failures, exceptions and plain
 * strings, and what guardApiCall writes to the log. The table tests come in pairs: a _data
 * function fills named rows and the function of the same base name fetches one row per run, so
 * column names and types must match on both sides. Rows that describe an HTTP failure go through
 * errorWith, where a status of 0 stands for no response at all. One failure can read differently
 * in apiErrorMessage, userMessageForError and networkErrorMessage, so a text changed in one helper
 * is not expected to change in the others.
 */
#include "api_errors_test.h"

#include "app/core/api_errors.h"
#include "app/core/http/http_client.h"
#include "app/core/logger.h"
#include "tests/support/test_env.h"

#include <QTest>

#include <cerrno>
#include <filesystem>
#include <system_error>

using namespace corvana;

// Lets the enum be stored in a QTest column, which addColumn and QFETCH handle through Qt's
// metatype system; std::exception_ptr gets the same for the disk-full table.
Q_DECLARE_METATYPE(corvana::HttpErrorKind)
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// Builds the HttpError that a table row describes. Without a status the error carries no response
// and body is ignored; with one, both the raw bytes and the form decoded from them are filled in,
// so the two can't disagree.
HttpError errorWith(HttpErrorKind kind, std::optional<int> status, const QByteArray &body = {},
                    const QString &message = {}, const QString &underlying = {})
{
    std::optional<HttpResponse> response;
    if (status) {
        HttpResponse r;
        r.status = *status;
        r.body = body;
        r.data = decodeResponseBody(body);
        response = r;
    }
    // An empty message with a status is replaced by an English sentence holding the code, so rows
    // such as 403 and 500 also show that this sentence doesn't reach the user. Without a status,
    // an empty message stays empty.
    const QString text = message.isEmpty() && status
        ? QStringLiteral("This exception was thrown because the response has a status code of %1").arg(*status)
        : message;
    return HttpError(kind, HttpRequest{}, text, response, underlying);
}

} // namespace

void ApiErrorsTest::apiErrorMessage_data()
{
    QTest::addColumn<HttpErrorKind>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    const auto bad = HttpErrorKind::badResponse;
    // Connect and receive timeouts share one text here, whereas userMessageForHttpError_data
    // expects a text of its own for a receive timeout.
    QTest::newRow("connect timeout") << HttpErrorKind::connectionTimeout << 0 << QByteArray() << QString()
                                     << QStringLiteral("网络连接超时，请检查网络后重试");
    QTest::newRow("receive timeout") << HttpErrorKind::receiveTimeout << 0 << QByteArray() << QString()
                                     << QStringLiteral("网络连接超时，请检查网络后重试");
    QTest::newRow("no connection") << HttpErrorKind::connectionError << 0 << QByteArray() << QString()
                                   << QStringLiteral("无法连接服务器，请确认网络正常且后端服务已启动");
    // Entries of a detail list may carry msg or message. Non-empty ones are joined with a
    // full-width semicolon, so a, b and an empty msg give two parts and no trailing separator.
    QTest::newRow("detail list") << bad << 422
                                 << QByteArray(R"({"detail":[{"msg":"a"},{"message":"b"},{"msg":""}]})") << QString()
                                 << QStringLiteral("a；b");
    QTest::newRow("detail object") << bad << 400 << QByteArray(R"({"detail":{"message":"x"}})") << QString()
                                   << QStringLiteral("x");
    QTest::newRow("detail text") << bad << 409 << QByteArray(R"({"detail":"已存在"})") << QString()
                                 << QStringLiteral("已存在");
    // A null detail counts as absent, so the top-level message is taken next.
    QTest::newRow("message when detail null") << bad << 400 << QByteArray(R"({"detail":null,"message":"m"})")
                                              << QString() << QStringLiteral("m");
    // A bare number in detail is shown as its digits rather than skipped.
    QTest::newRow("number detail") << bad << 400 << QByteArray(R"({"detail":42})") << QString() << QStringLiteral("42");
    // A body that isn't JSON is shown as it stands, ahead of a text chosen by status.
    QTest::newRow("plain text body") << bad << 502 << QByteArray("Bad gateway") << QString()
                                     << QStringLiteral("Bad gateway");
    // An empty detail is not shown as a blank message; the choice falls through to the text for
    // the status, here 401.
    QTest::newRow("empty detail then 401") << bad << 401 << QByteArray(R"({"detail":""})") << QString()
                                           << QStringLiteral("登录已过期，请重新登录");
    QTest::newRow("403") << bad << 403 << QByteArray() << QString() << QStringLiteral("权限不足，无法执行此操作");
    // An object without a usable field behaves like an empty body, so the status decides.
    QTest::newRow("429") << bad << 429 << QByteArray("{}") << QString() << QStringLiteral("请求过于频繁，请稍等片刻后重试");
    QTest::newRow("500") << bad << 500 << QByteArray() << QString() << QStringLiteral("服务器错误，请稍后重试");
    // 418 has no text of its own, and the English sentence that errorWith puts in is passed over
    // in favour of the fixed fallback.
    QTest::newRow("418 gives the fallback") << bad << 418 << QByteArray() << QString()
                                            << QStringLiteral("请求失败，请稍后重试");
    // With no response and an unknown kind, the error's own message is all there is, and it is
    // shown unchanged.
    QTest::newRow("usable message") << HttpErrorKind::unknown << 0 << QByteArray() << QStringLiteral("磁盘已满")
                                    << QStringLiteral("磁盘已满");
}

void ApiErrorsTest::apiErrorMessage()
{
    QFETCH(HttpErrorKind, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    const auto error = errorWith(kind, status ? std::optional<int>(status) : std::nullopt, body, message);
    // The namespace is needed: inside this class the plain name finds the test slot, which takes
    // no arguments.
    QCOMPARE(corvana::apiErrorMessage(error), expected);
}

void ApiErrorsTest::userMessageForHttpError_data()
{
    QTest::addColumn<HttpErrorKind>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("underlying");
    QTest::addColumn<QString>("expected");

    const auto bad = HttpErrorKind::badResponse;
    QTest::newRow("send timeout") << HttpErrorKind::sendTimeout << 0 << QByteArray() << QString()
                                  << QStringLiteral("请求发送超时，请稍后重试");
    QTest::newRow("receive timeout") << HttpErrorKind::receiveTimeout << 0 << QByteArray() << QString()
                                     << QStringLiteral("响应接收超时，请稍后重试");
    QTest::newRow("certificate") << HttpErrorKind::badCertificate << 0 << QByteArray() << QString()
                                 << QStringLiteral("安全证书验证失败");
    QTest::newRow("cancelled") << HttpErrorKind::cancelled << 0 << QByteArray() << QString() << QStringLiteral("请求已取消");
    QTest::newRow("connection") << HttpErrorKind::connectionError << 0 << QByteArray() << QString()
                                << QStringLiteral("无法连接服务器，请检查网络连接");
    // An unknown kind is split by its underlying text: one that names SocketException reads as a
    // network failure, while the empty one in the next row gets the general request text.
    QTest::newRow("other socket") << HttpErrorKind::unknown << 0 << QByteArray() << QStringLiteral("SocketException: reset")
                                  << QStringLiteral("网络连接失败，请检查网络");
    QTest::newRow("other") << HttpErrorKind::unknown << 0 << QByteArray() << QString() << QStringLiteral("网络请求失败，请重试");
    // A known code outranks the server's message: password_error yields its own text although
    // message holds x.
    QTest::newRow("known code") << bad << 400 << QByteArray(R"({"detail":{"code":"password_error","message":"x"}})")
                                << QString() << QStringLiteral("密码错误，请重新输入");
    QTest::newRow("unknown code uses message") << bad << 400 << QByteArray(R"({"detail":{"code":"zzz","message":"x"}})")
                                               << QString() << QStringLiteral("x");
    // Only a string counts as a code. The 7 is passed over, detail has no message either, and so
    // the 404 picks the text.
    QTest::newRow("numeric code is no code") << bad << 404 << QByteArray(R"({"detail":{"code":7}})") << QString()
                                             << QStringLiteral("请求的资源不存在");
    // Plain text in detail is ignored here, unlike in apiErrorMessage, which shows it; dup is
    // dropped and the 409 decides.
    QTest::newRow("detail text is not used") << bad << 409 << QByteArray(R"({"detail":"dup"})") << QString()
                                             << QStringLiteral("数据冲突，请刷新后重试");
    QTest::newRow("top-level message") << bad << 400 << QByteArray(R"({"message":"m"})") << QString() << QStringLiteral("m");
    QTest::newRow("top-level error") << bad << 400 << QByteArray(R"({"error":"e"})") << QString() << QStringLiteral("e");
    QTest::newRow("422") << bad << 422 << QByteArray() << QString() << QStringLiteral("数据验证失败，请检查输入");
    QTest::newRow("503") << bad << 503 << QByteArray() << QString() << QStringLiteral("服务暂不可用，请稍后重试");
    // A status without its own text is printed into the message, where apiErrorMessage gives a
    // fixed sentence.
    QTest::newRow("unlisted status") << bad << 418 << QByteArray() << QString() << QStringLiteral("请求失败（错误码：418）");
}

void ApiErrorsTest::userMessageForHttpError()
{
    QFETCH(HttpErrorKind, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, underlying);
    QFETCH(QString, expected);
    const auto error = errorWith(kind, status ? std::optional<int>(status) : std::nullopt, body, {}, underlying);
    QCOMPARE(userMessageForError(error), expected);
    // The same error behind an exception_ptr must give the same text, so its real type has to be
    // recognised through the pointer.
    QCOMPARE(userMessageForError(std::make_exception_ptr(error)), expected);
}

void ApiErrorsTest::userMessageForOtherErrors()
{
    // Blank text counts as no message and gets the general text, while the real sentence in the
    // next check passes through unchanged.
    QCOMPARE(userMessageForError(QStringLiteral("  ")), QStringLiteral("操作失败，请稍后重试"));
    QCOMPARE(userMessageForError(QStringLiteral("客户名称不能为空")), QStringLiteral("客户名称不能为空"));
    QCOMPARE(userMessageForError(std::make_exception_ptr(FormatError("bad"))), QStringLiteral("数据格式错误，请联系客服"));
    // The word Connection alone doesn't decide: in a logic_error it leads to the general text, in
    // the runtime_error below it reads as a network failure.
    QCOMPARE(userMessageForError(std::make_exception_ptr(std::logic_error("Connection"))),
             QStringLiteral("操作失败，请稍后重试"));
    QCOMPARE(userMessageForError(std::make_exception_ptr(std::runtime_error("Connection reset"))),
             QStringLiteral("网络连接失败，请检查网络"));
    QCOMPARE(userMessageForError(std::make_exception_ptr(std::runtime_error("TimeoutException after 5s"))),
             QStringLiteral("操作超时，请稍后重试"));
    // A thrown int has no what() to ask for, so it must end in the general text instead of
    // escaping.
    QCOMPARE(userMessageForError(std::make_exception_ptr(42)), QStringLiteral("操作失败，请稍后重试"));
    QCOMPARE(statusErrorMessage(std::nullopt), QStringLiteral("请求失败（错误码：未知）"));
}

namespace {

// A storage layer's error marked as a full disk, as SQLite's SQLITE_FULL is.
class MarkedFullError : public std::runtime_error, public DiskFullCondition
{
public:
    // Carries no error_code, unlike the ENOSPC rows, so it can't be recognised by its errno.
    MarkedFullError() : std::runtime_error("database or disk is full") {}
};

} // namespace

// Regression: SQLITE_FULL and ENOSPC read as the general failure text.
void ApiErrorsTest::diskFullReadsAsSuch_data()
{
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<bool>("full");
    QTest::newRow("ENOSPC") << std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category())) << true;
    // filesystem_error derives from system_error, and no_space_on_device equals ENOSPC in the
    // generic category, so this row reaches the same condition by another route.
    QTest::newRow("ENOSPC of a file operation")
        << std::make_exception_ptr(std::filesystem::filesystem_error(
               "write", std::make_error_code(std::errc::no_space_on_device)))
        << true;
    QTest::newRow("marked by its layer") << std::make_exception_ptr(MarkedFullError()) << true;
    // Also a system_error, so the error value and not the exception type has to decide.
    QTest::newRow("another errno") << std::make_exception_ptr(std::system_error(EACCES, std::generic_category())) << false;
    // A null pointer must be handled before any rethrow, as std::rethrow_exception requires a
    // non-null one.
    QTest::newRow("no error") << std::exception_ptr() << false;
}

void ApiErrorsTest::diskFullReadsAsSuch()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(bool, full);
    QCOMPARE(isDiskFullError(error), full);
    const QString expected = full ? QStringLiteral("磁盘空间不足，保存失败，请清理磁盘后重试") : QStringLiteral("操作失败，请稍后重试");
    QCOMPARE(userMessageForError(error), expected);
    QCOMPARE(userMessagePreferringBackend(error), expected);
}

void ApiErrorsTest::networkErrorMessage()
{
    QCOMPARE(corvana::networkErrorMessage(errorWith(HttpErrorKind::connectionError, std::nullopt)),
             QStringLiteral("网络异常，请检查网络后重试"));
    // The backend's detail is ignored by this helper: x is dropped and the 502 gives the server
    // error text.
    QCOMPARE(corvana::networkErrorMessage(errorWith(HttpErrorKind::badResponse, 502, R"({"detail":"x"})")),
             QStringLiteral("服务器错误，请稍后重试"));
    QCOMPARE(corvana::networkErrorMessage(errorWith(HttpErrorKind::badResponse, 418)),
             QStringLiteral("操作失败，请稍后重试"));
}

void ApiErrorsTest::guardedCallLogsOnce()
{
    // The log ring is shared by the whole process, so it is emptied here for the counts below and
    // again at the end for later tests.
    Logger::resetForTests();
    // Returns something to call, not a running task. The captured status lives in the lambda
    // object and not in the coroutine frame, so that object has to outlive the task.
    auto failing = [](int status) {
        return [status]() -> QCoro::Task<int> {
            throw errorWith(HttpErrorKind::badResponse, status);
            // Never reached, but the keyword makes the lambda a coroutine; without it the throw
            // would leave the call itself instead of surfacing when the task is awaited.
            co_return 0;
        };
    };
    // A 401 gives no value and stays out of the log, while the 404 below adds exactly one line.
    QVERIFY(!test::runTaskValue(guardApiCall(QStringLiteral("加载客户"), failing(401))).has_value());
    QCOMPARE(Logger::ringLines().size(), 0);

    QVERIFY(!test::runTaskValue(guardApiCall(QStringLiteral("加载客户"), failing(404))).has_value());
    QCOMPARE(Logger::ringLines().size(), 1);
    // Only the end of the line is compared: level, label, user text and the status, which that
    // text doesn't mention.
    QVERIFY(Logger::ringLines().first().endsWith(QStringLiteral("[ERROR] 加载客户: 请求失败，请稍后重试 [status=404]")));

    auto broken = []() -> QCoro::Task<> {
        throw std::runtime_error("disk gone");
        co_return;
    };
    QVERIFY(!test::runTaskValue(guardApiCall(QStringLiteral("保存"), broken)));
    // For an exception that isn't an HTTP error the log keeps the what() text and has no status
    // suffix.
    QVERIFY(Logger::ringLines().last().endsWith(QStringLiteral("[ERROR] 保存: disk gone")));

    auto fine = []() -> QCoro::Task<int> { co_return 7; };
    QCOMPARE(test::runTaskValue(guardApiCall(QStringLiteral("ok"), fine)), std::optional<int>(7));
    Logger::resetForTests();
}

#include "moc_api_errors_test.cpp"
