/*
 * Checks the client profile column, the detail header, the quotations dialog and the helpers that
 * open links or dial a phone. Table tests pair a _data() function with a body that fetches one
 * row, builds a client, shows it in a ThemedWindow and reads back what the widgets display.
 * Helpers such as websiteUri() and customFieldDisplayRows() are also called directly, without a
 * widget. Link tests swap the process-wide opener and scheme handler for lambdas, which cleanup()
 * takes out again. Layout and coroutine results arrive later than the call that causes them, so
 * those tests wait before they compare.
 */
#include "client_detail_test.h"
#include "detail_fixture.h"

#include "app/ui_kit/collapsible_text.h"
#include "app/ui_kit/text_button.h"
#include "app/account/device_flow.h"
#include "app/crm/clients/detail/client_detail_header.h"
#include "app/crm/clients/detail/client_profile_column.h"
#include "app/crm/clients/detail/custom_field_defs_gate.h"
#include "app/crm/contacts/widgets/external_link.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"

#include <QPainter>
#include <QScrollArea>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

using CustomRows = std::vector<corvana::CustomFieldDisplayRow>;
using CustomValues = std::vector<corvana::ClientCustomFieldValue>;
// The macro has to stand at global scope, so the aliases and declarations come before the
// namespace. QTest columns need these types known to the meta-type system; for Definitions it is
// enough to declare the element, since Qt handles a QList of a known type itself.
Q_DECLARE_METATYPE(CustomRows)
Q_DECLARE_METATYPE(CustomValues)
Q_DECLARE_METATYPE(corvana::CustomFieldDef)
using Definitions = QList<corvana::CustomFieldDef>;

namespace corvana::test {

namespace {

using Rows = CustomRows;

CustomFieldDef definition(const QString &id, const QString &name, qint64 order, bool active = true)
{
    CustomFieldDef d;
    d.id = id;
    d.fieldName = name;
    d.displayOrder = order;
    d.isActive = active;
    return d;
}

// The name defaults to nullopt, as for a value whose field still has a definition. Rows about
// deleted fields pass a name, because the value is then the sole source of the label.
ClientCustomFieldValue value(const QString &id, const std::optional<QString> &text,
                             const std::optional<QString> &name = std::nullopt)
{
    return ClientCustomFieldValue{id, name, text};
}

// A profile column alone in a window, for one client.
struct ColumnHost
{
    // The gate's check answers true at once, so no test waits on it. In the body, host.column is
    // the window's layout while plain column is the widget under test. Margins are zeroed so that
    // the column gets the full window width, which the wrapping test depends on. Inputs go in
    // before show(), so the first layout already has the client.
    explicit ColumnHost(const Client &client, const QList<CustomFieldDef> &definitions = {})
        : host(AppThemeMode::light, QSize(300, 900))
        , gate([]() -> QCoro::Task<bool> { co_return true; })
        , column(new ClientProfileColumn({}, &gate))
    {
        host.column->setContentsMargins(0, 0, 0, 0);
        host.column->addWidget(column);
        ClientProfileInputs inputs;
        inputs.client = client;
        inputs.definitions = definitions;
        column->setInputs(inputs);
        (void)host.show();
    }
    ThemedWindow host;
    CustomFieldDefsGate gate;
    ClientProfileColumn *column;
};

} // namespace

void ClientProfileTest::init()
{
    // QTest runs init() and cleanup() around each data row as well as each plain test, so every
    // row starts with a fresh fixture.
    m_fixture = std::make_unique<SyncFixture>();
}

// Empties the two global hooks before the fixture goes. Tests install lambdas that capture their
// locals by reference, and those locals are gone by the time this runs. QTest calls it after a
// failed check too, so a failure does not leave a hook behind for the next test.
void ClientProfileTest::cleanup()
{
    setUrlOpener({});
    setSchemeHandlerRunner({});
    m_fixture.reset();
}

void ClientProfileTest::websiteUri_data()
{
    QTest::addColumn<QString>("website");
    QTest::addColumn<QString>("expected"); // empty: no link
    QTest::newRow("no scheme") << "example.com" << "https://example.com";
    QTest::newRow("http") << "http://a.cn" << "http://a.cn";
    QTest::newRow("https in capitals") << "HTTPS://a.cn" << "HTTPS://a.cn";
    QTest::newRow("file") << "file:///etc/passwd" << "";
    QTest::newRow("smb") << "smb://h/s" << "";
    QTest::newRow("our own scheme") << "corvana://mcp-oauth-callback?code=1" << "";
    QTest::newRow("does not parse") << "http://exa mple.com" << "";
    QTest::newRow("no host") << "https://" << "";
}

void ClientProfileTest::websiteUri()
{
    QFETCH(QString, website);
    QFETCH(QString, expected);
    const std::optional<QUrl> uri = corvana::websiteUri(website);
    QCOMPARE(uri.has_value(), !expected.isEmpty());
    if (uri)
        QCOMPARE(*uri, QUrl(expected));
}

void ClientProfileTest::websiteOpening_data()
{
    QTest::addColumn<QString>("website");
    QTest::addColumn<QString>("opener"); // "yes", "no" or "throw"
    QTest::addColumn<QString>("opened"); // the link handed to the system, empty when none
    QTest::addColumn<bool>("toast");
    QTest::newRow("no scheme") << "example.com" << "yes" << "https://example.com" << false;
    // The expected link is in lower case, unlike in websiteUri_data(), because this test compares
    // toString() and QUrl lowers the scheme when it parses.
    QTest::newRow("https in capitals") << "HTTPS://a.cn" << "yes" << "https://a.cn" << false;
    QTest::newRow("file") << "file:///etc/passwd" << "yes" << "" << true;
    QTest::newRow("smb") << "smb://h/s" << "yes" << "" << true;
    QTest::newRow("our own scheme") << "corvana://mcp-oauth-callback?code=1" << "yes" << "" << true;
    QTest::newRow("does not parse") << "http://exa mple.com" << "yes" << "" << true;
    // In this row and the next the address is fine and does reach the opener, so both a link and a
    // toast are expected. In the rows above them a toast means the link was turned down before the
    // opener was asked.
    QTest::newRow("opener says no") << "a.cn" << "no" << "https://a.cn" << true;
    QTest::newRow("opener throws") << "a.cn" << "throw" << "https://a.cn" << true;
}

void ClientProfileTest::websiteOpening()
{
    QFETCH(QString, website);
    QFETCH(QString, opener);
    QFETCH(QString, opened);
    QFETCH(bool, toast);
    QList<QUrl> asked;
    // The link is recorded before the throw, so the "opener throws" row still counts one request.
    setUrlOpener([&](const QUrl &url) {
        asked.append(url);
        if (opener == u"throw")
            throw std::runtime_error("no browser");
        return opener == u"yes";
    });
    ThemedWindow host(AppThemeMode::light, QSize(480, 300));
    QVERIFY(host.show());
    // The log count is taken first and only the difference is checked, so entries already there do
    // not matter.
    const int logged = SyncFixture::logCount(QStringLiteral("打开外部链接失败"));
    QCOMPARE(runTaskValue(openClientWebsite(&host.window, website)), !toast);
    QCOMPARE(asked.size(), opened.isEmpty() ? 0 : 1);
    if (!opened.isEmpty())
        QCOMPARE(asked.front().toString(), opened);
    QCOMPARE(bannerMessages(&host.window),
             toast ? QStringList{QStringLiteral("无法打开|无法打开浏览器，请手动访问 ") + website} : QStringList{});
    // Only an exception is logged. A refused scheme or an opener that returns false gives the
    // toast and leaves the log alone.
    QCOMPARE(SyncFixture::logCount(QStringLiteral("打开外部链接失败")) - logged, opener == u"throw" ? 1 : 0);
}

// The opener itself refuses what is not a web, mail or phone link.
void ClientProfileTest::onlyWebMailAndPhoneLinksReachTheOpener()
{
    QList<QUrl> asked;
    setUrlOpener([&](const QUrl &url) {
        asked.append(url);
        return true;
    });
    // Names a handler so that the tel: link counts as supported. An empty answer would mean that
    // there is no dialer, as in closedScreenGetsNoToast().
    setSchemeHandlerRunner([](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("x.desktop"); });
    ThemedWindow host(AppThemeMode::light, QSize(480, 300));
    QVERIFY(host.show());
    for (const char *link : {"file:///etc/passwd", "smb://h/s", "corvana://mcp-oauth-callback?code=1", "javascript:1"})
        QVERIFY(!runTaskValue(openExternalLink(&host.window, QUrl(QString::fromLatin1(link)), QStringLiteral("x"))));
    QVERIFY(asked.isEmpty());
    for (const char *link : {"http://a.cn", "HTTPS://a.cn", "mailto:a@b.cn", "tel:138"})
        QVERIFY(runTaskValue(openExternalLink(&host.window, QUrl(QString::fromLatin1(link)), QStringLiteral("x"))));
    // The same list was empty after the four refused links, so a size of four means that each
    // accepted link was passed on exactly once.
    QCOMPARE(asked.size(), 4);
}

// A phone link whose handler answers after the screen closed says nothing.
void ClientProfileTest::closedScreenGetsNoToast()
{
    // The pause keeps the dialing coroutine suspended long enough for the test to delete the
    // screen before the answer comes. An immediate answer would let the call finish while the
    // screen was still open.
    setSchemeHandlerRunner([](QString) -> QCoro::Task<std::optional<QString>> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        co_return QString(); // no dialer
    });
    ThemedWindow host(AppThemeMode::light, QSize(480, 300));
    auto *screen = new QWidget;
    host.column->addWidget(screen);
    QVERIFY(host.show());
    auto dialing = dialClientPhone(screen, QStringLiteral("13800138000"));
    delete screen;
    // Waits for the coroutine to end. Without this the banner check would pass merely because the
    // answer had not come yet.
    QVERIFY(waitUntil([&] { return dialing.isReady(); }));
    QVERIFY(bannerMessages(&host.window).isEmpty());

    // The same link on an open screen shows the fallback.
    QVERIFY(!runTaskValue(dialClientPhone(&host.window, QStringLiteral("13800138000"))));
    QCOMPARE(bannerMessages(&host.window), QStringList{QStringLiteral("无法打开|无法拨号，请手动拨打 13800138000")});
}

void ClientProfileTest::gradeBadge_data()
{
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("circle");
    QTest::addColumn<QString>("stage"); // the stage whose colour the letter takes; empty: muted text
    QTest::newRow("a in lower case") << "a" << "A" << true << "lost";
    QTest::newRow("b") << "B" << "B" << true << "proposing";
    QTest::newRow("c") << "c" << "C" << true << "qualifying";
    // D is still a circle but takes no stage colour: its letter is muted and its fill is the
    // border colour. Texts other than A to D, whether a letter or a word, lose the circle as well.
    // All of them are shown in capitals.
    QTest::newRow("d") << "D" << "D" << true << "";
    QTest::newRow("other letter") << "x" << "X" << false << "";
    QTest::newRow("word") << "vip" << "VIP" << false << "";
}

void ClientProfileTest::gradeBadge()
{
    QFETCH(QString, grade);
    QFETCH(QString, text);
    QFETCH(bool, circle);
    QFETCH(QString, stage);
    Client client = sampleClient();
    client.customerLevel = grade;
    ColumnHost host(client);
    ClientGradeBadge *badge = host.column->avatarBadge();
    QVERIFY(badge);
    QCOMPARE(badge->text(), text);
    QCOMPARE(badge->isCircle(), circle);
    const AppPalette &palette = AppPalette::of(badge);
    // The expected colour is read from the badge's own palette, so the test follows the theme and
    // holds no colour values. Stage names serve here only as keys for stageColor().
    QCOMPARE(badge->gradeColor(), stage.isEmpty() ? palette.textTertiary : stageColor(stage, palette));
    if (text == u"D")
        QCOMPARE(badge->fillColor(), palette.border);
    if (circle)
        QCOMPARE(badge->sizeHint(), QSize(22, 22));
    // The basic section holds the badge in its grade row.
    ProfileInfoRow *row = host.column->row(QStringLiteral("等级"));
    QVERIFY(row && row->findChild<ClientGradeBadge *>());
}

void ClientProfileTest::timeLines_data()
{
    QTest::addColumn<int>("updatedAfter"); // seconds after creation
    QTest::addColumn<int>("lines");
    // The update line appears only when the two times are more than 60 seconds apart, in either
    // direction: 60 gives one line, 61 gives two, and so does -61, an update stamped before the
    // creation.
    QTest::newRow("30 s later") << 30 << 1;
    QTest::newRow("60 s later") << 60 << 1;
    QTest::newRow("61 s later") << 61 << 2;
    QTest::newRow("61 s earlier") << -61 << 2;
}

void ClientProfileTest::timeLines()
{
    QFETCH(int, updatedAfter);
    QFETCH(int, lines);
    Client client = sampleClient();
    client.createdAt = DateTime::local(2024, 5, 1, 9);
    client.updatedAt = client.createdAt.addSeconds(updatedAfter);
    ColumnHost host(client);
    const QStringList shown = host.column->timeLines();
    QCOMPARE(int(shown.size()), lines);
    QCOMPARE(shown.front(), QStringLiteral("创建  2024/05/01"));
    if (lines == 2)
        QVERIFY(shown.last().startsWith(QStringLiteral("更新  2024/")));
}

void ClientProfileTest::customFieldRows_data()
{
    QTest::addColumn<Definitions>("definitions");
    QTest::addColumn<CustomValues>("values");
    QTest::addColumn<Rows>("rows");
    // f2 has the lower order and would come first, but it is inactive and has no value, so it is
    // dropped. f1 is active and stays with nullopt, which is how a row without a value is passed
    // on.
    QTest::newRow("inactive without value hidden, active shows none")
        << QList<CustomFieldDef>{definition(QStringLiteral("f1"), QStringLiteral("来源"), 2),
                                 definition(QStringLiteral("f2"), QStringLiteral("旧字段"), 1, false)}
        << std::vector<ClientCustomFieldValue>{}
        << Rows{{QStringLiteral("来源"), std::nullopt}};
    // Being inactive hides a field only while it is empty; data already entered stays visible.
    QTest::newRow("inactive with a value still shows")
        << QList<CustomFieldDef>{definition(QStringLiteral("f2"), QStringLiteral("旧字段"), 1, false)}
        << std::vector<ClientCustomFieldValue>{value(QStringLiteral("f2"), QStringLiteral("保留"))}
        << Rows{{QStringLiteral("旧字段"), QStringLiteral("保留")}};
    // 乙 (U+4E59) sorts before 甲 (U+7532).
    QTest::newRow("order, then name; first value with text")
        << QList<CustomFieldDef>{definition(QStringLiteral("b"), QStringLiteral("乙"), 1),
                                 definition(QStringLiteral("a"), QStringLiteral("甲"), 1),
                                 definition(QStringLiteral("c"), QString(), 0)}
        << std::vector<ClientCustomFieldValue>{value(QStringLiteral("a"), QString()), value(QStringLiteral("a"), QStringLiteral("二")),
                                               value(QStringLiteral("c"), QStringLiteral("三"))}
        << Rows{{QStringLiteral("自定义字段"), QStringLiteral("三")},
                {QStringLiteral("乙"), std::nullopt},
                {QStringLiteral("甲"), QStringLiteral("二")}};
    // With no definition left, the label comes from the name stored in the value. The first value
    // wins and keeps its outer spaces, so " 一 " is shown and 二 is dropped.
    QTest::newRow("two values of a deleted field: one row")
        << QList<CustomFieldDef>{}
        << std::vector<ClientCustomFieldValue>{value(QStringLiteral("g"), QStringLiteral(" 一 "), QStringLiteral("行业细分")),
                                               value(QStringLiteral("g"), QStringLiteral("二"), QStringLiteral("行业细分"))}
        << Rows{{QStringLiteral("行业细分"), QStringLiteral(" 一 ")}};
    // Values without a definition need text other than spaces to get a row, so s and n vanish. The
    // value m has text but an empty name, and gets the general label.
    QTest::newRow("spaces only or no value hidden, nameless labelled")
        << QList<CustomFieldDef>{}
        << std::vector<ClientCustomFieldValue>{value(QStringLiteral("s"), QStringLiteral("   "), QStringLiteral("空")),
                                               value(QStringLiteral("n"), std::nullopt, QStringLiteral("无")),
                                               value(QStringLiteral("m"), QStringLiteral("值"), QString())}
        << Rows{{QStringLiteral("自定义字段"), QStringLiteral("值")}};
}

void ClientProfileTest::customFieldRows()
{
    QFETCH(Definitions, definitions);
    QFETCH(CustomValues, values);
    QFETCH(Rows, rows);
    QCOMPARE(customFieldDisplayRows(definitions, values), rows);
}

void ClientProfileTest::longValuesWrapInsideTheColumn_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("web address") << "网站" << "https://www.averyveryverylongdomainnameforcheckingthelayout.example.com/path";
    QTest::newRow("address") << "地址" << "广东省深圳市南山区科技园南区超长地址测试一二三四五六七八九十一二三四五六七八九十号楼";
}

// A web address without a break once widened the column past the window:
// the avatar and the figures slid off centre and the values were cut.
void ClientProfileTest::longValuesWrapInsideTheColumn()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    Client client = fullClient();
    if (field == u"网站")
        client.website = value;
    else {
        // The address row puts the city in front of the address, so the city is cleared to let the
        // shown value equal the test value exactly.
        client.city = std::nullopt;
        client.address = value;
    }
    ColumnHost host(client);
    host.host.window.setFixedSize(260, 900);
    auto *scroll = host.column->findChild<QScrollArea *>();
    QVERIFY(scroll);
    // The new window size reaches the scroll area through events, so the check is repeated until
    // it holds or times out. Content no wider than the viewport means that nothing is cut at the
    // side.
    QTRY_VERIFY(scroll->widget()->width() <= scroll->viewport()->width());
    ProfileInfoRow *row = nullptr;
    for (auto *candidate : host.column->findChildren<ProfileInfoRow *>())
        if (candidate->label() == field)
            row = candidate;
    QVERIFY(row);
    QCOMPARE(row->shownValue(), value);
    // Maps the row's right edge into viewport coordinates, which also catches a row that is narrow
    // enough but shifted. A row 230 wide that starts at 12 ends at 242 and fits a viewport of 260.
    QVERIFY(row->mapTo(scroll->viewport(), QPoint(row->width(), 0)).x() <= scroll->viewport()->width());
}

void ClientProfileTest::nameTakesItsFullHeight_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("mixed, with descenders") << "Beta 云帆 Logistics";
    QTest::newRow("Latin descenders") << "Gypsy Quay Supply";
    QTest::newRow("two lines") << "Beta 云帆 Logistics Group Yangpu Warehousing";
}

// A name with descenders was cut by the line under it: the label took the Latin face's line, not the drawn one.
void ClientProfileTest::nameTakesItsFullHeight()
{
    QFETCH(QString, name);
    Client client = fullClient();
    client.name = name;
    ColumnHost host(client);
    auto *label = host.column->findChild<StyledLabel *>(QStringLiteral("profileName"));
    QVERIFY(label && label->isVisible());
    // Delivers pending layout requests, so that the geometry read below is final.
    QCoreApplication::sendPostedEvents();
    // The rectangle is as wide as the label but 10000 high, so the text wraps as it does in the
    // label while its height is not limited.
    const QRect drawn = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000),
                                                          int(label->alignment()), label->text());
    QVERIFY2(drawn.height() <= label->contentsRect().height(),
             qPrintable(QStringLiteral("drawn %1, label %2").arg(drawn.height()).arg(label->contentsRect().height())));
    auto *subtitle = host.column->findChild<StyledLabel *>(QStringLiteral("profileSubtitle"));
    QVERIFY(subtitle);
    QVERIFY(label->geometry().bottom() < subtitle->geometry().top());
    // The text drawn without a bottom edge ends inside the label.
    QImage free(label->width(), label->height() * 3, QImage::Format_ARGB32_Premultiplied);
    free.fill(Qt::transparent);
    QPainter painter(&free);
    painter.setFont(label->font());
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, free.width(), free.height()), int(label->alignment()), label->text());
    painter.end();
    // Stays -1 if nothing is drawn, and the check below rejects that, so a blank picture cannot
    // pass. Pixel rows are scanned from the top, so the last hit is the lowest ink.
    int lastInk = -1;
    for (int y = 0; y < free.height(); ++y)
        for (int x = 0; x < free.width(); ++x)
            if (qAlpha(free.pixel(x, y)) > 0)
                lastInk = y;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: with a contents rect 30
    // high from 0, bottom() is 29 and ink may reach row 29 but not 30.
    QVERIFY2(lastInk >= 0 && lastInk < label->contentsRect().bottom() + 1,
             qPrintable(QStringLiteral("ink to %1, label %2 high").arg(lastInk).arg(label->height())));
}

// Regression: a client whose notes hold 100,000 characters froze the window
// while the whole note was laid out for the profile; folded, only a prefix
// a few lines long is, and the rest when the user opens it.
void ClientProfileTest::longNotesAreLaidOutWhenOpened()
{
    Client client = fullClient();
    QString notes;
    // The current length goes into each line, so no two lines are the same. A line has 27 to 31
    // characters, which makes more than 3000 lines and leaves the limit of 1000 below well clear.
    while (notes.size() < 100000)
        notes += QStringLiteral("第%1次拜访：客户关注交付周期与售后响应，下次带方案。\n").arg(notes.size());
    client.notes = notes;
    ColumnHost host(client, {});
    CollapsibleText *block = host.column->notesBlock();
    QVERIFY(block);
    // The column reports the whole note even while it is folded; only the layout is limited to a
    // prefix.
    QCOMPARE(host.column->notesText(), notes);
    QVERIFY(block->isCollapsible());
    QVERIFY(!block->isExpanded());
    QCOMPARE(int(block->shownLines().size()), CollapsibleText::collapsedLines);
    QVERIFY2(block->laidOutLength() < 4000, qPrintable(QString::number(block->laidOutLength())));
    QTest::mouseClick(block->toggleButton(), Qt::LeftButton);
    QVERIFY(block->isExpanded());
    QCOMPARE(block->laidOutLength(), notes.size());
    QVERIFY(block->lineCount() > 1000);
}

void ClientProfileTest::columnShowsTheRecord()
{
    Client client = fullClient();
    // Level and size are cleared to get the dash for missing values, and the missing level also
    // removes the avatar badge. The e-mail is set so that the loop over all rows can prove the
    // column does not show it.
    client.customerLevel.reset();
    client.size.reset();
    client.phone = QStringLiteral("   ");
    client.email = QStringLiteral("hidden@lanhai.cn");
    ColumnHost host(client, {definition(QStringLiteral("cf-1"), QStringLiteral("来源"), 1)});
    ClientProfileColumn *column = host.column;
    QCOMPARE(column->avatarText(), QStringLiteral("澜"));
    QCOMPARE(column->subtitle(), QStringLiteral("制造业-汽车零部件"));
    QVERIFY(!column->avatarBadge());
    QCOMPARE(column->sectionTitles(),
             (QStringList{QStringLiteral("基本信息"), QStringLiteral("自定义字段"), QStringLiteral("联系方式"),
                          QStringLiteral("地址信息"), QStringLiteral("标签"), QStringLiteral("备注"),
                          QStringLiteral("时间信息")}));
    QCOMPARE(column->row(QStringLiteral("等级"))->shownValue(), QStringLiteral("—"));
    QCOMPARE(column->row(QStringLiteral("规模"))->shownValue(), QStringLiteral("—"));
    QCOMPARE(column->row(QStringLiteral("规模"))->iconColor(), AppPalette::of(column).border);
    QCOMPARE(column->row(QStringLiteral("来源"))->shownValue(), QStringLiteral("官网"));
    QCOMPARE(column->row(QStringLiteral("地址"))->shownValue(), QStringLiteral("上海 浦东新区张江路 88 号"));
    // A phone of blanks is text: its row is a link.
    ProfileInfoRow *phone = column->row(QStringLiteral("电话"));
    QVERIFY(phone->tapArea() && phone->tapArea()->isActive());
    QCOMPARE(phone->tapArea()->toolTip(), QStringLiteral("拨打电话"));
    QCOMPARE(column->row(QStringLiteral("网站"))->tapArea()->toolTip(), QStringLiteral("打开网站"));
    QCOMPARE(column->row(QStringLiteral("网站"))->valueColor(), profilePrimaryColor(AppPalette::of(column)));
    QCOMPARE(column->tagTexts(), client.tags);
    QCOMPARE(column->notesText(), *client.notes);
    for (ProfileInfoRow *r : column->rows())
        QVERIFY(r->shownValue() != QStringLiteral("hidden@lanhai.cn"));
    // Tiles: the progress marks until the loads answered.
    QVERIFY(column->dealsTile()->isLoading() && column->contractsTile()->isLoading());
    // Sends new inputs to the same column, as when one load has answered and the other has not.
    // The deals tile must switch to its figure while the contracts tile keeps its progress mark,
    // so the two do not wait for each other.
    ClientProfileInputs inputs;
    inputs.client = client;
    inputs.definitions = {definition(QStringLiteral("cf-1"), QStringLiteral("来源"), 1)};
    inputs.activeDealCount = 2;
    inputs.dealsLoading = false;
    inputs.contractsLoaded = false;
    column->setInputs(inputs);
    QCOMPARE(column->dealsTile()->figure(), 2);
    QVERIFY(!column->dealsTile()->isLoading());
    QVERIFY(column->contractsTile()->isLoading());

    // Nothing to say about the industry: the city, then the fallback.
    Client bare = sampleClient(QStringLiteral("k2"), QString());
    ColumnHost empty(bare);
    QCOMPARE(empty.column->avatarText(), QStringLiteral("?"));
    QCOMPARE(empty.column->subtitle(), QStringLiteral("暂无行业信息"));
    QVERIFY(!empty.column->sectionTitles().contains(QStringLiteral("标签")));
    QVERIFY(!empty.column->sectionTitles().contains(QStringLiteral("自定义字段")));
    // Here the phone row has no tap area, whereas the phone of blanks above did get one.
    QVERIFY(!empty.column->row(QStringLiteral("电话"))->tapArea());
    bare.city = QStringLiteral("杭州");
    ColumnHost city(bare);
    QCOMPARE(city.column->subtitle(), QStringLiteral("杭州"));
}

void ClientProfileTest::headerSubtitleAndBadge()
{
    Client client = sampleClient();
    ClientDetailHeader plain(client, {});
    QCOMPARE(plain.title(), QStringLiteral("澜海科技"));
    QVERIFY(!plain.showsSubtitle());
    QVERIFY(!plain.gradeBadge());
    QCOMPARE(plain.backButton()->toolTip(), QStringLiteral("返回"));
    QCOMPARE(plain.quotationsButton()->toolTip(), QStringLiteral("报价单"));
    QCOMPARE(plain.refreshButton()->toolTip(), QStringLiteral("刷新"));
    // Present but empty texts still show the (empty) line.
    client.industry = QString();
    client.city = QString();
    plain.setClient(client);
    QVERIFY(plain.showsSubtitle());
    QCOMPARE(plain.subtitle(), QString());
    client.industry = QStringLiteral("制造业");
    client.city = QStringLiteral("上海");
    client.customerLevel = QStringLiteral("b");
    // setClient() must bring an existing header fully up to date: the badge that was absent for
    // the first client now appears, with its letter in capitals.
    plain.setClient(client);
    QCOMPARE(plain.subtitle(), QStringLiteral("制造业 · 上海"));
    QVERIFY(plain.gradeBadge());
    QCOMPARE(plain.gradeBadge()->text(), QStringLiteral("B"));

    int refreshes = 0;
    int backs = 0;
    ClientDetailHeader::Actions actions;
    actions.refresh = [&] { ++refreshes; };
    actions.back = [&] { ++backs; };
    ClientDetailHeader header(client, actions);
    // The counters are read right after these calls, so activate() has to run the action directly
    // and not through the event loop.
    header.refreshButton()->activate();
    header.backButton()->activate();
    QCOMPARE(refreshes, 1);
    QCOMPARE(backs, 1);
}

void ClientProfileTest::quotationsDialog()
{
    QCOMPARE(ClientQuotationsDialog::titleFor(sampleClient()), QStringLiteral("报价单 · 澜海科技"));
    // An empty name also drops the separator, leaving the bare title.
    QCOMPARE(ClientQuotationsDialog::titleFor(sampleClient(QStringLiteral("k1"), QString())), QStringLiteral("报价单"));
    QString seenId;
    // The dialog gets its content from this slot, so the factory is registered before the button
    // is pressed. It notes the client id it is given and returns an empty widget in place of the
    // real list.
    ShellRegistry::instance().setSlot<AreaSlot::clientQuotations>(
        [&](const QString &id, const QString &, std::function<void()>) -> QWidget * {
            seenId = id;
            return new QWidget;
        });
    ThemedWindow host(AppThemeMode::light, QSize(1000, 700));
    auto *header = new ClientDetailHeader(sampleClient(), {});
    host.column->addWidget(header);
    QVERIFY(host.show());
    header->quotationsButton()->activate();
    // The dialog does not have to be there when activate() returns, so the test waits for its
    // route before it looks inside.
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    auto *dialog = DialogRoute::topmost()->findChild<ClientQuotationsDialog *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("报价单 · 澜海科技"));
    QCOMPARE(seenId, QStringLiteral("k1"));
    QCOMPARE(dialog->size(), QSize(760, 560));
    dialog->closeButton()->activate();
    // Waits until the dialog has really closed, so that no route is left on top for the tests that
    // follow. After that the slot is emptied, because the factory refers to the local seenId and
    // the registry is a shared instance.
    QVERIFY(waitUntil([] { return DialogRoute::topmost() == nullptr; }));
    ShellRegistry::instance().setSlot<AreaSlot::clientQuotations>({});
}

} // namespace corvana::test
