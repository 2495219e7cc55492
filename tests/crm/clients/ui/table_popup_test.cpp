/*
 * Checks how a client becomes table cells, how the table pages and resizes its columns, and how a
 * column's filter popup offers options and reports what was chosen. Clients, columns and table
 * inputs come from small builders, so a test sets just the fields it is about. Results are read
 * back through the model, the header and callbacks that write into local variables. The resize
 * tests send mouse events to the header's viewport, so the window must be exposed before positions
 * are read. The last test saves pictures of the popups in both themes.
 */
#include "clients_ui_test.h"

#include "app/core/feature_flags.h"
#include "app/crm/clients/list/client_table.h"
#include "app/crm/clients/list/column_filter_popup.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/search_input.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/data/sync/sync_fixture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>

namespace corvana::test {

namespace {

// Returns the default column with this id. An unknown id is no error: it yields a bare column
// labelled with the id itself, which lets the "custom" rows build their own column from it.
ClientColumn columnOf(const QString &id)
{
    for (const ClientColumn &c : defaultClientColumns()) {
        if (c.id == id)
            return c;
    }
    ClientColumn c;
    c.id = id;
    c.defaultLabel = id;
    return c;
}

// The creation time is fixed, and fields not set here keep their defaults, so a test that fills
// one field sees the effect of that field alone.
Client sampleClient(const QString &id, const QString &name)
{
    Client c;
    c.id = id;
    c.name = name;
    c.createdAt = DateTime::local(2024, 5, 1, 9, 30);
    return c;
}

// total and rows are independent: inputOf(50, 1, 3) claims 50 clients but carries three rows. That
// lets the pager tests cross a page limit without building the clients behind it.
ClientTableInput inputOf(qint64 total, int page, int rows)
{
    ClientTableInput in;
    in.columns = visibleColumns(defaultClientColumns());
    for (int i = 0; i < rows; ++i)
        in.clients.push_back(sampleClient(QStringLiteral("c%1").arg(i), QStringLiteral("客户%1").arg(i)));
    in.total = total;
    in.page = page;
    return in;
}

} // namespace

// ---------------------------------------------------------------- cells

void ClientTableTest::cells_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    // The kind travels as an int, and cells() casts the produced kind the same way before
    // comparing.
    QTest::addColumn<int>("kind");
    // The null string becomes a count of 0 through toInt(), and a zero count shows the dash
    // instead of "0个".
    QTest::newRow("no projects") << "projects" << QString() << "—" << int(ClientCell::Kind::placeholder);
    QTest::newRow("no contracts") << "contracts" << QString() << "—" << int(ClientCell::Kind::placeholder);
    QTest::newRow("no follow-ups") << "followups" << QString() << "—" << int(ClientCell::Kind::placeholder);
    QTest::newRow("projects") << "projects" << "2" << "2个" << int(ClientCell::Kind::counted);
    // These two rows pin the cut-off: 30 characters stay whole, while 31 become the first 30 plus
    // three dots.
    QTest::newRow("note of 30") << "notes" << QString(30, QLatin1Char('x')) << QString(30, QLatin1Char('x'))
                                << int(ClientCell::Kind::text);
    QTest::newRow("note of 31") << "notes" << QString(31, QLatin1Char('x'))
                                << QString(30, QLatin1Char('x')) + QStringLiteral("...") << int(ClientCell::Kind::text);
    QTest::newRow("https dropped") << "website" << "https://a.cn" << "a.cn" << int(ClientCell::Kind::counted);
    // The scheme is matched by case, so only the lower-case prefix is stripped from the text.
    QTest::newRow("HTTPS kept") << "website" << "HTTPS://a.cn" << "HTTPS://a.cn" << int(ClientCell::Kind::counted);
    // An empty industry once showed a blank cell among the other columns' "—".
    QTest::newRow("empty industry") << "industry" << "" << "—" << int(ClientCell::Kind::placeholder);
    // The stored value joins group and subcategory with a hyphen; the cell shows the part after
    // it.
    QTest::newRow("industry subcategory") << "industry" << "信息科技-大数据" << "大数据" << int(ClientCell::Kind::text);
    QTest::newRow("grade b") << "level" << "b" << "B" << int(ClientCell::Kind::badge);
    QTest::newRow("stage label") << "stage" << "won" << "已成交" << int(ClientCell::Kind::badge);
    QTest::newRow("stage initial") << "stage" << "initial" << "初接触" << int(ClientCell::Kind::badge);
    QTest::newRow("stage negotiating") << "stage" << "negotiating" << "谈判中" << int(ClientCell::Kind::badge);
    // Five values are stored but the cell carries three chips, in stored order.
    QTest::newRow("checkbox of five") << "custom" << R"(["a","b","c","d","e"])" << "a,b,c"
                                      << int(ClientCell::Kind::chips);
    // A checkbox value that does not parse as JSON falls back to a plain text cell instead of
    // vanishing.
    QTest::newRow("checkbox not JSON") << "custom" << "甲,乙" << "甲,乙" << int(ClientCell::Kind::text);
}

// Each row writes its value into the one client field its column reads. "contracts" and
// "followups" have no branch, so those rows check a client left at its defaults.
void ClientTableTest::cells()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QFETCH(int, kind);
    Client c = sampleClient(QStringLiteral("c1"), QStringLiteral("甲"));
    ClientColumn col = columnOf(column);
    if (column == u"projects")
        c.activeProjectCount = value.toInt();
    else if (column == u"notes")
        c.notes = value;
    else if (column == u"website")
        c.website = value;
    else if (column == u"industry")
        c.industry = value;
    else if (column == u"level")
        c.customerLevel = value;
    else if (column == u"stage")
        c.defaultProjectStage = value;
    else if (column == u"custom") {
        // The custom field is stored under the same id as the column; a mismatch would leave the
        // cell without a value to show.
        col.isCustom = true;
        col.customType = QStringLiteral("checkbox");
        c.customFields.push_back({QStringLiteral("custom"), std::nullopt, value});
    }
    const ClientCell cell = clientCell(c, col);
    QCOMPARE(int(cell.kind), kind);
    // A chips cell keeps its content in a list rather than in text, so the list is joined to fit
    // the one expected string.
    QCOMPARE(cell.kind == ClientCell::Kind::chips ? cell.chips.join(QLatin1Char(',')) : cell.text, shown);
    if (column == u"level") {
        // The colour is resolved from the palette passed in, not stored in the cell, so one cell
        // can be drawn in either theme. The stored grade here is the lower-case "b", which must
        // still find its colour.
        QCOMPARE(cell.color(AppPalette::dark()), AppPalette::dark().warning);
        Client d = c;
        d.customerLevel = QStringLiteral("D");
        QCOMPARE(clientCell(d, col).color(AppPalette::light()), AppPalette::light().textTertiary);
    }
    // Only the 31-character note gets here: the tooltip must hold the full text that the cell cuts
    // short.
    if (column == u"notes" && value.size() > 30)
        QCOMPARE(cell.tooltip, value);
}

// A contact name pasted with a right-to-left override (U+202E) once turned
// the phone after it back to front: the digits read left to right, in order.
void ClientTableTest::contactPhoneKeepsItsOrder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("override") << QStringLiteral("\u202e王五");
    QTest::newRow("plain") << QStringLiteral("王五");
}

// Comparing strings cannot reveal reversed digits, because the stored order is right even when the
// display is not. The text is therefore laid out, and the x positions of the digits are compared.
void ClientTableTest::contactPhoneKeepsItsOrder()
{
    QFETCH(QString, name);
    Client c = sampleClient(QStringLiteral("c1"), QStringLiteral("甲"));
    c.contactsBrief = {{name, QStringLiteral("13800001234")}};
    const QString text = clientCell(c, columnOf(QStringLiteral("contacts"))).text;
    // The phone must be the very end of the text, after a blank; the index arithmetic below relies
    // on it.
    QVERIFY(text.endsWith(QStringLiteral(" 13800001234")));
    QTextLayout layout(text, QFont());
    layout.setTextOption(QTextOption(Qt::AlignLeft));
    // QTextLayout allows createLine() only between beginLayout() and endLayout().
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    // The phone has 11 digits, so this is the index of its first one.
    const qsizetype first = text.size() - 11;
    // Each digit must start left of the next. The bound stops at the last pair, and the failure
    // message gives the position within the phone, counted from 0.
    for (qsizetype i = first; i + 1 < text.size(); ++i)
        QVERIFY2(line.cursorToX(int(i)) < line.cursorToX(int(i + 1)), qPrintable(QString::number(i - first)));
}

// Pins a page size of 50 from three sides: 50 clients need no pager, 51 make two pages, and page 3
// starts at row number 101.
void ClientTableTest::pager()
{
    ClientTable table({});
    table.resize(900, 600);
    // isVisible() is false for any child of a hidden widget, so without this the first check would
    // pass whatever the pager did.
    table.show();
    table.setInput(inputOf(50, 1, 3));
    QVERIFY(!table.pager()->isVisible());
    table.setInput(inputOf(51, 1, 3));
    QVERIFY(table.pager()->isVisible());
    QCOMPARE(table.pager()->pageLabel()->text(), QStringLiteral("第 1 / 2 页"));
    QVERIFY(!table.pager()->previousButton()->isEnabled());
    QVERIFY(table.pager()->nextButton()->isEnabled());
    table.setInput(inputOf(130, 3, 3));
    // Model column 1 holds the running number, which continues across pages: (3 - 1) * 50 + 1 =
    // 101.
    QCOMPARE(table.model()->index(0, 1).data().toString(), QStringLiteral("101"));
}

void ClientTableTest::pageJump_data()
{
    QTest::addColumn<QString>("typed");
    // A page of 0 stands for "no jump", which works because real pages start at 1.
    QTest::addColumn<int>("page");
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("letters") << "ab" << 0;
    QTest::newRow("one past the last") << "4" << 0;
    QTest::newRow("two between blanks") << " 2 " << 2;
}

// jumped keeps its 0 unless the callback runs, so one comparison covers both the refused and the
// accepted input. The field empties itself in both cases, and a refusal also puts a notice into
// the surrounding window.
void ClientTableTest::pageJump()
{
    QFETCH(QString, typed);
    QFETCH(int, page);
    QWidget window;
    window.resize(600, 400);
    PageJumpField field(&window);
    int jumped = 0;
    // With three pages, the typed "4" is the first number past the end.
    field.setPageCount(3);
    field.setOnJump([&](int p) { jumped = p; });
    window.show();
    field.setText(typed);
    field.submit();
    QCOMPARE(jumped, page);
    QVERIFY(field.text().isEmpty());
    const auto banners = window.findChildren<NoticeBanner *>();
    if (page == 0) {
        QVERIFY(!banners.isEmpty());
    }
}

// A drag step that would leave the allowed width is dropped, not clamped, yet the drag goes on
// from the new mouse position. The callback here feeds a whole new input back into the table, so
// the drag must also survive setInput() while the button is down.
void ClientTableTest::resizeIgnoresOutOfRangeUpdates()
{
    ClientTableInput in = inputOf(3, 1, 3);
    in.columns = {columnOf(QStringLiteral("name"))};
    in.columns.front().width = 390;
    ClientTableCallbacks callbacks;
    double width = 390;
    int saves = 0;
    // The callbacks must exist before the table that receives them, so they reach it through a
    // pointer filled in afterwards. It is set before any event can trigger a resize.
    ClientTable *tablePtr = nullptr;
    callbacks.widthChanged = [&](const QString &, double w) {
        width = w;
        ClientTableInput next = tablePtr->model()->input();
        next.columns.front().width = w;
        tablePtr->setInput(next);
    };
    callbacks.saveColumns = [&] { ++saves; };
    ClientTable table(callbacks);
    tablePtr = &table;
    table.resize(900, 400);
    table.setInput(in);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QHeaderView *header = table.view()->horizontalHeader();
    // The first client column is header section 2, and a press 3 pixels inside its right edge
    // grabs the resize handle.
    const int edge = header->sectionViewportPosition(2) + header->sectionSize(2) - 3;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, 18));
    // A move event names no changed button but lists the left one as held, which is what makes it
    // part of a drag.
    QMouseEvent jump(QEvent::MouseMove, QPointF(edge + 20, 18), header->viewport()->mapToGlobal(QPointF(edge + 20, 18)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(header->viewport(), &jump);
    // 390 + 20 = 410 is out of range, so the width stays as it was.
    QCOMPARE(width, 390.0);
    QMouseEvent back(QEvent::MouseMove, QPointF(edge + 15, 18), header->viewport()->mapToGlobal(QPointF(edge + 15, 18)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(header->viewport(), &back);
    // Steps count from the previous mouse position: going from +20 to +15 is -5, hence 390 - 5 =
    // 385. Measured from the press point it would have been 405 and refused again.
    QCOMPARE(width, 385.0);
    QCOMPARE(header->sectionSize(2), 385);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 15, 18));
    QCOMPARE(saves, 1);
}

// With a callback that pushes nothing back, the table itself must resize the section and record
// the new width in its input. It must do so without a model reset or dataChanged.
void ClientTableTest::resizeChangesOnlyTheWidth()
{
    ClientTableInput in = inputOf(3, 1, 3);
    in.columns = {columnOf(QStringLiteral("name")), columnOf(QStringLiteral("city"))};
    in.columns.front().width = 200;
    ClientTableCallbacks callbacks;
    QStringList ids;
    double width = 0;
    int saves = 0;
    // Like the page: record the width, push no new input.
    callbacks.widthChanged = [&](const QString &id, double w) {
        ids << id;
        width = w;
    };
    callbacks.saveColumns = [&] { ++saves; };
    ClientTable table(callbacks);
    table.resize(900, 400);
    table.setInput(in);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    ClientTableModel *model = table.model();
    // The spies start after the input is set, so the signals of the initial fill are not counted.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    QHeaderView *header = table.view()->horizontalHeader();
    const int cityAt = header->sectionViewportPosition(3);
    const int edge = header->sectionViewportPosition(2) + header->sectionSize(2) - 3;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, 18));
    // Two steps, +10 and then a further +20, take the width from 200 to 210 to 230 and report the
    // column id twice.
    for (int dx : {10, 30}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(edge + dx, 18),
                         header->viewport()->mapToGlobal(QPointF(edge + dx, 18)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(header->viewport(), &move);
    }
    QCOMPARE(ids, (QStringList{QStringLiteral("name"), QStringLiteral("name")}));
    QCOMPARE(width, 230.0);
    QCOMPARE(header->sectionSize(2), 230);
    // The neighbour keeps its width and merely shifts by the 30 pixels gained.
    QCOMPARE(header->sectionViewportPosition(3), cityAt + 30);
    QCOMPARE(model->input().columns.front().width, 230.0);
    QCOMPARE(model->input().columns.back().width, in.columns.back().width);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(changes.count(), 0);
    // Saving waits for the release, so a drag of many steps causes one save.
    QCOMPARE(saves, 0);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 30, 18));
    QCOMPARE(saves, 1);
    // The next drag starts from the width the last one left.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 30, 18));
    // The handle now sits at edge + 30, so moving to edge + 20 is a step of -10: 230 becomes 220.
    QMouseEvent back(QEvent::MouseMove, QPointF(edge + 20, 18), header->viewport()->mapToGlobal(QPointF(edge + 20, 18)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(header->viewport(), &back);
    QCOMPARE(width, 220.0);
    QCOMPARE(header->sectionSize(2), 220);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 20, 18));
    QCOMPARE(saves, 2);
    // Setting a width by id also works without a drag; the result tells whether the column exists.
    QVERIFY(table.setColumnWidth(QStringLiteral("city"), 150));
    QCOMPARE(header->sectionSize(3), 150);
    QVERIFY(!table.setColumnWidth(QStringLiteral("missing"), 150));
}

// ---------------------------------------------------------------- popups

void ClientPopupTest::fixedOptionsWhateverTheFacets()
{
    // The facets offer a grade "Z" with a count of 4, which must not show up: grades come from a
    // fixed list, not from the data.
    ClientFacets facets;
    facets.insert(QStringLiteral("level"), FacetValues{{QStringLiteral("Z")}, {{QStringLiteral("Z"), 4}}});
    QCOMPARE(clientFilterOptionValues(columnOf(QStringLiteral("level")), facets),
             (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}));
    QCOMPARE(clientFilterOptionValues(columnOf(QStringLiteral("stage")), facets).size(), 6);
    // A city popup without facets has no option section.
    ColumnFilterPopup city(columnOf(QStringLiteral("city")), {}, {}, false, {});
    QVERIFY(!city.optionList());
    QVERIFY(city.footer());
}

void ClientPopupTest::industryOptions()
{
    const ClientColumn industry = columnOf(QStringLiteral("industry"));
    const QStringList all = clientFilterOptionValues(industry, {});
    // The industry list is built in, so adding or removing an entry means changing this number
    // too.
    QCOMPARE(all.size(), 137);
    FilterOptionModel table(industry, all, {}, {});
    QCOMPARE(table.labelOf(all.front()), all.front().section(QLatin1Char('-'), 1));
    // Shortened, the first value would read "大数据", the same as the second. Where labels would
    // clash, each value keeps its full text.
    const QStringList dup{QStringLiteral("信息科技-大数据"), QStringLiteral("大数据")};
    FilterOptionModel clash(industry, dup, {}, {});
    QCOMPARE(clash.labelOf(dup.at(0)), dup.at(0));
    QCOMPARE(clash.labelOf(dup.at(1)), dup.at(1));
    // Matches are checked against the full value, so a group name that the short label hides can
    // still be searched for.
    table.setQuery(QStringLiteral("科技"));
    QVERIFY(!table.matching().isEmpty());
    for (const QString &v : table.matching())
        QVERIFY(v.contains(QStringLiteral("科技")));
}

// Row 0 is the "select all" entry and the values follow from row 1. Tapping it acts on the values
// that match the query, while its own tick mark is judged against the whole list.
void ClientPopupTest::selectAllAfterSearch()
{
    const ClientColumn city = columnOf(QStringLiteral("city"));
    FacetValues facets{{QStringLiteral("上海"), QStringLiteral("上饶"), QStringLiteral("北京")},
                       {{QStringLiteral("上海"), 3}}};
    FilterOptionModel model(city, facets.values, {}, facets);
    QCOMPARE(model.index(1).data(FilterOptionModel::CountRole).toInt(), 3);
    model.setQuery(QStringLiteral("上"));
    // "上" matches two of the three cities, so one tap ticks those two and leaves "北京" alone.
    model.tap(0);
    QCOMPARE(model.ticked(), (QStringList{QStringLiteral("上海"), QStringLiteral("上饶")}));
    QVERIFY(!model.index(0).data(FilterOptionModel::TickedRole).toBool()); // not all three
    // Both matches are ticked already, so the same tap now unticks them.
    model.tap(0);
    QVERIFY(model.ticked().isEmpty());
    model.setQuery(QStringLiteral("无"));
    // With no match left, row 0 turns into a message instead of offering to select nothing.
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("无匹配选项"));
}

void ClientPopupTest::numberBoundsMustBeIntegers()
{
    std::optional<ColumnFilterApply> applied;
    ColumnFilterPopupActions actions;
    actions.apply = [&](const ColumnFilterApply &a) { applied = a; };
    ColumnFilterPopup popup(columnOf(QStringLiteral("followups")), {}, {}, false, actions);
    // The popup must be shown, or the isVisible() checks on the error label could not succeed.
    popup.show();
    popup.numberFromInput()->setText(QStringLiteral("1.5"));
    popup.apply();
    // An invalid bound blocks the callback altogether; the popup reports the problem itself.
    QVERIFY(!applied);
    QVERIFY(popup.numberError()->isVisible());
    QCOMPARE(popup.numberError()->text(), QStringLiteral("请输入整数数值"));
    // Editing the field hides the old error at once, before the next apply().
    popup.numberFromInput()->setText(QStringLiteral(" 10 "));
    QVERIFY(!popup.numberError()->isVisible());
    popup.apply();
    QVERIFY(applied);
    // Blanks around the number are trimmed. The bound left empty arrives as an optional holding an
    // empty string, not as a missing one.
    QCOMPARE(applied->numberFrom, std::optional<QString>(QStringLiteral("10")));
    QCOMPARE(applied->numberTo, std::optional<QString>(QString()));
}

// The fourth constructor argument selects local mode, in which filtering by contact is
// unavailable. The footer and its buttons still exist, so activating them must reach neither
// callback.
void ClientPopupTest::localContactsPopupRefuses()
{
    int calls = 0;
    ColumnFilterPopupActions actions;
    actions.apply = [&](const ColumnFilterApply &) { ++calls; };
    actions.clear = [&](const QString &) { ++calls; };
    ColumnFilterPopup popup(columnOf(QStringLiteral("contacts")), {}, {}, true, actions);
    QVERIFY(popup.refuses());
    QCOMPARE(popup.notice()->text(), QStringLiteral("本地模式暂不支持按「联系人」筛选，联网切换云空间后可用"));
    QVERIFY(!popup.keywordInput());
    popup.footer()->applyButton()->activate();
    popup.footer()->clearButton()->activate();
    QCOMPARE(calls, 0);
}

// A missing sort order has two sources: a column without sort chips, and a sortable column whose
// chips were not touched.
void ClientPopupTest::unsortableColumnPassesNoSort()
{
    std::optional<ColumnFilterApply> applied;
    ColumnFilterPopupActions actions;
    actions.apply = [&](const ColumnFilterApply &a) { applied = a; };
    ColumnFilterPopup tags(columnOf(QStringLiteral("tags")), {}, {}, false, actions);
    QVERIFY(!tags.footer()->chip(SortOrder::asc)); // no sort row
    tags.keywordInput()->setText(QStringLiteral("重点"));
    tags.apply();
    QVERIFY(applied);
    QVERIFY(!applied->sortOrder);
    // Cleared so that the checks below cannot pass on the result of the tags popup.
    applied.reset();
    ColumnFilterPopup name(columnOf(QStringLiteral("name")), {}, {}, false, actions);
    name.apply();
    QVERIFY(!applied->sortOrder); // chips untouched
    static_cast<Clickable *>(name.footer()->chip(SortOrder::desc))->activate();
    name.apply();
    QCOMPARE(applied->sortOrder, std::optional<SortOrder>(SortOrder::desc));
}

// Lays five popups side by side, once for each theme, and saves a picture of each window.
void ClientPopupTest::pictures()
{
    TestEnv env;
    ClientFacets facets;
    facets.insert(QStringLiteral("city"),
                  FacetValues{{QStringLiteral("上海"), QStringLiteral("北京")},
                              {{QStringLiteral("上海"), 12}, {QStringLiteral("北京"), 3}}});
    ColumnFilters filters;
    // City and creation date get an existing filter, so their popups are drawn with a selection
    // already in place.
    filters.entry(QStringLiteral("city")).selectedValues = QStringList{QStringLiteral("上海")};
    filters.entry(QStringLiteral("createdAt")).dateFrom = DateTime::local(2024, 3, 1);
    const QStringList kinds{QStringLiteral("name"), QStringLiteral("city"), QStringLiteral("createdAt"),
                            QStringLiteral("followups"), QStringLiteral("contacts")};
    for (bool dark : {true, false}) {
        ThemedWindow host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1400, 460));
        auto *row = new QHBoxLayout;
        host.column->addLayout(row);
        for (const QString &id : kinds) {
            // The host window is the parent, so the popups are destroyed with it at the end of
            // each round.
            auto *popup = new ColumnFilterPopup(columnOf(id), filters, facets, id == u"contacts", {}, &host.window);
            row->addWidget(popup, 0, Qt::AlignTop);
            // The window is not shown yet, so isVisible() would be false here; isVisibleTo() tells
            // whether the notice would appear along with its popup.
            if (id == u"contacts")
                QVERIFY(popup->notice()->isVisibleTo(popup));
        }
        QVERIFY(host.show());
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("client-filter-popups-") + paletteSuffix(dark)
                                                      + QStringLiteral(".png")));
    }
}

} // namespace corvana::test
