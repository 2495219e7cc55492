/*
 * Tests how the client list's columns and filters survive storage and how filters become query
 * parameters. A test writes raw JSON text under the store's key, calls the load function and
 * compares what comes back, so it pins the stored format as well as the reader. Column merging and
 * the sort rules also depend on the local mode flag and the user tier, which are set through
 * static calls; tests that turn local mode on put it back at their end.
 */
#include "clients_ui_test.h"

#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/preferences_store.h"
#include "app/crm/clients/list/client_columns.h"
#include "app/crm/clients/list/column_filter.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_custom_field_routes.h"

#include <QTest>

namespace corvana::test {

namespace {

// Keeps the order of the columns, since the tests compare position as well as presence.
QStringList idsOf(const ClientColumns &columns)
{
    QStringList ids;
    for (const auto &c : columns)
        ids.append(c.id);
    return ids;
}

// Writes the raw text past the typed save functions, so malformed content can be stored. A failing
// QVERIFY returns from this helper alone: the test is marked failed, but its body goes on.
void store(const QString &key, const QString &text)
{
    QVERIFY(PreferencesStore::instance().setString(key, text));
}

} // namespace

// ---------------------------------------------------------------- columns

void ClientColumnsTest::firstStartStoresTheDefaults()
{
    TestEnv env;
    // A store on a new file in the test's own directory, so the first load below finds nothing
    // saved.
    PreferencesStore::resetInstanceForTests(env.path(QStringLiteral("prefs.json")));
    const ClientColumns defaults = defaultClientColumns();
    QCOMPARE(defaults.size(), std::size_t(19));
    // 12 of the 19 built-in columns start visible, which leaves 7 hidden.
    QCOMPARE(std::count_if(defaults.begin(), defaults.end(), [](const auto &c) { return c.visible; }), 12);
    QCOMPARE(defaults.front().id, QStringLiteral("name"));
    QCOMPARE(defaults.back().id, QStringLiteral("notes"));
    // Nothing stored gives no value rather than the defaults; the caller can tell a first start
    // from a saved layout.
    QVERIFY(!loadClientListColumns());
    saveClientListColumns(defaults);
    const auto back = loadClientListColumns();
    QVERIFY(back);
    QCOMPARE(*back, defaults);
}

// Text that does not parse and an entry without an id both log an error line. JSON of the wrong
// kind is turned down without one, so the third row expects a count of 0.
void ClientColumnsTest::unreadableStoreGivesDefaults_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("errorLine");
    QTest::newRow("not JSON") << QStringLiteral("{oops") << true;
    QTest::newRow("entry without id") << QStringLiteral(R"([{"label":"x"}])") << true;
    QTest::newRow("JSON, not a list") << QStringLiteral(R"({"id":"name"})") << false;
}

void ClientColumnsTest::unreadableStoreGivesDefaults()
{
    QFETCH(QString, stored);
    QFETCH(bool, errorLine);
    SyncFixture fx;
    store(clientListColumnsKey, stored);
    QVERIFY(!loadClientListColumns());
    // The count is exact: the single load above may log one line and no more.
    QCOMPARE(SyncFixture::logCount(QStringLiteral("列配置加载失败")), errorLine ? 1 : 0);
}

// Stored entries come first in their stored order, then the built-in columns they lack. Three
// stored entries, two of them built-in ids, give 3 + (19 - 2) = 20 columns.
void ClientColumnsTest::storedEntriesReadAndMissingDefaultsAppend()
{
    SyncFixture fx;
    store(clientListColumnsKey,
          QStringLiteral(R"([{"id":"city","width":180,"visible":false},{"id":"owner","label":"负责人"},)"
                         R"({"id":"name","default_label":"公司名称","custom_label":"客户"}])"));
    const auto columns = loadClientListColumns();
    QVERIFY(columns);
    QCOMPARE(columns->size(), std::size_t(20));
    // "level" is the first built-in column not among the stored ones, so it follows them directly.
    QCOMPARE(idsOf(*columns).mid(0, 4),
             (QStringList{QStringLiteral("city"), QStringLiteral("owner"), QStringLiteral("name"),
                          QStringLiteral("level")}));
    QCOMPARE(columns->at(0).width, 180.0);
    QVERIFY(!columns->at(0).visible);
    // The "owner" entry has no width and falls back to 120. Its label stands under the plain
    // "label" key, which is read when the entry has no "default_label".
    QCOMPARE(columns->at(1).width, 120.0);
    QCOMPARE(columns->at(1).displayLabel(), QStringLiteral("负责人"));
    // The custom label wins over the default label when both are stored.
    QCOMPARE(columns->at(2).displayLabel(), QStringLiteral("客户"));
    // An appended default keeps its own visibility.
    const ClientColumn *size = findColumn(*columns, QStringLiteral("size"));
    QVERIFY(size && !size->visible);
}

// A definition refreshes the name and options of a custom column that is already there, while the
// user's label, width, visibility and position stay. The column count ends at 19 + 1 = 20, so
// neither definition added a second column.
void ClientColumnsTest::customFieldMergeKeepsUserSettings()
{
    SyncFixture fx;
    FeatureFlags::setLocalMode(false);
    custom_field_routes::DefinitionFields renamed;
    renamed.fieldName = QStringLiteral("来源渠道");
    custom_field_routes::DefinitionFields clash;
    clash.id = QStringLiteral("name");
    clash.fieldName = QStringLiteral("别名");
    custom_field_routes::routeList(fx.backend(), {custom_field_routes::definitionJson(renamed),
                                                  custom_field_routes::definitionJson(clash)});
    ClientColumns columns = defaultClientColumns();
    ClientColumn custom;
    custom.id = QStringLiteral("cf-1");
    custom.defaultLabel = QStringLiteral("客户来源");
    custom.customLabel = QStringLiteral("来源");
    custom.width = 222;
    custom.visible = false;
    custom.isCustom = true;
    custom.customType = QStringLiteral("select");
    // Placed third, between built-in columns, so that a merge which moved custom columns to the
    // end would show up at index 2.
    columns.insert(columns.begin() + 2, custom);
    const auto defs = runTaskValue(mergeCustomFieldColumns(ApiClient::instance(), columns));
    QVERIFY(defs);
    // Both definitions are returned, including the one whose id clashes with a built-in column and
    // changes nothing there.
    QCOMPARE(defs->size(), 2);
    const ClientColumn &merged = columns.at(2);
    QCOMPARE(merged.defaultLabel, QStringLiteral("来源渠道"));
    QCOMPARE(merged.customLabel, std::optional<QString>(QStringLiteral("来源")));
    QCOMPARE(merged.width, 222.0);
    QVERIFY(!merged.visible);
    QCOMPARE(merged.customOptions, std::optional<QString>(QStringLiteral(R"(["电话咨询","官网"])")));
    // The definition carrying a built-in id leaves that column alone.
    QCOMPARE(columns.front().defaultLabel, QStringLiteral("公司名称"));
    QVERIFY(!columns.front().isCustom);
    QCOMPARE(columns.size(), std::size_t(20));
}

// In local mode on the free tier the merge yields an empty list, not a missing value, and does so
// without asking the server: the routed definition is there to show that it is never fetched.
void ClientColumnsTest::localModeAddsNoCustomColumns()
{
    SyncFixture fx;
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
    custom_field_routes::routeList(fx.backend(), {custom_field_routes::definitionJson()});
    ClientColumns columns = defaultClientColumns();
    const auto defs = runTaskValue(mergeCustomFieldColumns(ApiClient::instance(), columns));
    QVERIFY(defs && defs->isEmpty());
    QCOMPARE(columns.size(), std::size_t(19));
    QCOMPARE(fx.backend().countTo(custom_field_routes::definitionsPath), 0);
    // The mode was set through a static call and outlives this test, so it goes back to cloud for
    // the ones that follow.
    FeatureFlags::setLocalMode(false);
}

// ---------------------------------------------------------------- filters

void ClientFiltersTest::filterQuery_data()
{
    QTest::addColumn<QString>("filters"); // stored form
    QTest::addColumn<QString>("expected"); // key=value lines
    // A keyword of blanks trims to nothing and sends no parameter at all, not an empty one.
    QTest::newRow("blank keyword") << QStringLiteral(R"({"name":{"columnId":"name","searchKeyword":"   "}})")
                                   << QString();
    QTest::newRow("levels") << QStringLiteral(R"({"level":{"columnId":"level","selectedValues":["A","B"]}})")
                            << QStringLiteral("filter_level=A,B");
    // The stored times are cut to their date, and the "createdAt" column goes out under
    // "filter_created_", not under its own id.
    QTest::newRow("created range")
        << QStringLiteral(R"({"createdAt":{"columnId":"createdAt","dateFrom":"2024-03-01T00:00:00.000",)"
                          R"("dateTo":"2024-03-31T00:00:00.000"}})")
        << QStringLiteral("filter_created_from=2024-03-01;filter_created_to=2024-03-31");
    // The empty upper bound sends no "_to" parameter; the lower bound goes out as the stored text
    // "3".
    QTest::newRow("numbers untrimmed")
        << QStringLiteral(R"({"followups":{"columnId":"followups","numberFrom":"3","numberTo":""}})")
        << QStringLiteral("filter_followups_from=3");
    // Filters on custom columns share one parameter holding a JSON object. Its members keep the
    // order c-sel, c-txt, c-num, c-day and are not sorted by key; the keyword " 甲 " is sent
    // trimmed.
    QTest::newRow("custom columns in one map")
        << QStringLiteral(R"({"c-sel":{"columnId":"c-sel","selectedValues":["官网"]},)"
                          R"("c-txt":{"columnId":"c-txt","searchKeyword":" 甲 "},)"
                          R"("c-num":{"columnId":"c-num","numberFrom":"1","numberTo":"9"},)"
                          R"("c-day":{"columnId":"c-day","dateFrom":"2024-01-02T00:00:00.000"}})")
        << QStringLiteral(R"(filter_custom_fields={"c-sel":{"selectedValues":["官网"]},)"
                          R"("c-txt":{"searchKeyword":"甲"},"c-num":{"numberFrom":"1","numberTo":"9"},)"
                          R"("c-day":{"dateFrom":"2024-01-02"}})");
}

void ClientFiltersTest::filterQuery()
{
    QFETCH(QString, filters);
    QFETCH(QString, expected);
    TestEnv env;
    PreferencesStore::resetInstanceForTests(env.path(QStringLiteral("prefs.json")));
    ClientColumns columns = defaultClientColumns();
    // The custom columns have to exist before the load, because both the restore and the query
    // builder are given the column list.
    const std::pair<const char *, const char *> customs[] = {
        {"c-sel", "select"}, {"c-txt", "text"}, {"c-num", "number"}, {"c-day", "date"}};
    for (const auto &[id, type] : customs) {
        ClientColumn c;
        c.id = QString::fromLatin1(id);
        c.isCustom = true;
        c.customType = QString::fromLatin1(type);
        columns.push_back(c);
    }
    QVERIFY(PreferencesStore::instance().setString(clientListFiltersKey, filters));
    const auto restored = loadClientListFilters(columns);
    QVERIFY(restored);
    const QMap<QString, QString> query = buildClientFilterQuery(restored->filters, columns);
    QStringList lines;
    // QMap iterates in ascending key order, so the joined text is stable and "filter_created_from"
    // stands before "filter_created_to".
    for (auto it = query.cbegin(); it != query.cend(); ++it)
        lines.append(it.key() + QLatin1Char('=') + it.value());
    QCOMPARE(lines.join(QLatin1Char(';')), expected);
}

// A part with nothing to say is left out together with its separator: 0 filters with a sort gives
// just the sort text.
void ClientFiltersTest::statusText()
{
    QCOMPARE(filterStatusText(2, true), QStringLiteral("已筛选 2 列 · 已排序"));
    QCOMPARE(filterStatusText(0, true), QStringLiteral("已排序"));
    QCOMPARE(filterStatusText(1, false), QStringLiteral("已筛选 1 列"));
    // A keyword of blanks does not make a filter active, which matches the query builder sending
    // nothing for it.
    ColumnFilter blank{QStringLiteral("name")};
    blank.searchKeyword = QStringLiteral("  ");
    QVERIFY(!blank.isActive());
}

// One sort index out of range voids the whole stored map: the valid city filter beside it is lost
// too, and one line is logged.
void ClientFiltersTest::restoreFailsOnSortIndexThree()
{
    SyncFixture fx;
    store(clientListFiltersKey, QStringLiteral(R"({"city":{"columnId":"city","selectedValues":["上海"]},)"
                                               R"("name":{"columnId":"name","sortOrder":3}})"));
    QVERIFY(!loadClientListFilters(defaultClientColumns()));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("加载筛选设置失败（可忽略）")), 1);
}

// Tags cannot be sorted in local mode, nor phone in the cloud; the mode is part of the row because
// it decides which columns can be sorted.
void ClientFiltersTest::restoreDropsUnsortableSorts_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("local");
    QTest::newRow("tags") << QStringLiteral("tags") << true;
    QTest::newRow("phone in the cloud") << QStringLiteral("phone") << false;
}

void ClientFiltersTest::restoreDropsUnsortableSorts()
{
    QFETCH(QString, column);
    QFETCH(bool, local);
    SyncFixture fx;
    FeatureFlags::setLocalMode(local);
    UserTierState::set(UserTier::free);
    // arg() replaces both %1 marks, so the map key and the columnId name the same column. Sort
    // index 2 is a valid order, so the sort is dropped because of the column and not as a bad
    // number.
    store(clientListFiltersKey, QStringLiteral(R"({"%1":{"columnId":"%1","sortOrder":2}})").arg(column));
    const auto restored = loadClientListFilters(defaultClientColumns());
    QVERIFY(restored);
    // sortCleared tells the caller that the stored state no longer matches what was restored.
    QVERIFY(restored->sortCleared);
    QVERIFY(!restored->sortColumn);
    // The filter entry itself stays in the map; just its sort order is reset.
    QCOMPARE(restored->filters.find(column)->sortOrder, SortOrder::none);
    FeatureFlags::setLocalMode(false);
}

} // namespace corvana::test
