/*
 * Drives a partner sidebar, over a workspace model and a fake backend, through its sections, row
 * menus, dialogs, panel tabs and narrow rail, and checks what it shows, asks for and sends. Each
 * test declares the fixture first and the host second, so the backend outlives the widgets that
 * may call it. The host turns short text lines into partners, and its helpers read rows, notices
 * and menus or press dialog buttons. Selecting, creating, archiving and deleting come out as
 * strings in the host's call list. Renames go out as PATCH requests, read back from the backend,
 * and panel and pin changes are read from the model.
 */
#include "tests/agent/workspace/partner_sidebar_test.h"

#include "app/agent/partners/partner_list_model.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/view/partner_sidebar.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "tests/agent/partners_models/partners_models_fixture.h"
#include "tests/agent/workspace/colour_checks.h"
#include "tests/support/fake_agent_config_routes.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

using namespace corvana;
using namespace corvana::test;
namespace sidebarRoutes = corvana::test::agent_config_routes;

namespace {

// "id:Name:flags" with p pinned, x archived, s preset, e enhanced, t a last reply.
Partner sidebarPartner(const QString &line)
{
    // Missing parts fall back: "a" alone is named "a", and "a:小序" has empty flags, so no flag is
    // set. Flags combine in any order: "b:教练:px" is both pinned and archived.
    const QStringList parts = line.split(QLatin1Char(':'));
    Partner p;
    p.id = parts[0];
    p.display_name = parts.value(1, parts[0]);
    const QString flags = parts.value(2);
    p.is_pinned = flags.contains(QLatin1Char('p'));
    p.is_archived = flags.contains(QLatin1Char('x'));
    p.is_preset = flags.contains(QLatin1Char('s'));
    if (flags.contains(QLatin1Char('e')))
        p.depth_tier = QStringLiteral("enhanced");
    // Relative to the current time, so the partner's last reply is five minutes old whenever the
    // test runs.
    if (flags.contains(QLatin1Char('t')))
        p.last_message_at = DateTime::nowUtc().addSeconds(-300);
    // The remainder is taken before the addition: 0 to 5 becomes 1 to 6, giving "preset_1" to
    // "preset_6". The picture hangs on the id alone, so renaming a partner in a test keeps its
    // avatar.
    p.avatar = QStringLiteral("preset_%1").arg(1 + qHash(p.id) % 6);
    return p;
}

// Whether some pixel of `area` in `shot` shows `colour` (a glyph's core among its antialiased edge).
bool sidebarShotHasColour(const QImage &shot, const QRect &area, const QColor &colour, int tolerance)
{
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence `<=`: a
    // 10 px high area at y 20 is scanned from 20 to 29.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (nearColour(shot.pixelColor(x, y), colour, tolerance))
                return true;
    // An empty area ends here too, as neither loop finds a pixel to look at.
    return false;
}

// A model over the device's pin store, a sidebar over it and what it asked for.
struct SidebarHost
{
    // The provider takes pointers to the controller and the root, so both have to be declared
    // ahead of it below. A width of 280 gives the expanded list, while 56 gives the rail.
    explicit SidebarHost(const QStringList &lines, bool dark = false, int width = 280)
        : controller(dark ? AppThemeMode::dark : AppThemeMode::light), provider(&controller, &root)
    {
        root.setAutoFillBackground(true);
        model = new AgentWorkspaceModel(nullptr, &root, &root);
        // Pins load asynchronously. They are waited for before partners go in and pins are set
        // below, so the tests start from a settled store.
        waitUntil([this] { return model->partnerList()->pinsLoaded(); });
        std::vector<Partner> list;
        for (const QString &line : lines)
            list.push_back(sidebarPartner(line));
        model->setPartners(list);
        // The device's pin is kept by the list model, apart from the partner's own flag, so each
        // partner marked p is pinned there as well. This follows setPartners, when the model
        // already knows the ids.
        for (const Partner &p : list)
            if (p.is_pinned)
                model->partnerList()->setPinned(p.id, true);
        // Each callback appends one line such as "select a". Tests compare the whole list, so a
        // second or unexpected call fails them as surely as a missing one. The callbacks hold
        // `this`, so the host must stay where it was built.
        PartnerSidebarActions actions;
        actions.onSelectPartner = [this](QString id) { calls << QStringLiteral("select ") + id; };
        actions.onNewPartner = [this] { calls << QStringLiteral("new"); };
        actions.onToggleArchive = [this](QString id) { calls << QStringLiteral("archive ") + id; };
        actions.onDeletePartner = [this](QString id) { calls << QStringLiteral("delete ") + id; };
        auto *row = new QHBoxLayout(&root);
        row->setContentsMargins(0, 0, 0, 0);
        sidebar = new PartnerSidebar(model, actions, &root);
        sidebar->setFixedWidth(width);
        row->addWidget(sidebar);
        // The stretch takes the rest of the 900 px window, leaving the sidebar at the left with
        // exactly its fixed width.
        row->addStretch(1);
        root.resize(900, 640);
        // The tests ask isVisible() and read geometry, which need a shown window whose pending
        // layout events have run.
        root.show();
        QCoreApplication::processEvents();
    }
    ~SidebarHost()
    {
        // Dialogs a test left open would be found by the next test's topmost(). They are deleted
        // here, before the members go, while the root, provider and controller still exist.
        while (DialogRoute *route = DialogRoute::topmost())
            delete route;
    }

    [[nodiscard]] QStringList rowNames() const
    {
        // The order is that of the sidebar from top to bottom, across its sections, without the
        // section titles.
        QStringList out;
        for (PartnerSidebarRow *row : sidebar->visibleRows())
            out << row->partner().display_name;
        return out;
    }
    [[nodiscard]] QStringList notices() const
    {
        // Banners are looked for under every top-level window, not just the host's root. Titles
        // and messages share one list, so a contains() check matches either; banners already
        // removed are left out.
        QStringList out;
        for (QWidget *top : QApplication::topLevelWidgets())
            for (auto *b : top->findChildren<NoticeBanner *>())
                if (!b->isRemoved())
                    out << b->title() << b->message();
        return out;
    }
    [[nodiscard]] QStringList menuLabels() const
    {
        // Empty when no menu is open, so a menu that failed to open shows up as a mismatch in the
        // compared labels.
        QStringList out;
        if (sidebar->openMenu())
            for (const MenuEntry &e : sidebar->openMenu()->entries())
                out << e.label;
        return out;
    }
    // The row menu's entry `value` of a partner.
    void pick(const QString &id, const QString &value)
    {
        // Entries are matched by value, not by label, as the label changes with the partner's
        // state. QVERIFY leaves only this helper, and a value the menu lacks picks nothing, so the
        // caller's next check has to notice it.
        sidebar->openRowMenu(id);
        AnchoredMenu *menu = sidebar->openMenu();
        QVERIFY(menu);
        for (int i = 0; i < menu->entries().size(); ++i)
            if (menu->entries()[i].value.toString() == value)
                menu->pickAt(i);
    }
    // The confirmation's "取消" / "删除".
    [[nodiscard]] static Clickable *confirmButton(bool yes)
    {
        // Picks by object name in the topmost dialog; null when no dialog is open, so callers wait
        // for the dialog first.
        DialogRoute *route = DialogRoute::topmost();
        return route ? route->findChild<Clickable *>(yes ? QStringLiteral("confirmButton") : QStringLiteral("cancelButton"))
                     : nullptr;
    }
    // An edit as the user's keys make it (keyClicks takes ASCII only).
    static void typeInto(FormTextField *field, const QString &text)
    {
        // QLineEdit's setText emits textChanged but not textEdited, which is kept for user edits.
        // It is therefore emitted by hand, after the text is in place, so that listeners read the
        // new value.
        field->lineEdit()->setText(text);
        Q_EMIT field->lineEdit()->textEdited(text);
    }
    [[nodiscard]] static CorvanaButton *dialogButton(const QString &label)
    {
        // The first button in the topmost dialog with this exact label, or null. Buttons of
        // dialogs further down are not seen.
        DialogRoute *route = DialogRoute::topmost();
        if (!route)
            return nullptr;
        for (CorvanaButton *b : route->findChildren<CorvanaButton *>())
            if (b->label() == label)
                return b;
        return nullptr;
    }

    // Declaration order matters: members are built downwards and destroyed upwards, so the
    // provider is gone before the root and the controller it points to.
    ThemeController controller;
    QWidget root;
    ThemeProvider provider;
    AgentWorkspaceModel *model = nullptr;
    // Owned by the root through its layout. A test may delete it earlier, which takes it out of
    // the root's children, so it is not deleted twice.
    PartnerSidebar *sidebar = nullptr;
    QStringList calls;
};

QList<RecordedRequest> patchesTo(const FakeBackend &backend, const QString &id)
{
    // The path must match in full, so requests to a partner's sub-paths don't count. Requests keep
    // the order in which the backend recorded them, which lets callers take last() as the newest.
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : backend.requests())
        if (r.method == "PATCH" && r.path == sidebarRoutes::partnersPath + QLatin1Char('/') + id)
            out.append(r);
    return out;
}

} // namespace

void PartnerSidebarTest::sections_data()
{
    // Each row below streams its values in this column order. An empty `empty` means that the list
    // is shown and no empty state is expected.
    QTest::addColumn<QStringList>("partners");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("empty");
    QTest::newRow("no partners") << QStringList() << QString() << QStringList() << QStringList()
                                 << QStringLiteral("暂无搭档");
    // A search without a hit has its own text, apart from the one for a sidebar without partners.
    QTest::newRow("no match") << QStringList{QStringLiteral("a:小序")} << QStringLiteral("zz") << QStringList()
                              << QStringList() << QStringLiteral("未找到匹配的搭档");
    QTest::newRow("upper case matches lower") << QStringList{QStringLiteral("a:alpha"), QStringLiteral("b:beta")}
                                              << QStringLiteral("ALP") << QStringList() << QStringList{QStringLiteral("alpha")}
                                              << QString();
    // The archived section keeps its title even when it is the only one, unlike the unpinned
    // partners further down.
    QTest::newRow("only archived") << QStringList{QStringLiteral("a:旧搭档:x")} << QString()
                                   << QStringList{QStringLiteral("已归档")} << QStringList{QStringLiteral("旧搭档")} << QString();
    // The rows follow the sections rather than the input: b is pinned and comes before a, and c
    // closes the list.
    QTest::newRow("pinned and others")
        << QStringList{QStringLiteral("a:小序"), QStringLiteral("b:教练:p"), QStringLiteral("c:旧:x")} << QString()
        << QStringList{QStringLiteral("📌 固定"), QStringLiteral("全部"), QStringLiteral("已归档")}
        << QStringList{QStringLiteral("教练"), QStringLiteral("小序"), QStringLiteral("旧")} << QString();
    // Without a pinned partner, the others stand under no title at all.
    QTest::newRow("only unpinned") << QStringList{QStringLiteral("a:小序"), QStringLiteral("b:教练")} << QString()
                                   << QStringList() << QStringList{QStringLiteral("小序"), QStringLiteral("教练")} << QString();
    // Archived wins over pinned: b is listed once, at the end. As no pinned section is left, the
    // title "全部" goes too.
    QTest::newRow("pinned archived only under archived")
        << QStringList{QStringLiteral("a:小序"), QStringLiteral("b:教练:px")} << QString()
        << QStringList{QStringLiteral("已归档")} << QStringList{QStringLiteral("小序"), QStringLiteral("教练")} << QString();
    // The query drops c, and the titles are worked out from what remains: one pinned match and one
    // other.
    QTest::newRow("search keeps sections") << QStringList{QStringLiteral("a:销售A:p"), QStringLiteral("b:销售B"),
                                                          QStringLiteral("c:数据")}
                                           << QStringLiteral("销售")
                                           << QStringList{QStringLiteral("📌 固定"), QStringLiteral("全部")}
                                           << QStringList{QStringLiteral("销售A"), QStringLiteral("销售B")} << QString();
}

void PartnerSidebarTest::sections()
{
    QFETCH(QStringList, partners);
    QFETCH(QString, query);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, rows);
    QFETCH(QString, empty);
    PartnersModelsFixture fx;
    SidebarHost host(partners);
    host.model->setAgentBrief(Json{{"pending_count", 2}, {"today_new_clients", 1}, {"suggest_followup_count", 3}});
    // The query goes in after the partners, so the sidebar has to filter a list it already shows.
    host.sidebar->searchInput()->lineEdit()->setText(query);
    QCOMPARE(host.sidebar->searchQuery(), query);
    QCOMPARE(host.sidebar->sectionTitles(), titles);
    QCOMPARE(host.rowNames(), rows);
    QCOMPARE(host.sidebar->emptyStateShown(), !empty.isEmpty());
    if (!empty.isEmpty()) {
        QCOMPARE(host.sidebar->emptyText(), empty);
        QVERIFY(host.sidebar->emptyCreateButton()->isVisible());
        // The empty state's button must ask for a new partner, as the header's add button does. It
        // is tried for both empty texts.
        host.sidebar->emptyCreateButton()->activate();
        QCOMPARE(host.calls, QStringList{QStringLiteral("new")});
    }
    // The brief card and the five tabs show whatever the list holds.
    QVERIFY(host.sidebar->briefCard()->isVisible());
    // The three counts of the brief set above, in the order pending, new clients, follow-ups.
    QCOMPARE(host.sidebar->briefCounts()->plainText(), QStringLiteral("待确认 2 · 新客户 1 · 建议跟进 3"));
    QCOMPARE(host.sidebar->panelTabs().size(), 5);
    for (RailPanelTab *tab : host.sidebar->panelTabs())
        QVERIFY(tab->isVisible());
}

void PartnerSidebarTest::rowMenuEntries_data()
{
    // The one partner always has the id "a", by which the test finds its row.
    QTest::addColumn<QString>("partner");
    QTest::addColumn<QStringList>("labels");
    // A preset partner offers neither rename, edit nor delete.
    QTest::newRow("preset") << QStringLiteral("a:小序:s")
                            << QStringList{QStringLiteral("固定到顶部"), QStringLiteral("归档")};
    QTest::newRow("pinned preset") << QStringLiteral("a:小序:sp")
                                   << QStringList{QStringLiteral("取消固定"), QStringLiteral("归档")};
    QTest::newRow("custom") << QStringLiteral("a:阿明")
                            << QStringList{QStringLiteral("重命名"), QStringLiteral("编辑"), QStringLiteral("固定到顶部"),
                                           QStringLiteral("归档"), QStringLiteral("删除")};
    // Archiving swaps one label for its opposite; the other four entries and their order stay as
    // for a custom partner.
    QTest::newRow("archived custom") << QStringLiteral("a:阿明:x")
                                     << QStringList{QStringLiteral("重命名"), QStringLiteral("编辑"),
                                                    QStringLiteral("固定到顶部"), QStringLiteral("取消归档"),
                                                    QStringLiteral("删除")};
}

void PartnerSidebarTest::rowMenuEntries()
{
    QFETCH(QString, partner);
    QFETCH(QStringList, labels);
    PartnersModelsFixture fx;
    SidebarHost host({partner});
    host.sidebar->rowFor(QStringLiteral("a"))->moreButton()->activate();
    QCOMPARE(host.menuLabels(), labels);
    // Delete has to be last and carry the danger role. The role is a pointer to a palette member,
    // so the check doesn't depend on which palette is in use.
    if (labels.contains(QStringLiteral("删除")))
        QCOMPARE(host.sidebar->openMenu()->entries().last().iconRole, &AppPalette::danger);
    // Pin goes straight to the list model; archive to the controller.
    host.sidebar->openMenu()->closeMenu();
    // The expected pin is the opposite of the start. It is read from the last character, so p has
    // to come last in the data: "a:小序:sp" ends up unpinned, "a:小序:s" pinned.
    host.pick(QStringLiteral("a"), QStringLiteral("pin"));
    QCOMPARE(host.model->partnerList()->partner(QStringLiteral("a"))->is_pinned, !partner.endsWith(QLatin1Char('p')));
    // The entry's value differs by state, but both come out as the same toggle call. That the list
    // holds just this one call also shows that the pin made none.
    host.pick(QStringLiteral("a"), partner.endsWith(QLatin1Char('x')) ? QStringLiteral("unarchive") : QStringLiteral("archive"));
    QCOMPARE(host.calls, QStringList{QStringLiteral("archive a")});
}

void PartnerSidebarTest::archivedTapKeepsConversation()
{
    PartnersModelsFixture fx;
    SidebarHost host({QStringLiteral("a:小序"), QStringLiteral("b:旧搭档:x")});
    // Selected through the model rather than by a tap, so the call list is still empty when the
    // archived row is tapped.
    host.model->selectPartnerId(QStringLiteral("a"));
    host.sidebar->rowFor(QStringLiteral("b"))->activate();
    QVERIFY(host.calls.isEmpty());
    QCOMPARE(host.model->selectedPartnerId().value_or(QString()), QStringLiteral("a"));
    QVERIFY(host.notices().contains(QStringLiteral("该搭档已归档，点右侧菜单「取消归档」后可继续使用")));
    // The active row reports its tap even though its partner is already selected.
    host.sidebar->rowFor(QStringLiteral("a"))->activate();
    QCOMPARE(host.calls, QStringList{QStringLiteral("select a")});
}

void PartnerSidebarTest::renameSendsNothing_data()
{
    // Two ways to send nothing: a name that is unchanged once trimmed can be saved without a
    // request, and one that is blank once trimmed can't be saved.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("saveEnabled");
    QTest::newRow("same name") << QStringLiteral("阿明") << true;
    QTest::newRow("same name padded") << QStringLiteral("  阿明 ") << true;
    QTest::newRow("only spaces") << QStringLiteral("   ") << false;
}

void PartnerSidebarTest::renameSendsNothing()
{
    QFETCH(QString, typed);
    QFETCH(bool, saveEnabled);
    PartnersModelsFixture fx;
    SidebarHost host({QStringLiteral("a:阿明")});
    // The flow opens its dialog before it first suspends, so the dialog is there at once. The task
    // is kept, as it resumes when the dialog is answered and is awaited at the end.
    auto renaming = host.sidebar->renameFlow(QStringLiteral("a"));
    QVERIFY(DialogRoute::topmost());
    auto *frame = DialogRoute::topmost()->findChild<DialogFrame *>();
    QCOMPARE(frame->titleLabel()->text(), QStringLiteral("重命名搭档"));
    auto *field = DialogRoute::topmost()->findChild<FormTextField *>(QStringLiteral("rename_partner_field"));
    QCOMPARE(field->labelText(), QStringLiteral("名称"));
    QCOMPARE(field->text(), QStringLiteral("阿明"));
    SidebarHost::typeInto(field, typed);
    QCOMPARE(field->text(), typed);
    CorvanaButton *save = SidebarHost::dialogButton(QStringLiteral("保存"));
    QCOMPARE(save->isEnabled(), saveEnabled);
    // Pressed even when disabled, which must leave the dialog open. In that case cancel gives the
    // answer, or the flow would never finish.
    save->activate();
    if (!saveEnabled)
        SidebarHost::dialogButton(QStringLiteral("取消"))->activate();
    // The flow has to finish before the requests are counted, or a late PATCH would go unseen.
    QVERIFY(runTask(std::move(renaming)));
    QVERIFY(patchesTo(fx.backend, QStringLiteral("a")).isEmpty());
}

void PartnerSidebarTest::renameAnswers()
{
    PartnersModelsFixture fx;
    SidebarHost host({QStringLiteral("a:阿明:p"), QStringLiteral("b:小序")});
    const QString path = sidebarRoutes::partnersPath + QStringLiteral("/a");
    // The first round is refused with a 500: the user gets a notice and the list keeps the old
    // name.
    fx.backend.route("PATCH", path, FakeReply::json(QByteArrayLiteral(R"({"detail":"boom"})"), 500));
    host.pick(QStringLiteral("a"), QStringLiteral("rename"));
    // Opened from the menu, the dialog may come only after the event loop has run, unlike in a
    // direct call of the flow.
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    SidebarHost::typeInto(DialogRoute::topmost()->findChild<FormTextField *>(QStringLiteral("rename_partner_field")),
                          QStringLiteral("阿强"));
    SidebarHost::dialogButton(QStringLiteral("保存"))->activate();
    QVERIFY(waitUntil([&] { return host.notices().contains(QStringLiteral("重命名失败，请重试")); }));
    // 阿明 comes first because it is pinned, and the refused name shows nowhere.
    QCOMPARE(host.rowNames(), (QStringList{QStringLiteral("阿明"), QStringLiteral("小序")}));

    // The server's partner carries no pin: the device's pin stays.
    Json renamed = sidebarRoutes::partnerJson(QStringLiteral("a"), QStringLiteral("阿强"));
    // The same path now answers with the renamed partner, so the second round succeeds.
    fx.backend.route("PATCH", path, FakeReply::json(json::dumpBytes(renamed)));
    host.pick(QStringLiteral("a"), QStringLiteral("rename"));
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    SidebarHost::typeInto(DialogRoute::topmost()->findChild<FormTextField *>(QStringLiteral("rename_partner_field")),
                          QStringLiteral(" 阿强 "));
    SidebarHost::dialogButton(QStringLiteral("保存"))->activate();
    QVERIFY(waitUntil([&] { return host.rowNames().contains(QStringLiteral("阿强")); }));
    // Two PATCH requests have gone out by now, and the first is the refused one, so the last is
    // read.
    QCOMPARE(json::toQString(Json::parse(patchesTo(fx.backend, QStringLiteral("a")).last().body.toStdString())
                                 ["display_name"].get<std::string>()),
             QStringLiteral("阿强"));
    QVERIFY(host.model->partnerList()->partner(QStringLiteral("a"))->is_pinned);
    QCOMPARE(host.sidebar->sectionTitles().first(), QStringLiteral("📌 固定"));
}

void PartnerSidebarTest::editKeepsPinAndSays()
{
    PartnersModelsFixture fx;
    SidebarHost host({QStringLiteral("a:阿明:p"), QStringLiteral("b:小序")});
    QString asked;
    // Takes the place of the edit dialog: it notes the id it was asked for and answers at once
    // with a partner that has a new name and the enhanced tier but no pin flag.
    host.sidebar->setEditOpener([&asked](QWidget *, QString id) -> QCoro::Task<std::optional<Partner>> {
        asked = id;
        Partner p = sidebarPartner(QStringLiteral("a:王经理:e"));
        co_return p;
    });
    host.pick(QStringLiteral("a"), QStringLiteral("edit"));
    QVERIFY(waitUntil([&] { return host.rowNames().contains(QStringLiteral("王经理")); }));
    QCOMPARE(asked, QStringLiteral("a"));
    // The answer's is_pinned is false, yet the device's pin must hold while the name and the tier
    // are taken over.
    QVERIFY(host.model->partnerList()->partner(QStringLiteral("a"))->is_pinned);
    QVERIFY(host.sidebar->rowFor(QStringLiteral("a"))->showsEnhancedBadge());
    QVERIFY(waitUntil([&] { return host.notices().contains(QStringLiteral("已保存")); }));
}

void PartnerSidebarTest::deleteOnlyOnConfirm()
{
    PartnersModelsFixture fx;
    SidebarHost host({QStringLiteral("a:阿明")});
    host.pick(QStringLiteral("a"), QStringLiteral("delete"));
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    auto *frame = DialogRoute::topmost()->findChild<DialogFrame *>();
    QCOMPARE(frame->titleLabel()->text(), QStringLiteral("删除搭档"));
    SidebarHost::confirmButton(false)->activate();
    QVERIFY(waitUntil([] { return DialogRoute::topmost() == nullptr; }));
    // The flow may go on after its dialog has closed. Pending events run first, so a delete
    // wrongly asked for would already be in the list.
    QCoreApplication::processEvents();
    QVERIFY(host.calls.isEmpty());
    host.pick(QStringLiteral("a"), QStringLiteral("delete"));
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    // The warning must name the partner and say what is lost. Any label of the dialog may hold it,
    // with other text around it.
    bool said = false;
    for (QLabel *label : DialogRoute::topmost()->findChildren<QLabel *>())
        said = said || label->text().contains(QStringLiteral("确定删除「阿明」吗？该搭档的全部对话记录与执行计划都将无法恢复。"));
    QVERIFY(said);
    SidebarHost::confirmButton(true)->activate();
    QVERIFY(waitUntil([&] { return !host.calls.isEmpty(); }));
    QCOMPARE(host.calls, QStringList{QStringLiteral("delete a")});
}

void PartnerSidebarTest::dialogAnsweredAfterSidebarClosed()
{
    PartnersModelsFixture fx;
    // A rename would succeed here, so an unchanged name below comes from the sidebar being gone
    // and not from a refused request.
    sidebarRoutes::routePartner(fx.backend, sidebarRoutes::partnerJson(QStringLiteral("a"), QStringLiteral("阿强")));
    auto host = std::make_unique<SidebarHost>(QStringList{QStringLiteral("a:阿明")});
    auto renaming = host->sidebar->renameFlow(QStringLiteral("a"));
    QVERIFY(DialogRoute::topmost());
    SidebarHost::typeInto(DialogRoute::topmost()->findChild<FormTextField *>(QStringLiteral("rename_partner_field")),
                          QStringLiteral("阿强"));
    // The button and the model are fetched before the sidebar goes, since the dialog outlives it
    // and is answered afterwards.
    CorvanaButton *save = SidebarHost::dialogButton(QStringLiteral("保存"));
    AgentWorkspaceModel *model = host->model;
    QPointer<AgentWorkspaceModel> alive(model);
    delete host->sidebar;
    save->activate();
    // The suspended flow must still run to its end without its sidebar, and neither send the name
    // nor change the model.
    QVERIFY(runTask(std::move(renaming)));
    QVERIFY(patchesTo(fx.backend, QStringLiteral("a")).isEmpty());
    QCOMPARE(model->partners().front().display_name, QStringLiteral("阿明"));

    // A delete confirmed after the sidebar went: nothing asked of the controller.
    host = std::make_unique<SidebarHost>(QStringList{QStringLiteral("a:阿明")});
    auto deleting = host->sidebar->deleteFlow(QStringLiteral("a"));
    QVERIFY(DialogRoute::topmost());
    Clickable *confirm = SidebarHost::confirmButton(true);
    delete host->sidebar;
    confirm->activate();
    QVERIFY(runTask(std::move(deleting)));
    QVERIFY(host->calls.isEmpty());
}

void PartnerSidebarTest::panelTabsAndBrief()
{
    PartnersModelsFixture fx;
    SidebarHost host({QStringLiteral("a:小序")});
    // Only one of the three counts is given; the tabs and the card have to work with such a
    // partial brief.
    host.model->setAgentBrief(Json{{"pending_count", 0}});
    const QList<RailPanelTab *> tabs = host.sidebar->panelTabs();
    QCOMPARE(tabs[0]->label(), QStringLiteral("自动化"));
    QCOMPARE(tabs[4]->label(), QStringLiteral("记忆"));
    tabs[3]->activate();
    QVERIFY(host.model->sidePanelOpen());
    QCOMPARE(host.model->sidePanelContent(), PanelContent::settings);
    QVERIFY(tabs[3]->isSelected());
    // Another tab swaps the content of the open panel and takes the selection along; only a second
    // tap on the same tab closes it.
    tabs[1]->activate();
    QCOMPARE(host.model->sidePanelContent(), PanelContent::actionCenter);
    QVERIFY(!tabs[3]->isSelected() && tabs[1]->isSelected());
    tabs[1]->activate();
    QVERIFY(!host.model->sidePanelOpen());
    QVERIFY(!tabs[1]->isSelected());
    // The brief card opens, twice over.
    host.sidebar->briefCard()->activate();
    host.sidebar->briefCard()->activate();
    QVERIFY(host.model->sidePanelOpen());
    QCOMPARE(host.model->sidePanelContent(), PanelContent::briefDetail);
    // The header's fold flips the model's flag.
    QCOMPARE(host.sidebar->collapseButton()->toolTip(), QStringLiteral("折叠侧栏"));
    host.sidebar->collapseButton()->activate();
    QVERIFY(host.model->sidebarCollapsed());
    // The glyph follows the flag at once, although the sidebar's width is still 280.
    QCOMPARE(host.sidebar->collapseButton()->glyph(), Glyph::chevronRight);
    host.sidebar->addButton()->activate();
    QCOMPARE(host.calls, QStringList{QStringLiteral("new")});
}

void PartnerSidebarTest::railShowsActivePartners()
{
    PartnersModelsFixture fx;
    // 56 px wide from the start, so the rail comes from the width alone; nobody has set the
    // collapsed flag.
    SidebarHost host({QStringLiteral("a:小序:e"), QStringLiteral("b:教练:p"), QStringLiteral("c:旧:px"),
                      QStringLiteral("d:数据")},
                     false, 56);
    QVERIFY(!host.sidebar->isExpandedLayout());
    QStringList names;
    for (RailPartnerAvatar *item : host.sidebar->railAvatars())
        names << item->toolTip();
    // Pinned first, then the others in their given order. c is pinned but archived, so the rail
    // leaves it out.
    QCOMPARE(names, (QStringList{QStringLiteral("教练"), QStringLiteral("小序"), QStringLiteral("数据")}));
    host.model->selectPartnerId(QStringLiteral("a"));
    host.model->setRunningPartnerId(QStringLiteral("a"));
    // Index 1, as the pinned 教练 holds index 0. It is looked up after the selection and the running
    // partner were set.
    RailPartnerAvatar *a = host.sidebar->railAvatars()[1];
    QVERIFY(a->isSelected());
    QVERIFY(a->showsEnhancedDot());
    QVERIFY(a->showsRunningRing());
    QVERIFY(!host.sidebar->railAvatars()[0]->showsRunningRing());
    a->activate();
    QCOMPARE(host.calls, QStringList{QStringLiteral("select a")});
    QCOMPARE(host.sidebar->railPanelButtons().size(), 6);
    QCOMPARE(host.sidebar->railPanelButtons().first()->toolTip(), QStringLiteral("今日简报"));
    // Pressed twice: the rail's brief button selects itself and then closes the panel, unlike the
    // brief card in the wide list.
    host.sidebar->railPanelButtons()[0]->activate();
    QVERIFY(host.sidebar->railPanelButtons()[0]->isSelected());
    host.sidebar->railPanelButtons()[0]->activate();
    QVERIFY(!host.model->sidePanelOpen());
    QCOMPARE(host.sidebar->expandButton()->toolTip(), QStringLiteral("展开侧栏"));
    // The button flips the flag rather than clearing it. The flag was not set, as only the width
    // made this a rail, so it ends up true.
    host.sidebar->expandButton()->activate();
    QVERIFY(host.model->sidebarCollapsed());
    // Wider again: the list, with the running ring on its row.
    host.sidebar->setFixedWidth(280);
    QCoreApplication::processEvents();
    QVERIFY(host.sidebar->isExpandedLayout());
    QVERIFY(host.sidebar->rowFor(QStringLiteral("a"))->runningRing()->isVisible());
}

void PartnerSidebarTest::rowsUpdatedInPlace()
{
    PartnersModelsFixture fx;
    SidebarHost host({QStringLiteral("a:小序"), QStringLiteral("b:教练"), QStringLiteral("c:数据")});
    // Counts the rows ever built, not those shown, so a row rebuilt in the same place would raise
    // it.
    const int made = host.sidebar->rowsCreated();
    QCOMPARE(made, 3);
    PartnerSidebarRow *b = host.sidebar->rowFor(QStringLiteral("b"));
    // Even steps clear the running partner and odd ones set b, each with an extra notify(). That
    // makes 20 changes, none of which may build a row.
    for (int i = 0; i < 20; ++i) {
        host.model->setRunningPartnerId(i % 2 ? std::optional<QString>(QStringLiteral("b")) : std::nullopt);
        host.model->notify();
    }
    host.model->selectPartnerId(QStringLiteral("b"));
    // The filter hides a and c and then brings them back; their rows have to be reused.
    host.sidebar->searchInput()->lineEdit()->setText(QStringLiteral("教"));
    host.sidebar->searchInput()->lineEdit()->clear();
    QCOMPARE(host.sidebar->rowsCreated(), made);
    QCOMPARE(host.sidebar->rowFor(QStringLiteral("b")), b);
    QVERIFY(b->isSelected());
    // The same list again, then one partner changed: one new row.
    std::vector<Partner> list = host.model->partners();
    host.model->setPartners(list);
    QCOMPARE(host.sidebar->rowsCreated(), made);
    // Only c differs, so the count goes from 3 to 4, and b's row must still be the very same
    // object.
    list[2].display_name = QStringLiteral("数据分析");
    host.model->setPartners(list);
    QCOMPARE(host.sidebar->rowsCreated(), made + 1);
    QCOMPARE(host.sidebar->rowFor(QStringLiteral("b")), b);
    QCOMPARE(host.rowNames().last(), QStringLiteral("数据分析"));
}

void PartnerSidebarTest::longNameFollowsWidth()
{
    // A drag narrows and widens the rows: the name is elided and shown whole again, in either weight.
    PartnersModelsFixture fx;
    const QString name = QStringLiteral("华东区大客户销售跟进助理");
    SidebarHost host({QStringLiteral("a:") + name, QStringLiteral("b:教练")}, false, 200);
    PartnerSidebarRow *row = host.sidebar->rowFor(QStringLiteral("a"));
    const QChar ellipsis(0x2026);
    // The name has 12 characters, so the shown text may have at most 12 with its ellipsis: 11 kept
    // plus one. The whole name with an ellipsis added would be 13 and fail.
    QVERIFY2(row->nameText().endsWith(ellipsis) && row->nameText().size() < name.size() + 1, qPrintable(row->nameText()));
    host.sidebar->setFixedWidth(400);
    QCoreApplication::processEvents();
    QCOMPARE(row->nameText(), name);
    // Selecting makes the name heavier and so wider; at 400 px it must still fit whole.
    host.model->selectPartnerId(QStringLiteral("a"));
    QCOMPARE(row->nameText(), name);
    // The second round has the heavier weight: the name must be elided from the full text again
    // and come back whole.
    host.sidebar->setFixedWidth(200);
    QCoreApplication::processEvents();
    QVERIFY2(row->nameText().endsWith(ellipsis), qPrintable(row->nameText()));
    host.sidebar->setFixedWidth(400);
    QCoreApplication::processEvents();
    QCOMPARE(row->nameText(), name);
}

void PartnerSidebarTest::pictures()
{
    for (const bool dark : {false, true}) {
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();
        // Fixture and host are built anew for each palette, so no selection, panel or dialog
        // carries over from light to dark.
        PartnersModelsFixture fx;
        SidebarHost host({QStringLiteral("a:小序:st"), QStringLiteral("b:销售教练:pe"), QStringLiteral("c:数据分析师:et"),
                          QStringLiteral("d:方案策划师"), QStringLiteral("e:旧搭档:x")},
                         dark);
        host.model->setAgentBrief(Json{{"pending_count", 4}, {"today_new_clients", 2}, {"suggest_followup_count", 5}});
        // Selected, running, pinned, enhanced and archived rows and an open panel are set up
        // together, so one picture shows them all.
        host.model->selectPartnerId(QStringLiteral("a"));
        host.model->setRunningPartnerId(QStringLiteral("c"));
        host.model->openPanel(PanelContent::settings);
        QTest::qWait(50);
        PartnerSidebarRow *selected = host.sidebar->rowFor(QStringLiteral("a"));
        QCOMPARE(selected->nameText(), QStringLiteral("小序"));
        QCOMPARE(selected->nameStyle().color, palette.textPrimary);
        QCOMPARE(selected->nameStyle().font.weight(), QFont::DemiBold);
        QVERIFY(host.sidebar->rowFor(QStringLiteral("c"))->runningRing()->isVisible());
        PartnerSidebarRow *enhanced = host.sidebar->rowFor(QStringLiteral("b"));
        QVERIFY(enhanced->showsEnhancedBadge());
        QCOMPARE(host.sidebar->sectionTitles(),
                 (QStringList{QStringLiteral("📌 固定"), QStringLiteral("全部"), QStringLiteral("已归档")}));
        // The positions below are the root's coordinates. They serve as pixel positions in the
        // image as long as the device pixel ratio is 1.
        const QImage shot = host.root.grab().toImage();
        // The selection bar: 3 px of the accent at the row's left edge.
        const QPoint bar = selected->mapTo(&host.root, QPoint(5, selected->height() / 2));
        QVERIFY2(nearColour(shot.pixelColor(bar), palette.accent, 12),
                 qPrintable(shot.pixelColor(bar).name() + QLatin1Char(' ') + palette.accent.name()));
        // The rows draw their own name and badge: the name in textPrimary, the
        // pill in the accent's tint with its label in the accent.
        const QRect pill(enhanced->mapTo(&host.root, enhanced->enhancedBadgeRect().topLeft()),
                         enhanced->enhancedBadgeRect().size());
        QVERIFY(!pill.isEmpty());
        // The tint is translucent, so its expected colour depends on what lies under it. The pixel
        // 2 px left of the pill gives that background, and 12 % of the accent is laid over it.
        const QColor beside = shot.pixelColor(pill.left() - 2, pill.center().y());
        const QColor fill = shot.pixelColor(pill.left() + 2, pill.center().y());
        QVERIFY2(nearColour(fill, layerOver(beside, withAlpha(palette.accent, 0.12))), qPrintable(fill.name()));
        QVERIFY(sidebarShotHasColour(shot, pill, palette.accent, 24));
        // From 48 px into the row to 4 px before the pill, over the row's full height. This keeps
        // the pill's own label out of the search for the name's colour.
        const QPoint textsLeft = enhanced->mapTo(&host.root, QPoint(48, 0));
        const QRect name(textsLeft, QPoint(pill.left() - 4, textsLeft.y() + enhanced->height() - 1));
        QVERIFY(sidebarShotHasColour(shot, name, palette.textPrimary, 24));
        // An archived row reads at 55 %.
        PartnerSidebarRow *archived = host.sidebar->rowFor(QStringLiteral("e"));
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(archived->graphicsEffect());
        QVERIFY(fade);
        QCOMPARE(fade->opacity(), 0.55);
        QVERIFY(host.sidebar->panelTabs()[3]->isSelected());
        // The pictures are saved for people to look at; the checks are the colour and state
        // comparisons around them.
        QVERIFY(shot.save(artifactPath(QStringLiteral("partner-sidebar") + suffix)));

        host.sidebar->rowFor(QStringLiteral("d"))->moreButton()->activate();
        QTest::qWait(50);
        QVERIFY(host.root.grab().save(artifactPath(QStringLiteral("partner-sidebar-menu") + suffix)));
        // The menu is closed and given time to go, so that it isn't in the rename picture.
        host.sidebar->openMenu()->closeMenu();
        QTest::qWait(20);

        auto renaming = host.sidebar->renameFlow(QStringLiteral("d"));
        QTest::qWait(50);
        QVERIFY(host.root.grab().save(artifactPath(QStringLiteral("partner-rename") + suffix)));
        // Cancelled and awaited, so the flow is over before the sidebar narrows and the host is
        // destroyed.
        SidebarHost::dialogButton(QStringLiteral("取消"))->activate();
        QVERIFY(runTask(std::move(renaming)));

        // The rail comes last because it replaces the list whose rows the steps above use.
        host.sidebar->setFixedWidth(56);
        QCoreApplication::processEvents();
        QVERIFY(!host.sidebar->isExpandedLayout());
        QTest::qWait(50);
        QVERIFY(host.root.grab().save(artifactPath(QStringLiteral("partner-sidebar-rail") + suffix)));
    }
}

#include "moc_partner_sidebar_test.cpp"
