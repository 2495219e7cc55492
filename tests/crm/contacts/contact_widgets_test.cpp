/*
 * Drives the contact dialogs, the contacts column and the contacts table of the client form as a
 * user would, and checks the errors, banners and stored results. The form tests mostly build a
 * dialog directly and catch its answer in a callback. The section tests share one global fixture,
 * which init creates and cleanup destroys, and put a small host widget with state and section into
 * a themed window. Flows that open a dialog are coroutines, so a test starts one, waits for the
 * dialog, answers it and then waits for the flow to end. The picture tests save screenshots in
 * both palettes.
 */
#include "contact_widgets_test.h"

#include "app/core/feature_flags.h"
#include "app/crm/contacts/record/local_contact_repo.h"
#include "app/crm/contacts/widgets/client_form_contacts_table.h"
#include "app/crm/contacts/widgets/contact_forms.h"
#include "app/crm/contacts/widgets/contacts_section.h"
#include "app/crm/contacts/widgets/external_link.h"
#include "app/account/device_flow.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/toggle_switch.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_contact_routes.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QTest>

#include <memory>

namespace corvana::test {

namespace {

// Null outside the section tests: init fills it and cleanup empties it. The addContact helper
// dereferences it unchecked, so it can't be used from the form tests.
std::unique_ptr<SyncFixture> fixture;

// Drops the cached repositories before switching the flag, so that the next repository asked for
// is built for local mode.
void localMode()
{
    resetRepositorySingletons();
    resetRepositoriesForTenant(QStringLiteral("t1"));
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
}

// Inserts straight into the local table and not through a repository, so the outbox stays empty
// and a test can still tell whether its own action queued something. Rows belong to client "k1",
// the client the tests open.
void addContact(const QString &id, const QString &name, const std::optional<QString> &phone = {})
{
    LocalContactsCompanion row;
    row.set(LocalContactsTable::id, id)
        .set(LocalContactsTable::clientId, std::optional<QString>(QStringLiteral("k1")))
        .set(LocalContactsTable::name, name)
        .set(LocalContactsTable::phone, phone)
        .set(LocalContactsTable::createdAt, DateTime::local(2024, 5, 1, 9));
    fixture->insert(row);
}

// Waits for a dialog to be on top and returns its body of the given type. The result is null when
// no dialog appears in time or the top one holds another kind of body, so callers verify it before
// use.
template<typename Body>
Body *shownDialogBody()
{
    if (!waitUntil([] { return DialogRoute::topmost() != nullptr; }))
        return nullptr;
    return DialogRoute::topmost()->findChild<Body *>();
}

// Sets the text in one step without key events; a test that needs real typing sends key clicks to
// the editor.
void typeInto(FormTextField *field, const QString &text)
{
    field->setText(text);
}

// The contacts column with its flows, as the client page holds them; loads at once.
class ContactsColumnHost : public QWidget
{
public:
    // The state comes first because the section is built from its actions, and the section is
    // attached before the reload so that the load's outcome has somewhere to show.
    explicit ContactsColumnHost(const QString &clientId)
        : m_state(new ClientContactsState(clientId, this))
        , m_section(new ContactsSection(m_state->sectionActions(), this))
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_section->setFixedWidth(ContactsSection::columnWidth);
        column->addWidget(m_section, 0, Qt::AlignLeft);
        m_state->attach(m_section);
        // The load is started but not awaited. Tests therefore wait for an empty body, an error or
        // a row count before they go on.
        auto loading = m_state->reloadClientContacts();
        Q_UNUSED(loading);
    }
    [[nodiscard]] ContactsSection *section() const { return m_section; }
    [[nodiscard]] ClientContactsState *contacts() const { return m_state; }

private:
    // Members are initialised in declaration order, and the section's initialiser reads m_state,
    // so this one has to stay first.
    ClientContactsState *m_state;
    ContactsSection *m_section;
};

} // namespace

// ---------------------------------------------------------------- forms

void ContactFormTest::keepOrClear_data()
{
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("add, nothing typed") << QString() << "" << QString();
    QTest::newRow("add, typed with blanks") << QString() << " 138 " << "138";
    // The blanks trim to nothing while "138" was stored, so the result is an explicit empty text
    // that clears the phone.
    QTest::newRow("edit, emptied") << "138" << "  " << "";
    // Nothing was stored and nothing typed, so there is nothing to clear and the field stays
    // absent.
    QTest::newRow("edit, empty stays absent") << "" << "" << QString();
}

void ContactFormTest::keepOrClear()
{
    QFETCH(QString, earlier);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    auto opt = [](const QString &s) { return s.isNull() ? std::nullopt : std::optional<QString>(s); };
    // The namespace is needed because inside the class the plain name finds this test method.
    QCOMPARE(corvana::keepOrClear(opt(earlier), typed), opt(expected));
}

void ContactFormTest::fullFormChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QStringList>("errors");
    // A phone of blanks raises no error of its own; the name is the one field here that must be
    // filled.
    QTest::newRow("blank name") << "  " << "  " << "" << QStringList{QStringLiteral("请输入联系人姓名"), {}, {}};
    // Both errors have to appear together, since the full form marks every failing field, unlike
    // the short form with its single message.
    QTest::newRow("bad phone and mail") << "张三" << "12a45" << "a@b"
                                        << QStringList{{}, QStringLiteral("请输入有效的电话号码（手机或座机，可带分机）"),
                                                       QStringLiteral("邮箱格式不正确")};
    QTest::newRow("good") << "张三" << "(021) 6888-8888 转 12" << "a@b.cn" << QStringList{{}, {}, {}};
}

void ContactFormTest::fullFormChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, phone);
    QFETCH(QString, email);
    QFETCH(QStringList, errors);
    // The outer optional tells whether the callback ran at all, the inner one whether it carried a
    // result or a cancel.
    std::optional<std::optional<ContactFormResult>> closed;
    ContactFormDialog form(std::nullopt, [&](std::optional<ContactFormResult> r) { closed = std::move(r); });
    typeInto(form.field(QStringLiteral("name")), name);
    typeInto(form.field(QStringLiteral("phone")), phone);
    typeInto(form.field(QStringLiteral("email")), email);
    form.save();
    QCOMPARE((QStringList{form.field(QStringLiteral("name"))->error(), form.field(QStringLiteral("phone"))->error(),
                          form.field(QStringLiteral("email"))->error()}),
             errors);
    const bool ok = errors.join(QString()).isEmpty();
    // The form must close exactly when no field has an error; a failed check keeps it open.
    QCOMPARE(closed.has_value(), ok);
    if (ok) {
        // An add gives only absent optional fields besides those typed.
        QVERIFY(!(*closed)->nickname && !(*closed)->gender && !(*closed)->notes);
        // The phone is passed on as typed, with brackets, dashes and extension kept.
        QCOMPARE((*closed)->phone, std::optional<QString>(phone));
    } else if (!errors[0].isEmpty()) {
        // A real key press, because this checks that editing the field takes its error away.
        QTest::keyClicks(form.field(QStringLiteral("name"))->editor(), QStringLiteral("L"));
        QVERIFY(form.field(QStringLiteral("name"))->error().isEmpty());
    }
}

void ContactFormTest::genderChoice_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unknown on a male contact clears") << "男" << "未知" << "";
    QTest::newRow("unknown without gender stays absent") << QString() << "未知" << QString();
    QTest::newRow("female") << QString() << "女" << "女";
}

// Follows one choice from the chip to the result. The unknown chip is not stored as text: on a
// contact with "男" it yields an empty value that clears the gender, and without a stored gender it
// yields nothing.
void ContactFormTest::genderChoice()
{
    QFETCH(QString, stored);
    QFETCH(QString, choice);
    QFETCH(QString, expected);
    Contact c;
    c.id = QStringLiteral("c1");
    c.name = QStringLiteral("张三");
    c.phone = QStringLiteral("138");
    if (!stored.isNull())
        c.gender = stored;
    std::optional<ContactFormResult> result;
    ContactFormDialog form(c, [&](std::optional<ContactFormResult> r) { result = std::move(r); });
    QCOMPARE(form.genderChip(QStringLiteral("男"))->isSelected(), stored == QStringLiteral("男"));
    form.chooseGender(choice);
    typeInto(form.field(QStringLiteral("phone")), QString());
    form.save();
    QVERIFY(result);
    QCOMPARE(result->gender, expected.isNull() ? std::nullopt : std::optional<QString>(expected));
    // The form opened with "138" and the field was emptied, so the result has to say "clear" and
    // not "unchanged".
    QCOMPARE(result->phone, std::optional<QString>(QString()));
    // The email was neither stored nor typed, so it stays absent.
    QVERIFY(!result->email);
}

// The callback just counts, so the form outlives its first close and the same object can be used
// for the dirty case.
void ContactFormTest::cancelAsksOnlyWhenDirty()
{
    ThemedWindow host(AppThemeMode::light, QSize(600, 700));
    QVERIFY(host.show());
    int closes = 0;
    auto *form = new ContactFormDialog(std::nullopt, [&](auto) { ++closes; }, &host.window);
    typeInto(form->field(QStringLiteral("name")), QStringLiteral("张"));
    typeInto(form->field(QStringLiteral("name")), QString());
    // Typing and then removing a character brings the form back to its starting values, so it is
    // not dirty; the check compares content and not whether an edit took place.
    QVERIFY(!form->isDirty());
    QVERIFY(runTask(form->cancel()));
    QCOMPARE(closes, 1);
    typeInto(form->field(QStringLiteral("notes")), QStringLiteral("x"));
    QVERIFY(form->isDirty());
    // The task is kept and not run to its end here, because it can't finish until the question on
    // screen is answered.
    auto asking = form->cancel();
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    QCOMPARE(closes, 1);
    // The question goes away without an answer, which must count as staying in the form: the close
    // count remains 1.
    DialogRoute::topmost()->finish(DialogRoute::gone);
    QVERIFY(waitUntil([&] { return asking.isReady(); }));
    QCOMPARE(closes, 1);
}

void ContactFormTest::shortFormShowsFirstFailure_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message");
    // Both fields are bad, but the message names the name, which is checked first.
    QTest::newRow("empty name and bad phone") << " " << "12" << "" << "请输入姓名";
    // With the phone and the mail both bad, the phone wins.
    QTest::newRow("bad phone") << "张三" << "12x" << "a@b" << "手机号格式不正确";
    QTest::newRow("bad mail") << "张三" << "" << "a b@c.d" << "邮箱格式不正确";
    QTest::newRow("ok") << " 张三 " << "" << "" << "";
}

// Each row expects a single message, and a row must come back exactly when that message is empty.
void ContactFormTest::shortFormShowsFirstFailure()
{
    QFETCH(QString, name);
    QFETCH(QString, phone);
    QFETCH(QString, email);
    QFETCH(QString, message);
    std::optional<ContactRowMap> row;
    QuickContactDialog form(std::nullopt, [&](std::optional<ContactRowMap> r) { row = std::move(r); });
    QCOMPARE(form.confirmButton()->label(), QStringLiteral("添加"));
    typeInto(form.field(QStringLiteral("name")), name);
    typeInto(form.field(QStringLiteral("phone")), phone);
    typeInto(form.field(QStringLiteral("email")), email);
    form.submit();
    QCOMPARE(form.lastMessage(), message);
    QCOMPARE(row.has_value(), message.isEmpty());
    if (row) {
        QCOMPARE(row->value(QStringLiteral("name")), QStringLiteral("张三"));
        // Fields left blank still have their key in the row, so a reader finds "wechat" although
        // nothing was typed there.
        QVERIFY(row->contains(QStringLiteral("wechat")));
    }
}

void ContactFormTest::dialogPictures()
{
    for (const bool dark : {false, true}) {
        ThemedWindow host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(640, 900));
        QVERIFY(host.show());
        auto full = ContactFormDialog::show(&host.window, std::nullopt);
        auto *form = shownDialogBody<ContactFormDialog>();
        QVERIFY(form);
        // Saving the untouched form makes its error texts part of the picture.
        form->save();
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("contact_form_dialog_%1.png").arg(paletteSuffix(dark))));
        DialogRoute::topmost()->finish(1);
        // The flow is waited out before the next dialog opens, so that the following lookup of the
        // top dialog can't find this one.
        QVERIFY(waitUntil([&] { return full.isReady(); }));
        auto quick = QuickContactDialog::show(&host.window, ContactRowMap{{QStringLiteral("name"), QStringLiteral("张三")}});
        QVERIFY(shownDialogBody<QuickContactDialog>());
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("quick_contact_dialog_%1.png").arg(paletteSuffix(dark))));
        DialogRoute::topmost()->finish(1);
        QVERIFY(waitUntil([&] { return quick.isReady(); }));
    }
}

// Regression: the footer buttons of a form no dialog frame took outlived the form.
void ContactFormTest::formsFreeTheirFooterButtons()
{
    // A QPointer turns null when its widget is destroyed, which lets the test ask about the
    // buttons after the forms are gone.
    QList<QPointer<QWidget>> buttons;
    {
        ContactFormDialog full(std::nullopt, [](std::optional<ContactFormResult>) {});
        QuickContactDialog quick(std::nullopt, [](std::optional<ContactRowMap>) {});
        for (QWidget *button : full.actions() + quick.actions())
            buttons.append(button);
    }
    // Guards the loop below, which would pass without checking anything if the list were empty.
    QCOMPARE(buttons.size(), 4);
    for (const QPointer<QWidget> &button : std::as_const(buttons))
        QVERIFY(!button);
}

// ---------------------------------------------------------------- section

void ContactSectionTest::init()
{
    // The fixture has to exist before local mode is set up and before a test adds rows. The two
    // stubs keep the tests from opening links or asking the system for a handler; by default both
    // report success.
    fixture = std::make_unique<SyncFixture>();
    localMode();
    setUrlOpener([](const QUrl &) { return true; });
    setSchemeHandlerRunner([](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("dialer.desktop"); });
}

void ContactSectionTest::cleanup()
{
    setUrlOpener({});
    setSchemeHandlerRunner({});
    // The repositories are dropped while the fixture still exists, and the next init starts from
    // fresh ones.
    resetRepositorySingletons();
    fixture.reset();
}

void ContactSectionTest::emptyStateThenBadgeAfterAdd()
{
    ThemedWindow host(AppThemeMode::light, QSize(420, 600));
    auto *page = new ContactsColumnHost(QStringLiteral("k1"));
    host.column->addWidget(page);
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return page->section()->body() == ContactsSection::Body::empty; }));
    // No contacts means no badge text, not a "0".
    QVERIFY(page->section()->badgeText().isEmpty());
    auto adding = page->contacts()->openContactDialog(std::nullopt);
    auto *form = shownDialogBody<ContactFormDialog>();
    QVERIFY(form);
    typeInto(form->field(QStringLiteral("name")), QStringLiteral("张三"));
    form->save();
    QVERIFY(waitUntil([&] { return adding.isReady(); }));
    QCOMPARE(page->section()->badgeText(), QStringLiteral("1"));
    // Banners are compared as two parts joined by a bar; this one has nothing after the bar, while
    // warnings carry a heading before it and the text after it.
    QCOMPARE(shownBanners(&host.window).last(), QStringLiteral("联系人添加成功|"));
}

// Department and gender share one line, each with a leading dot, while phone and email get their
// own. A contact with just a name has no detail lines at all.
void ContactSectionTest::detailLines()
{
    Contact c;
    c.name = QStringLiteral("张三");
    ContactListRow bare(c, {});
    QVERIFY(bare.detailLines().isEmpty());
    c.department = QStringLiteral("采购部");
    c.gender = QStringLiteral("男");
    c.phone = QStringLiteral("138");
    c.email = QStringLiteral("a@b.cn");
    ContactListRow full(c, {});
    QCOMPARE(full.detailLines(), (QStringList{QStringLiteral("· 采购部 · 男"), QStringLiteral("138"), QStringLiteral("a@b.cn")}));
    QCOMPARE(full.phoneLink()->toolTip(), QStringLiteral("拨打电话"));
    QCOMPARE(full.emailLink()->toolTip(), QStringLiteral("写邮件"));
}

void ContactSectionTest::detailTextStartsUnderTheName_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown");
    QTest::newRow("phone link") << "phone" << "13800138000";
    QTest::newRow("email link") << "email" << "zhang@example.cn";
    QTest::newRow("wechat") << "wechat" << "zhang_wx";
    QTest::newRow("department") << "department" << "· 采购部";
}

// The phone link once sat centred in its line, far from the name above it.
void ContactSectionTest::detailTextStartsUnderTheName()
{
    QFETCH(QString, field);
    QFETCH(QString, shown);
    Contact c;
    c.name = QStringLiteral("张三");
    // The department is shown with a dot in front, so the stored value differs from the text
    // looked for; the other fields show their value unchanged.
    const QString value = field == u"department" ? QStringLiteral("采购部") : shown;
    if (field == u"phone")
        c.phone = value;
    else if (field == u"email")
        c.email = value;
    else if (field == u"wechat")
        c.wechat = value;
    else
        c.department = value;
    ThemedWindow host(AppThemeMode::light, QSize(420, 300));
    auto *row = new ContactListRow(c, {}, &host.window);
    host.column->addWidget(row);
    QVERIFY(host.show());
    const auto *name = row->findChild<StyledLabel *>(QStringLiteral("contactName"));
    QVERIFY(name);
    const int nameX = name->mapTo(row, QPoint(0, 0)).x();
    // Stays -1 when no widget shows the expected text, so a missing line fails the final
    // comparison too.
    int textX = -1;
    for (const auto *link : row->findChildren<TextButton *>())
        if (link->label() == shown) {
            // The link hugs its label instead of filling the line.
            QCOMPARE(link->width(), link->sizeHint().width());
            // The label begins one padding inside the button, so the text's edge is measured and
            // not the widget's.
            textX = link->mapTo(row, QPoint(TextButton::horizontalPadding, 0)).x();
        }
    for (const auto *label : row->findChildren<StyledLabel *>())
        if (label->plainText() == shown)
            textX = label->mapTo(row, QPoint(0, 0)).x();
    QCOMPARE(textX, nameX);
}

// The first user-visible character may span several code points: the emoji is a joined sequence
// and the accented e is a letter plus a combining mark. Cutting after one code unit would break
// both.
void ContactSectionTest::avatarTakesTheFirstGrapheme_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("avatar");
    QTest::newRow("han") << "张三" << "张";
    QTest::newRow("emoji") << QStringLiteral("👩‍💼王") << QStringLiteral("👩‍💼");
    QTest::newRow("combined") << QStringLiteral("e\u0301mile") << QStringLiteral("e\u0301");
    QTest::newRow("empty") << "" << "?";
}

void ContactSectionTest::avatarTakesTheFirstGrapheme()
{
    QFETCH(QString, name);
    QFETCH(QString, avatar);
    QCOMPARE(contactAvatarText(name), avatar);
}

// A long name once widened the card past the column, so its buttons sat
// behind a sideways scroll.
void ContactSectionTest::longNameKeepsRowButtonsInView()
{
    Contact c;
    c.id = QStringLiteral("c1");
    c.name = QStringLiteral("欧阳超级长的名字测试一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十");
    c.phone = QStringLiteral("13800001234");
    QString removed;
    ContactsSection::Actions actions;
    actions.row.remove = [&removed](const Contact &contact) { removed = contact.name; };
    // The window is exactly as wide as the column, so a card that grows with its name can't hide
    // the overflow in spare room.
    ThemedWindow host(AppThemeMode::light, QSize(ContactsSection::columnWidth, 400));
    auto *section = new ContactsSection(actions, &host.window);
    host.column->addWidget(section);
    section->setState({c}, false, std::nullopt);
    QVERIFY(host.show());
    auto *scroll = section->findChild<QScrollArea *>();
    QVERIFY(scroll);
    // Retried, because the layout may settle some time after the window is shown.
    QTRY_VERIFY(scroll->widget()->width() <= scroll->viewport()->width());
    IconButton *remove = nullptr;
    for (auto *button : section->findChildren<IconButton *>())
        if (button->accessibleName() == u"删除联系人")
            remove = button;
    QVERIFY(remove);
    // The button's rectangle is brought into viewport coordinates, where "in view" simply means
    // lying inside the viewport's rectangle.
    const QRect shown(remove->mapTo(scroll->viewport(), QPoint(0, 0)), remove->size());
    QVERIFY2(scroll->viewport()->rect().contains(shown), "the delete button is outside the column");
    const auto *name = section->findChild<StyledLabel *>(QStringLiteral("contactName"));
    // The name may be cut short in the card, so the tooltip has to carry it whole.
    QCOMPARE(name->toolTip(), c.name);
    // A real click in the middle of the button also shows that the row's action receives the right
    // contact.
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    QCOMPARE(removed, c.name);
}

void ContactSectionTest::failedLoadShowsRetryAndReloadKeepsList()
{
    // Init left local mode on. The cached repository is dropped and the flag switched so that the
    // list comes from the fake backend, which answers 500.
    resetRepositorySingletons();
    FeatureFlags::setLocalMode(false);
    contact_routes::routeListContacts(fixture->backend(), QStringLiteral("k1"), {}, 500);
    ThemedWindow host(AppThemeMode::dark, QSize(420, 600));
    auto *page = new ContactsColumnHost(QStringLiteral("k1"));
    host.column->addWidget(page);
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return page->section()->body() == ContactsSection::Body::error; }));
    QCOMPARE(page->contacts()->error(), std::optional<QString>(QStringLiteral("联系人加载失败，请重试")));
    contact_routes::routeListContacts(fixture->backend(), QStringLiteral("k1"),
                                      {contact_routes::contactJson(QStringLiteral("c1"), QStringLiteral("张三"), QStringLiteral("k1"))});
    // Checked before the task is waited for, while the request is still under way; waiting first
    // would skip the busy state this test is about.
    auto retry = page->contacts()->reloadClientContacts();
    // The error stays while the reload runs, with the busy mark.
    QCOMPARE(page->section()->body(), ContactsSection::Body::error);
    QVERIFY(page->section()->isBusy());
    QVERIFY(waitUntil([&] { return retry.isReady(); }));
    QCOMPARE(page->section()->body(), ContactsSection::Body::list);
    QVERIFY(!page->section()->isBusy());
}

// The column is deleted while the question is open, so the flow resumes after its state object is
// gone. It must end without touching the old widgets and without a banner.
void ContactSectionTest::deleteAnsweredAfterCloseShowsNothing()
{
    addContact(QStringLiteral("c1"), QStringLiteral("张三"));
    ThemedWindow host(AppThemeMode::light, QSize(420, 600));
    auto *page = new ContactsColumnHost(QStringLiteral("k1"));
    host.column->addWidget(page);
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return page->section()->rows().size() == 1; }));
    auto deleting = page->contacts()->confirmDeleteContact(page->section()->rows().front()->contact());
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    // Taken before the page is deleted; the dialog does not belong to the page and can still be
    // answered afterwards.
    DialogRoute *route = DialogRoute::topmost();
    delete page;
    route->finish(1);
    QVERIFY(waitUntil([&] { return deleting.isReady(); }));
    QVERIFY(shownBanners(&host.window).isEmpty());
}

void ContactSectionTest::deleteConfirmedReloadsAndToasts()
{
    addContact(QStringLiteral("c1"), QStringLiteral("张三"));
    ThemedWindow host(AppThemeMode::light, QSize(420, 600));
    auto *page = new ContactsColumnHost(QStringLiteral("k1"));
    host.column->addWidget(page);
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return page->section()->rows().size() == 1; }));
    auto deleting = page->contacts()->confirmDeleteContact(page->section()->rows().front()->contact());
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    QVERIFY(DialogRoute::topmost()->findChild<QLabel *>() != nullptr);
    // The confirm button answers yes.
    const auto buttons = DialogRoute::topmost()->findChildren<CorvanaButton *>();
    for (auto *b : buttons)
        if (b->label() == QStringLiteral("删除"))
            b->activate();
    QVERIFY(waitUntil([&] { return deleting.isReady(); }));
    // The single contact is gone and the section has reloaded by the time the flow ends, so no
    // further wait is needed here.
    QCOMPARE(page->section()->body(), ContactsSection::Body::empty);
    QCOMPARE(shownBanners(&host.window).last(), QStringLiteral("联系人删除成功|"));
}

// The existing contact has no phone, so adding the same name with one fills that field in place:
// still one row, one field added, and a warning in place of the usual success banner.
void ContactSectionTest::sameNameAddShowsTheNote()
{
    addContact(QStringLiteral("c1"), QStringLiteral("张三"));
    ThemedWindow host(AppThemeMode::light, QSize(420, 600));
    auto *page = new ContactsColumnHost(QStringLiteral("k1"));
    host.column->addWidget(page);
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return page->section()->rows().size() == 1; }));
    auto adding = page->contacts()->openContactDialog(std::nullopt);
    auto *form = shownDialogBody<ContactFormDialog>();
    QVERIFY(form);
    typeInto(form->field(QStringLiteral("name")), QStringLiteral("张三"));
    typeInto(form->field(QStringLiteral("phone")), QStringLiteral("13800000000"));
    form->save();
    QVERIFY(waitUntil([&] { return adding.isReady(); }));
    QCOMPARE(page->section()->rows().size(), 1);
    QCOMPARE(shownBanners(&host.window).last(), QStringLiteral("请注意|已存在同名联系人，已补充 1 个字段"));
}

void ContactSectionTest::refusedRenameWarns()
{
    addContact(QStringLiteral("c1"), QStringLiteral("张三"));
    addContact(QStringLiteral("c2"), QStringLiteral("李四"));
    ThemedWindow host(AppThemeMode::light, QSize(420, 600));
    auto *page = new ContactsColumnHost(QStringLiteral("k1"));
    host.column->addWidget(page);
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return page->section()->rows().size() == 2; }));
    // The second contact is renamed to the name of the first, within the same client, which the
    // write refuses.
    auto editing = page->contacts()->openContactDialog(page->section()->rows().last()->contact());
    auto *form = shownDialogBody<ContactFormDialog>();
    QVERIFY(form);
    typeInto(form->field(QStringLiteral("name")), QStringLiteral("张三"));
    form->save();
    const QString refused = QStringLiteral("请注意|该客户下已有同名联系人「张三」，未保存");
    // Waits for the banner and not for the task, because the flow stays pending as long as the
    // form is open.
    QVERIFY(waitUntil([&] { return shownBanners(&host.window).contains(refused); }));
    // A refused rename must not queue a change for syncing.
    QVERIFY(fixture->outbox().empty());
    // Regression: the form closed before the write, and a refused one lost the input.
    QVERIFY(shownDialogBody<ContactFormDialog>() == form);
    QCOMPARE(form->field(QStringLiteral("name"))->text(), QStringLiteral("张三"));
    QVERIFY(!editing.isReady());
    delete DialogRoute::topmost(); // the window closed: no write, nothing more shown
    QVERIFY(waitUntil([&] { return editing.isReady(); }));
    QVERIFY(fixture->outbox().empty());
}

void ContactSectionTest::dialWithAndWithoutHandler_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<bool>("opened");
    QTest::newRow("no handler") << "" << false;
    QTest::newRow("handler") << "dialer.desktop" << true;
}

// The number is given with blanks around it. The link uses it trimmed, while the banner repeats it
// as given, hence the two spaces before the digits there.
void ContactSectionTest::dialWithAndWithoutHandler()
{
    QFETCH(QString, handler);
    QFETCH(bool, opened);
    QList<QUrl> asked;
    setUrlOpener([&](const QUrl &url) {
        asked.append(url);
        return true;
    });
    // Replaces the runner set by init. An empty handler name counts as having no handler, and then
    // the opener must not be called.
    setSchemeHandlerRunner([handler](QString) -> QCoro::Task<std::optional<QString>> { co_return handler; });
    ThemedWindow host(AppThemeMode::light, QSize(420, 300));
    QVERIFY(host.show());
    // The temporary state lives until the end of the whole expression, so it is still there while
    // the task runs.
    QVERIFY(runTask(ClientContactsState(QStringLiteral("k1"), &host.window).dial(QStringLiteral(" 13800138000 "))));
    QCOMPARE(asked.size(), opened ? 1 : 0);
    if (opened) {
        QCOMPARE(asked.front().toString(), QStringLiteral("tel:13800138000"));
        QVERIFY(shownBanners(&host.window).isEmpty());
    } else {
        QCOMPARE(shownBanners(&host.window), QStringList{QStringLiteral("无法打开|无法拨号，请手动拨打  13800138000 ")});
    }
}

// Covers the table inside the client form, which edits the caller's list in place. Existing
// contacts are shown ahead of the new rows but are not part of that list.
void ContactSectionTest::formContactsTable()
{
    QList<ContactRowMap> rows;
    for (const char *name : {"甲", "乙", "丙"})
        rows.append({{QStringLiteral("name"), QString::fromUtf8(name)}, {QStringLiteral("phone"), QStringLiteral("138")}});
    int refreshes = 0;
    // Captured by reference, so assigning it later changes what the next dialog answers; unset
    // means the user cancelled.
    std::optional<ContactRowMap> answer;
    auto open = [&](std::optional<ContactRowMap>) -> QCoro::Task<std::optional<ContactRowMap>> { co_return answer; };
    // The change has to run inside the refresh callback. The counter then tells how many edits
    // really went through.
    auto refresh = [&](const std::function<void()> &change) {
        change();
        ++refreshes;
    };
    ClientFormContactsTable table({{QStringLiteral("王五"), std::nullopt}}, &rows, open, refresh);
    // One line ahead of the contacts, one existing contact and three new rows make five.
    QCOMPARE(table.lines().size(), 5);
    // The existing contact has no second value and shows a dash, whereas a new row without a
    // position shows an empty cell.
    QCOMPARE(table.lines()[1], (QStringList{QStringLiteral("王五"), QStringLiteral("—"), QString(), QStringLiteral("已有联系人")}));
    QCOMPARE(table.lines()[2][1], QString()); // no "position" key
    table.deleteRow(1);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].value(QStringLiteral("name")), QStringLiteral("甲"));
    QCOMPARE(rows[1].value(QStringLiteral("name")), QStringLiteral("丙"));
    QVERIFY(runTask(table.addRow())); // cancelled
    QCOMPARE(rows.size(), 2);
    answer = ContactRowMap{{QStringLiteral("name"), QStringLiteral("丁")}};
    QVERIFY(runTask(table.editRow(0)));
    QCOMPARE(rows[0].value(QStringLiteral("name")), QStringLiteral("丁"));
    // One deletion and one edit; the cancelled add must not trigger a refresh.
    QCOMPARE(refreshes, 2);
    QList<ContactRowMap> none;
    ClientFormContactsTable empty({}, &none, open, refresh);
    QCOMPARE(empty.lines().size(), 1);
    // The table is never shown, so plain visibility would be false; this asks whether the button
    // would appear once the table does.
    QVERIFY(empty.addButton()->isVisibleTo(&empty));
}

void ContactSectionTest::sectionPictures()
{
    addContact(QStringLiteral("c1"), QStringLiteral("张三"), QStringLiteral("13800138000"));
    // A joined emoji at the start of the name puts a multi-code-point avatar into the picture, and
    // the missing phone gives a shorter row.
    addContact(QStringLiteral("c2"), QStringLiteral("👩‍💼李四"));
    for (const bool dark : {false, true}) {
        const QString suffix = paletteSuffix(dark);
        ThemedWindow host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(360, 560));
        auto *page = new ContactsColumnHost(QStringLiteral("k1"));
        host.column->addWidget(page);
        QVERIFY(host.show());
        QVERIFY(waitUntil([&] { return page->section()->rows().size() == 2; }));
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("contacts_section_list_%1.png").arg(suffix)));
        // The empty and error states are set directly on the section, so no failing load or
        // deletion is needed to picture them.
        page->section()->setState({}, false, std::nullopt);
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("contacts_section_empty_%1.png").arg(suffix)));
        page->section()->setState({}, false, QStringLiteral("联系人加载失败，请重试"));
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("contacts_section_error_%1.png").arg(suffix)));
    }
}

} // namespace corvana::test

#include "moc_contact_widgets_test.cpp"
