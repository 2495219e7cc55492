/*
 * Drives the message composer as a user would, through typing, keys, picked files, skills and
 * partner switches, and checks what it sends and shows. Most tests build a ComposerFixture and
 * then a ComposerHost, change the host's inputs, call feed() and read the recorded sends;
 * throughThePage instead runs the real page and session against the fake backend. Slash commands
 * come from a loader that a test can replace, or from the skill store. Work that finishes later is
 * awaited with runTask or waitUntil, and a check placed before that wait would look too early.
 */
#include "tests/agent/workspace/composer_test.h"

#include "app/agent/models/agent_model_selector.h"
#include "app/agent/partners/autonomy_widgets.h"
#include "app/agent/skills/skill_picker_dialog.h"
#include "app/agent/workspace/session/attachments.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/agent/workspace/view/agent_workspace_page.h"
#include "app/agent/workspace/view/composer/composer_parts.h"
#include "app/agent/workspace/view/conversation_column.h"
#include "app/agent/workspace/view/workspace_view.h"
#include "app/core/date_time.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "tests/agent/partners_models/partners_models_fixture.h"
#include "tests/agent/workspace/colour_checks.h"
#include "tests/agent/workspace/composer_fixture.h"
#include "tests/support/clock_at.h"
#include "tests/support/fake_agent_config_routes.h"
#include "tests/support/fake_agent_workspace_routes.h"
#include "tests/support/fake_skill_routes.h"

#include <QFuture>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPromise>
#include <QTest>
#include <QTextCursor>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace corvana::test {

namespace {

// The command fills the last two fields alike, so these entries do not show which of the two a
// later step reads.
SlashCommandEntry slashEntry(const QString &id, const QString &name, const QString &command)
{
    return {id, name, QStringLiteral("⚡"), command, command};
}

// Seven entries are more than the five the menu shows. The first two are chosen for the search
// "/REP": s1 matches through its command report, s2 through its name REPlay, since its command
// review does not begin with those letters.
QList<SlashCommandEntry> sevenSkills()
{
    return {slashEntry(QStringLiteral("s1"), QStringLiteral("周报"), QStringLiteral("report")),
            slashEntry(QStringLiteral("s2"), QStringLiteral("REPlay 复盘"), QStringLiteral("review")),
            slashEntry(QStringLiteral("s3"), QStringLiteral("客户画像"), QStringLiteral("profile")),
            slashEntry(QStringLiteral("s4"), QStringLiteral("合同"), QStringLiteral("contract")),
            slashEntry(QStringLiteral("s5"), QStringLiteral("日程"), QStringLiteral("schedule")),
            slashEntry(QStringLiteral("s6"), QStringLiteral("报价"), QStringLiteral("quote")),
            slashEntry(QStringLiteral("s7"), QStringLiteral("邮件"), QStringLiteral("mail"))};
}

// The returned lambda is itself a coroutine, and its captured list lives in the lambda, not in the
// coroutine's own frame. That holds because the body reaches co_return without suspending first.
AgentComposer::SlashLoader fixedSlashLoader(QList<SlashCommandEntry> entries)
{
    return [entries]() -> QCoro::Task<QList<SlashCommandEntry>> { co_return entries; };
}

// Shown, with the seven skills loaded.
bool withSevenSkills(ComposerHost &host)
{
    // The loader is in place before the window shows, and the load is awaited, so when this
    // returns true the skills are there.
    host.composer->setSlashLoader(fixedSlashLoader(sevenSkills()));
    return host.show() && runTask(host.composer->loadSlashCommands());
}

// The future is a parameter and not a capture, so it is kept in the coroutine's frame and survives
// the wait even when the lambda that made the call is gone.
QCoro::Task<QList<SlashCommandEntry>> awaitSlashFuture(QFuture<QList<SlashCommandEntry>> future)
{
    const QList<SlashCommandEntry> entries = co_await future;
    co_return entries;
}

// Banners titled `title` now up; they are taken down, so the next count sees only new ones.
int takeBanners(const QString &title)
{
    // findChildren returns a list of its own, so taking banners down inside the loop does not
    // disturb the iteration.
    int n = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        for (auto *b : top->findChildren<NoticeBanner *>())
            if (!b->isRemoved() && b->title() == title) {
                ++n;
                b->remove();
            }
    return n;
}

// Gives the first match, or an empty text when there is none. Call it before takeBanners, which
// removes the banner being read.
QString bannerMessage(const QString &title)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        for (auto *b : top->findChildren<NoticeBanner *>())
            if (!b->isRemoved() && b->title() == title)
                return b->message();
    return {};
}

// Looks for a single pixel close to the colour and stops at the first one. The tolerance allows
// for the blended edges of thin text; a larger one risks matching neighbouring colours.
bool showsColour(QWidget *w, const QColor &colour, int tolerance = 12)
{
    const QImage image = w->grab().toImage();
    // The bounds come from the grabbed image and not from the widget, whose logical size is
    // smaller on a scaled screen.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (nearColour(image.pixelColor(x, y), colour, tolerance))
                return true;
    return false;
}

// The fixture's chooser answers at once with these paths and forgets them, so another pick needs a
// new call.
void pickInto(ComposerFixture &fx, AgentComposer *composer, const QStringList &paths)
{
    fx.nextPick = paths;
    composer->pickAttachments();
}

// Counts characters as a reader sees them, not UTF-16 units: 2000 of 😀 make a text 4000 units
// long.
QString graphemes(int n, const QString &one)
{
    QString text;
    for (int i = 0; i < n; ++i)
        text += one;
    return text;
}

} // namespace

void ComposerTest::sendSteps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("attach");
    QTest::addColumn<bool>("skill");
    QTest::addColumn<QString>("state"); // "", "locked", "blocked", "busy"
    QTest::addColumn<QString>("message"); // empty: nothing sent

    QTest::newRow("text trimmed") << "  你好 \n" << false << false << "" << "你好";
    // With attachments and no text, a ready-made request is sent in place of the message.
    QTest::newRow("attachments only") << "" << true << false << "" << "请分析附件内容";
    QTest::newRow("skill and attachments") << "" << true << true << "" << "/report （见附件）";
    // The message is a slash, the skill's command, a space and the trimmed text, so " 本周 " becomes
    // "/report 本周".
    QTest::newRow("skill and text") << " 本周 " << false << true << "" << "/report 本周";
    // A skill alone is not enough to send: it needs text or, as two rows up, an attachment.
    QTest::newRow("skill alone") << "" << false << true << "" << "";
    QTest::newRow("blanks") << " \n\t " << false << false << "" << "";
    // The text would be sent in a free composer, so in these last three rows the state alone holds
    // it back.
    QTest::newRow("locked") << "你好" << false << false << "locked" << "";
    QTest::newRow("blocked") << "你好" << false << false << "blocked" << "";
    QTest::newRow("busy") << "你好" << false << false << "busy" << "";
}

void ComposerTest::sendSteps()
{
    QFETCH(QString, text);
    QFETCH(bool, attach);
    QFETCH(bool, skill);
    QFETCH(QString, state);
    QFETCH(QString, message);
    ComposerFixture fx;
    ComposerHost host;
    QVERIFY(host.show());
    AgentComposer *c = host.composer;
    // Files, skill and text are put in while the composer is still free; the state is fed last,
    // just before the send.
    if (attach)
        pickInto(fx, c, {fx.file(QStringLiteral("a.txt"), "内容")});
    if (skill)
        c->selectSkill(slashEntry(QStringLiteral("s1"), QStringLiteral("周报"), QStringLiteral("report")));
    c->setText(text);
    host.inputs.locked = state == u"locked";
    host.inputs.busy = state == u"busy";
    if (state == u"blocked")
        host.inputs.blockedText = QStringLiteral("另一个搭档正在处理，停止或稍后再发送");
    host.feed();
    c->send();
    if (message.isEmpty()) {
        QVERIFY(host.sent.isEmpty());
        return;
    }
    QCOMPARE(host.sent.size(), 1);
    QCOMPARE(host.sent[0].first, message);
    // The attachments travel beside the text in their own list.
    QCOMPARE(host.sent[0].second.size(), attach ? 1 : 0);
}

void ComposerTest::afterSend()
{
    ComposerFixture fx;
    ComposerHost host;
    host.onDevice();
    QVERIFY(host.show());
    AgentComposer *c = host.composer;

    // A plain send: attachments and skill go, plan mode goes off, the field stays.
    c->setPlanMode(true);
    // Plan mode and the file are both in place before the send, so the checks below can show that
    // one send clears them both.
    pickInto(fx, c, {fx.file(QStringLiteral("a.csv"), "a,b")});
    c->setText(QStringLiteral("你好"));
    c->send();
    QCOMPARE(host.sent.size(), 1);
    QVERIFY(c->attachments().isEmpty());
    QVERIFY(c->attachmentChips().isEmpty());
    QVERIFY(!c->planMode());
    // A send leaves the text in the field, and the recording host does not clear it. Emptying is a
    // separate step, done here by clearInput().
    QCOMPARE(c->field()->toPlainText(), QStringLiteral("你好"));
    c->clearInput();
    QCOMPARE(c->field()->toPlainText(), QString());

    // After a skill send plan mode stays as it was.
    c->setPlanMode(true);
    c->selectSkill(slashEntry(QStringLiteral("s1"), QStringLiteral("周报"), QStringLiteral("report")));
    c->setText(QStringLiteral("本周"));
    c->send();
    QCOMPARE(host.sent.last().first, QStringLiteral("/report 本周"));
    QVERIFY(!c->selectedSkill());
    QVERIFY(!c->skillChip()->isVisible());
    // This differs from the plain send above, which switched plan mode off. A skill send uses up
    // the skill and nothing else of the mode.
    QVERIFY(c->planMode());
}

void ComposerTest::clearAndRestoreAfterSend()
{
    ComposerFixture fx;
    ComposerHost host;
    QVERIFY(host.show());
    AgentComposer *c = host.composer;
    c->setText(QStringLiteral("你好"));
    c->send();
    // Another text than the one in the field leaves it alone, which protects what the user typed
    // while the message was on its way.
    c->clearIfUnchanged(QStringLiteral("别的"));
    QCOMPARE(c->currentText(), QStringLiteral("你好"));
    c->clearIfUnchanged(QStringLiteral("你好"));
    QCOMPARE(c->currentText(), QString());

    // A failed send gives the input back only for the message that was sent.
    QVERIFY(!c->restoreLastSentText(QStringLiteral("别的")));
    QCOMPARE(c->currentText(), QString());
    // Giving the text back works after it was cleared, because the composer remembers the last
    // text it sent. The return value tells whether it matched.
    QVERIFY(c->restoreLastSentText(QStringLiteral("你好")));
    QCOMPARE(c->currentText(), QStringLiteral("你好"));
    QVERIFY(c->field()->textCursor().atEnd());

    // With attachments: they come back as the same objects, and the retry clears them ...
    pickInto(fx, c, {fx.file(QStringLiteral("a.txt"), "a"), fx.file(QStringLiteral("b.md"), "b")});
    // The list is taken before the send because the send empties the composer; it plays the part
    // of the caller that hands the files back after a failure.
    const QList<ChatAttachment> held = c->attachments();
    c->send();
    QVERIFY(c->attachments().isEmpty());
    c->restoreLastAttachments(held);
    QCOMPARE(c->attachments(), held);
    // Not once the field was edited since ...
    c->setText(QStringLiteral("你好呀"));
    c->clearIfUnchanged(QStringLiteral("你好"));
    QCOMPARE(c->currentText(), QStringLiteral("你好呀"));
    // Clearing is all or nothing: with the text edited, the restored attachments stay too.
    QCOMPARE(c->attachments().size(), 2);
    // ... but with the sent text and the same attachments back, the retry clears them.
    c->setText(QStringLiteral("你好"));
    c->clearIfUnchanged(QStringLiteral("你好"));
    QVERIFY(c->attachments().isEmpty());
    QCOMPARE(c->currentText(), QString());
}

// In the lineBreak column 1 expects a new line in the field, 0 expects none, and -1 leaves the
// field unchecked.
void ComposerTest::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("sends");
    QTest::addColumn<int>("lineBreak"); // -1: the field's own business

    const int none = Qt::NoModifier;
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << false << "" << true << 0;
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false << "" << false << 1;
    // With Control, Alt or Meta held, Enter must not send. What the text field makes of the key is
    // left open.
    QTest::newRow("Control+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << "" << false << -1;
    QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << int(Qt::AltModifier) << false << "" << false << -1;
    QTest::newRow("Meta+Enter") << int(Qt::Key_Return) << int(Qt::MetaModifier) << false << "" << false << -1;
    // The keypad key has a key code of its own and breaks the line instead of sending, unlike the
    // main Enter key.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << "" << false << 1;
    // Enter held down: its repeats neither send again nor type line breaks.
    QTest::newRow("repeat") << int(Qt::Key_Return) << none << true << "" << false << 0;
    // Line breaks do repeat while the keys are held, in contrast to the send.
    QTest::newRow("Shift+Enter repeat") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true << "" << false << 1;
    // Enter is swallowed when sending is not possible, so it must not fall through to the field
    // and type a line break.
    QTest::newRow("busy") << int(Qt::Key_Return) << none << false << "busy" << false << 0;
    QTest::newRow("blocked") << int(Qt::Key_Return) << none << false << "blocked" << false << 0;
}

void ComposerTest::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, repeat);
    QFETCH(QString, state);
    QFETCH(bool, sends);
    QFETCH(int, lineBreak);
    ComposerFixture fx;
    ComposerHost host;
    host.inputs.busy = state == u"busy";
    if (state == u"blocked")
        host.inputs.blockedText = QStringLiteral("另一个搭档正在处理，停止或稍后再发送");
    host.feed();
    QVERIFY(host.show());
    AgentComposer *c = host.composer;
    c->setTextAndFocus(QStringLiteral("你好"));
    // A real Enter press carries a carriage return as its text, so the hand-made event does too.
    const QString text = key == Qt::Key_Enter || key == Qt::Key_Return ? QStringLiteral("\r") : QString();
    // The event is built by hand because QTest::keyClick offers no way to mark a press as a
    // repeat.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text, repeat);
    QCoreApplication::sendEvent(c->field(), &press);
    QCOMPARE(host.sent.size(), sends ? 1 : 0);
    if (lineBreak >= 0)
        QCOMPARE(c->field()->toPlainText().contains(QLatin1Char('\n')), lineBreak == 1);
}

// While an input method is composing, Enter belongs to the composition and must not send. Once the
// text is committed, the same key sends.
void ComposerTest::inputMethodEnter()
{
    ComposerFixture fx;
    ComposerHost host;
    QVERIFY(host.show());
    AgentComposer *c = host.composer;
    c->field()->setFocus();
    // Leaves a composition open: "nihao" is shown in the field but is not yet part of its text.
    QInputMethodEvent composing(QStringLiteral("nihao"), {});
    QCoreApplication::sendEvent(c->field(), &composing);
    QTest::keyClick(c->field(), Qt::Key_Return);
    QVERIFY(host.sent.isEmpty());
    // The commit ends the composition and puts the final characters into the field.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你好"));
    QCoreApplication::sendEvent(c->field(), &commit);
    QVERIFY(c->currentText().contains(QStringLiteral("你好")));
    QTest::keyClick(c->field(), Qt::Key_Return);
    QCOMPARE(host.sent.size(), 1);
}

void ComposerTest::slashEnterPicksFirst()
{
    ComposerFixture fx;
    ComposerHost host;
    QVERIFY(withSevenSkills(host));
    AgentComposer *c = host.composer;
    c->setTextAndFocus(QStringLiteral("/"));
    QVERIFY(c->menuShown());
    QTest::keyClick(c->field(), Qt::Key_Return);
    // With the menu open, Enter picks the first entry, so the bare "/" does not go out as a
    // message.
    QVERIFY(host.sent.isEmpty());
    QVERIFY(c->selectedSkill());
    QCOMPARE(c->selectedSkill()->id, QStringLiteral("s1"));
    QCOMPARE(c->field()->toPlainText(), QString());
    QVERIFY(!c->menuShown());
    // The placeholder names the chosen skill, and it can be read because the slash word was
    // removed from the field.
    QCOMPARE(c->field()->placeholderText(), QStringLiteral("按「周报」描述你的需求…"));
}

void ComposerTest::limitAndCounter()
{
    ComposerFixture fx;
    ComposerHost host;
    QVERIFY(host.show());
    AgentComposer *c = host.composer;
    const QString title = QStringLiteral("已达字数上限");

    // 2500 pasted: the first 2000 stay, one toast.
    c->field()->setFocus();
    // Text inserted straight into the field passes the same limit as typed text. The cut falls
    // between whole emoji: 2000 characters stay, which are 4000 UTF-16 units, with no half of a
    // pair at the end.
    c->field()->insertPlainText(graphemes(2500, QStringLiteral("😀")));
    QCOMPARE(c->characterCount(), 2000);
    QCOMPARE(c->field()->toPlainText(), graphemes(2000, QStringLiteral("😀")));
    // The message is read first, because takeBanners removes the banner on the next line.
    QCOMPARE(bannerMessage(title), QStringLiteral("消息最多 2000 字，超出部分未输入"));
    QCOMPARE(takeBanners(title), 1);
    // Typing on at the limit keeps the text and shows no second toast.
    QTest::keyClicks(c->field(), QStringLiteral("ab"));
    QCOMPARE(c->characterCount(), 2000);
    QCOMPARE(c->field()->toPlainText(), graphemes(2000, QStringLiteral("😀")));
    QCOMPARE(takeBanners(title), 0);
    // Below the limit once, then over it again: the toast again.
    QTest::keyClick(c->field(), Qt::Key_Backspace);
    QCOMPARE(c->characterCount(), 1999);
    // Each "e" with its combining accent is two code units but one character. At 1999 there is
    // room for one of the two, so the field ends at 2000 with the accent still on its letter.
    c->field()->insertPlainText(QStringLiteral("e\u0301e\u0301"));
    QCOMPARE(c->characterCount(), 2000);
    QVERIFY(c->field()->toPlainText().endsWith(QStringLiteral("e\u0301")));
    // Dropping below the limit armed the toast again; without that step the second overflow would
    // stay silent, as the typing did.
    QCOMPARE(takeBanners(title), 1);

    // The counter: none at 1799, muted at 1800, the warning colour at 2000.
    const AppPalette &palette = AppPalette::light();
    c->setText(graphemes(1799, QStringLiteral("字")));
    // 1799 and 1800 stand on either side of the border, so an off-by-one in the threshold fails
    // one of the checks.
    QVERIFY(!c->counter()->isVisible());
    c->setText(graphemes(1800, QStringLiteral("字")));
    QVERIFY(c->counter()->isVisible());
    QCOMPARE(c->counter()->text(), QStringLiteral("1800/2000"));
    QCOMPARE(c->counter()->palette().color(QPalette::WindowText), palette.textTertiary);
    QVERIFY(!showsColour(c->counter(), palette.warning));
    c->setText(graphemes(2000, QStringLiteral("字")));
    QCOMPARE(c->counter()->text(), QStringLiteral("2000/2000"));
    QCOMPARE(c->counter()->palette().color(QPalette::WindowText), palette.warning);
    // The palette check tells which colour was set, the pixel check that it is really painted.
    QVERIFY(showsColour(c->counter(), palette.warning));
}

void ComposerTest::slashMenu()
{
    ComposerFixture fx;
    ComposerHost host;
    QVERIFY(withSevenSkills(host));
    AgentComposer *c = host.composer;
    QCOMPARE(c->skills().size(), 7);

    c->setText(QStringLiteral("/"));
    // Seven skills match the bare slash, and the menu stops at five.
    QCOMPARE(c->menuEntries().size(), 5);
    QVERIFY(c->slashMenu()->isVisible());
    QCOMPARE(c->slashMenu()->rows().size(), 5);
    // By command prefix and by name, any case; spaces around the word are ignored.
    c->setText(QStringLiteral("  /REP "));
    // The upper-case word finds both: report begins with it as a command, REPlay as a name.
    QCOMPARE(c->menuEntries().size(), 2);
    QCOMPARE(c->menuEntries()[0].id, QStringLiteral("s1"));
    QCOMPARE(c->menuEntries()[1].id, QStringLiteral("s2"));
    c->setText(QStringLiteral("/rep x"));
    // Once text follows the command word, it is a message and no longer a search, so the menu
    // closes and its entries are emptied.
    QVERIFY(!c->menuShown());
    QVERIFY(c->menuEntries().isEmpty());
    QVERIFY(!c->slashMenu()->isVisible());

    // A tap on a row selects it and empties the bare slash word.
    c->setText(QStringLiteral("/pro"));
    // "/pro" begins the command profile and nothing else in the list, so the single row is s3.
    QCOMPARE(c->slashMenu()->rows().size(), 1);
    c->slashMenu()->rows()[0]->activate();
    QCOMPARE(c->selectedSkill()->id, QStringLiteral("s3"));
    QCOMPARE(c->field()->toPlainText(), QString());
    QVERIFY(c->skillChip()->isVisible());

    // From the picker, ordinary text stays.
    SkillStore::instance().saveLocalSkills({composerSkill(QStringLiteral("l1"), QStringLiteral("周报"), QStringLiteral("weekly"))});
    c->setText(QStringLiteral("帮我写"));
    // The task stays open for as long as the dialog does, so it is started here and finished with
    // runTask only after a choice was made.
    auto picking = c->openSkillPicker();
    SkillPickerDialog *picker = nullptr;
    QVERIFY(waitUntil([&] {
        // The dialog appears during event processing and then loads its list, so the wait goes on
        // until it both exists and has stopped loading.
        for (QWidget *top : QApplication::topLevelWidgets())
            if ((picker = top->findChild<SkillPickerDialog *>()) && !picker->isLoading())
                return true;
        return false;
    }));
    const QList<SkillPickerSection> sections = picker->visibleSections();
    QVERIFY(!sections.isEmpty());
    QCOMPARE(sections[0].rows.size(), 1);
    picker->choose(sections[0].rows[0].item);
    QVERIFY(runTask(std::move(picking)));
    QCOMPARE(c->selectedSkill()->id, QStringLiteral("l1"));
    // Choosing from the slash menu emptied the field because it held just the slash word. This
    // text was the user's own, so it stays.
    QCOMPARE(c->currentText(), QStringLiteral("帮我写"));
}

void ComposerTest::reloads()
{
    ComposerFixture fx;
    // The installed list: a skill disabled in the skill screens leaves the selection at the next reload.
    SkillStore::instance().saveLocalSkills({composerSkill(QStringLiteral("l1"), QStringLiteral("周报"), QStringLiteral("weekly")),
                                            composerSkill(QStringLiteral("l2"), QStringLiteral("日报"), QStringLiteral("daily"))});
    // The second item has no skill id, so two local skills and one cloud skill make the three that
    // are waited for below.
    SkillStore::instance().saveCloudSkillsCache({skill_routes::cloudSkillJson(QStringLiteral("c1"), QString(), true),
                                                 Json{{"id", "no_skill_id"}, {"name", "无 id"}}});
    {
        ComposerHost host;
        QVERIFY(host.show());
        AgentComposer *c = host.composer;
        // The list is loaded in the background after the composer is made, with no call from the
        // test. Local skills come before cloud ones, which the indices below rely on.
        QVERIFY(waitUntil([c] { return c->skills().size() == 3; }));
        // The cloud item: its name defaults to the id, the cloud icon; one without an id is left out.
        QCOMPARE(c->skills()[2].id, QStringLiteral("sk_c1"));
        QCOMPARE(c->skills()[2].name, QStringLiteral("sk_c1"));
        QCOMPARE(c->skills()[2].icon, QStringLiteral("☁️"));
        // Index 1 is l2, the skill that the next save switches off.
        c->selectSkill(c->skills()[1]);
        SkillStore::instance().saveLocalSkills(
            {composerSkill(QStringLiteral("l1"), QStringLiteral("周报"), QStringLiteral("weekly")),
             composerSkill(QStringLiteral("l2"), QStringLiteral("日报"), QStringLiteral("daily"), false)});
        // Saving to the store is enough to trigger the reload. The selection is checked against
        // the new list, and l2 is no longer in it.
        QVERIFY(waitUntil([c] { return !c->selectedSkill(); }));
        QCOMPARE(c->skills().size(), 2);
    }

    // Two reloads, the first finishing last: its list and its selection check are dropped.
    ComposerHost host;
    QVERIFY(host.show());
    AgentComposer *c = host.composer;
    QList<std::shared_ptr<QPromise<QList<SlashCommandEntry>>>> pending;
    // Each load gets a promise that the test keeps, so the test decides which of the two finishes
    // first.
    c->setSlashLoader([&pending]() {
        auto promise = std::make_shared<QPromise<QList<SlashCommandEntry>>>();
        promise->start();
        pending.append(promise);
        return awaitSlashFuture(promise->future());
    });
    const SlashCommandEntry kept = slashEntry(QStringLiteral("k"), QStringLiteral("保留"), QStringLiteral("keep"));
    c->selectSkill(kept);
    auto first = c->reloadSlashCommands();
    auto second = c->reloadSlashCommands();
    // Both reloads have already asked their loader and are now waiting, which is the overlap this
    // part is about.
    QCOMPARE(pending.size(), 2);
    // The newer reload ends first, with a list that holds the selected skill.
    pending[1]->addResult(QList<SlashCommandEntry>{kept});
    pending[1]->finish();
    QVERIFY(runTask(std::move(second)));
    // The older one ends last, and its list lacks the selected skill. If it were applied, the list
    // would show x and the selection would be dropped.
    pending[0]->addResult(QList<SlashCommandEntry>{slashEntry(QStringLiteral("x"), QStringLiteral("旧"), QStringLiteral("old"))});
    pending[0]->finish();
    QVERIFY(runTask(std::move(first)));
    QCOMPARE(c->skills().size(), 1);
    QCOMPARE(c->skills()[0].id, QStringLiteral("k"));
    // Shows that the late reload skipped its selection check too, not just its list.
    QVERIFY(c->selectedSkill());
}

void ComposerTest::cloudCacheRefresh()
{
    const QString path = QStringLiteral("/api/v1/agent/skills");
    {
        // Signed out: never.
        ComposerFixture fx;
        ComposerHost host;
        QVERIFY(!runTaskValue(host.composer->refreshCloudSkills()));
        // The refusal comes before any request goes out, not from an answer of the backend.
        QVERIFY(fx.backend.requestsTo(path).isEmpty());
    }
    // The signed-out fixture ended with its block. Its destructor resets the same process-wide
    // services, so the two must not overlap.
    ComposerFixture fx(true);
    // One of the space's skills is switched off on the backend: never a slash command.
    skill_routes::routeCloudSkills(fx.backend, Json::array({skill_routes::cloudSkillJson(QStringLiteral("c1"), QStringLiteral("云端"), true),
                                                            skill_routes::cloudSkillJson(QStringLiteral("c2"), QStringLiteral("报价检查"), false)}));
    ComposerHost host;
    QVERIFY(host.show());
    AgentComposer *c = host.composer;
    // A team space without the on-device agent: no refresh.
    UserTierState::set(UserTier::team);
    QVERIFY(!runTaskValue(c->refreshCloudSkills()));
    // Turning on the on-device agent and leaving the team tier opens the way for a refresh.
    FeatureFlags::setLocalAgent(true);
    UserTierState::set(UserTier::free);
    const DateTime start = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
    // The clock is held still before the first refresh, so the waiting time below counts from a
    // known instant.
    ClockAt clock(start);
    QVERIFY(runTaskValue(c->refreshCloudSkills()));
    // The backend lists two skills and one is cached: the one switched off is left out when
    // saving.
    QCOMPARE(SkillStore::instance().loadCloudSkills().size(), 1);
    // The saved cache reloads the slash list.
    QVERIFY(waitUntil([c] { return c->skills().size() == 1; }));
    QCOMPARE(c->skills()[0].name, QStringLiteral("云端"));
    // The pause between refreshes is 300 seconds: at 299 the call is refused, at 300 it goes
    // through.
    ClockAt::set(start.addSeconds(299));
    QVERIFY(!runTaskValue(c->refreshCloudSkills()));
    ClockAt::set(start.addSeconds(300));
    // A send starts it, without waiting.
    c->setText(QStringLiteral("你好"));
    c->send();
    // Two requests in total, one from the first refresh and one started by the send; the refused
    // calls reached no backend.
    QVERIFY(waitUntil([&] { return fx.backend.requestsTo(path).size() == 2; }));
}

void ComposerTest::drafts()
{
    ComposerFixture fx;
    ComposerHost host;
    host.onDevice();
    QVERIFY(host.show());
    AgentComposer *c = host.composer;

    c->field()->insertPlainText(QStringLiteral("你好"));
    pickInto(fx, c, {fx.file(QStringLiteral("a.md"), "a")});
    c->selectSkill(slashEntry(QStringLiteral("s1"), QStringLiteral("周报"), QStringLiteral("report")));
    c->setPlanMode(true);
    // Changing the partner puts the whole input into A's draft and shows B with an empty composer,
    // as B has no draft yet.
    host.switchTo(QStringLiteral("B"));
    QCOMPARE(c->field()->toPlainText(), QString());
    QVERIFY(c->attachments().isEmpty());
    QVERIFY(!c->selectedSkill());
    QVERIFY(!c->planMode());
    QVERIFY(!c->planBanner()->isVisible());
    host.switchTo(QStringLiteral("A"));
    QCOMPARE(c->field()->toPlainText(), QStringLiteral("你好"));
    // A restored text leaves the cursor at its end with nothing selected, so typing on does not
    // overwrite it.
    QVERIFY(c->field()->textCursor().atEnd());
    QVERIFY(!c->field()->textCursor().hasSelection());
    QCOMPARE(c->attachments().size(), 1);
    QCOMPARE(c->attachmentChips().size(), 1);
    QCOMPARE(c->selectedSkill()->id, QStringLiteral("s1"));
    QVERIFY(c->planMode());
    // A draft is restored once.
    QVERIFY(!c->draftOf(QStringLiteral("A")));

    // The same id again changes nothing.
    host.feed();
    // Feeding the same partner again must not count as a switch, or each refresh of the inputs
    // would store and reload the draft.
    QCOMPARE(c->field()->toPlainText(), QStringLiteral("你好"));
    QVERIFY(!c->draftOf(QStringLiteral("A")));

    // Right after a send the sent text is not kept; the rest is.
    c->clearSkill();
    c->send();
    QCOMPARE(host.sent.last().first, QStringLiteral("你好"));
    // The send took the earlier attachment and switched plan mode off, so both are set anew to
    // show that they still go into the draft.
    pickInto(fx, c, {fx.file(QStringLiteral("later.txt"), "b")});
    c->setPlanMode(true);
    host.switchTo(QStringLiteral("B"));
    const std::optional<ComposerDraft> left = c->draftOf(QStringLiteral("A"));
    QVERIFY(left);
    // The sent text is still in the field at the switch, as this host does not clear it, yet the
    // draft leaves it out. Coming back to A would otherwise offer a message that has already gone.
    QCOMPARE(left->text, QString());
    QCOMPARE(left->attachments.size(), 1);
    QVERIFY(left->planMode);
}

void ComposerTest::pickFlow()
{
    ComposerFixture fx;
    ComposerHost host;
    QVERIFY(host.show());
    AgentComposer *c = host.composer;
    const QString title = QStringLiteral("部分附件未添加");

    // Refusals in one toast; the good file becomes a chip that its close icon removes.
    const QString longName = QString(25, QLatin1Char('n')) + QStringLiteral(".txt"); // 29 characters
    // One pick mixes a good file with a refused one, so a refusal must not stop the others from
    // being added.
    pickInto(fx, c, {fx.file(longName, "x"), fx.file(QStringLiteral("bad.gif"), "GIF89a")});
    QCOMPARE(bannerMessage(title), QStringLiteral("已跳过：bad.gif 暂不支持 GIF，请转存为 PNG/JPG 后重试"));
    QCOMPARE(takeBanners(title), 1);
    QCOMPARE(c->attachments().size(), 1);
    const QList<ComposerAttachmentChip *> chips = c->attachmentChips();
    QCOMPARE(chips.size(), 1);
    // The name has 29 characters. The chip keeps the first 27, which are 25 n's and ".t", and adds
    // the ellipsis, which makes 28.
    QCOMPARE(chips[0]->nameText(), QString(25, QLatin1Char('n')) + QStringLiteral(".t…"));
    chips[0]->closeButton()->activate();
    QVERIFY(c->attachments().isEmpty());
    // An image chip: its thumbnail arrives from the worker.
    pickInto(fx, c, {fx.image(QStringLiteral("photo.jpg"), QSize(4032, 3024), "JPEG")});
    QVERIFY(waitUntil([c] { return c->attachmentChips().size() == 1 && c->attachmentChips()[0]->hasThumbnail(); }));

    // The partner changed while the chooser was open: the files wait in the first partner's draft.
    fx.duringPick = [&host] { host.switchTo(QStringLiteral("B")); };
    pickInto(fx, c, {fx.file(QStringLiteral("for_a.csv"), "a,b"), fx.file(QStringLiteral("x.pdf"), "%PDF")});
    // B must not receive files that were picked for A.
    QVERIFY(c->attachments().isEmpty());
    QCOMPARE(takeBanners(title), 0);
    host.switchTo(QStringLiteral("A"));
    // A already held the photo, so two means that one file was added. That is for_a.csv; x.pdf was
    // left out, and with B on screen no toast appeared.
    QCOMPARE(c->attachments().size(), 2);
    QCOMPARE(c->attachments()[1].name, QStringLiteral("for_a.csv"));

    // The composer closed while the chooser was open: nothing more happens.
    fx.duringPick = [&host] { delete host.composer; };
    fx.nextPick = {fx.file(QStringLiteral("late.txt"), "x")};
    // A QPointer turns null when its object is destroyed, so it can be tested after the composer
    // is gone, which the plain pointer c cannot.
    QPointer<AgentComposer> gone(c);
    // The composer is deleted while this call is still running, so the code after the chooser must
    // not touch its members.
    c->pickAttachments();
    QVERIFY(!gone);
    QCOMPARE(takeBanners(title), 0);
}

void ComposerTest::states()
{
    ComposerFixture fx;
    ComposerHost host;
    host.onDevice();
    QVERIFY(host.show());
    AgentComposer *c = host.composer;
    ComposerSendButton *send = c->sendButton();
    const AppPalette &palette = AppPalette::light();

    // Idle: the send tooltip; the accent fill once there is something to send.
    QCOMPARE(send->objectName(), QStringLiteral("agent_chat_send"));
    QCOMPARE(send->accessibleName(), QStringLiteral("agent_chat_send"));
    QCOMPARE(send->toolTip(), QStringLiteral("发送（Enter）"));
    // With an empty field the button is inert; the text set below makes it active.
    QVERIFY(!send->isActive());
    QCOMPARE(c->field()->placeholderText(), QStringLiteral("输入消息…"));
    c->setText(QStringLiteral("你好"));
    QVERIFY(send->isActive());
    // The fill is awaited rather than compared at once, as it need not have its final colour right
    // after the text changes.
    QVERIFY(waitUntil([&] { return send->fillColor() == palette.accent; }));
    QVERIFY(c->planButton()->isVisible());
    QCOMPARE(c->planButton()->toolTip(), QStringLiteral("计划模式（先制定计划再执行）"));
    c->planButton()->activate();
    QVERIFY(c->planMode());
    QVERIFY(c->planBanner()->isVisible());
    QCOMPARE(c->planButton()->toolTip(), QStringLiteral("退出计划模式"));

    // Busy: a spinner without a stop, the stop with one.
    host.inputs.busy = true;
    host.feed();
    // Busy without an onStop action there is nothing to press, so the button shows progress and
    // stays inactive.
    QCOMPARE(send->look(), ComposerSendButton::Look::sending);
    QCOMPARE(send->toolTip(), QStringLiteral("发送中…"));
    QVERIFY(!send->isActive());
    int stops = 0;
    host.inputs.onStop = [&stops] { ++stops; };
    host.feed();
    // The same button takes the stop role as soon as an action is supplied, and its object name
    // changes with it. Anything that finds the button by name has to know both.
    QCOMPARE(send->objectName(), QStringLiteral("agent_chat_stop"));
    QCOMPARE(send->toolTip(), QStringLiteral("停止生成"));
    send->activate();
    QCOMPARE(stops, 1);
    // Quick prompts would start another turn, so they are off for as long as one is running.
    QVERIFY(!c->quickPromptChips()[0]->isActive());
    host.inputs.busy = false;
    host.inputs.onStop = {};

    // Blocked by another partner's turn.
    host.inputs.blockedText = QStringLiteral("另一个搭档正在处理，停止或稍后再发送");
    host.feed();
    QVERIFY(c->blockedNotice()->isVisible());
    QCOMPARE(send->look(), ComposerSendButton::Look::blocked);
    // The tooltip repeats the text fed in, so the reason on the button and in the notice cannot
    // drift apart.
    QCOMPARE(send->toolTip(), *host.inputs.blockedText);
    QVERIFY(!send->isActive());
    host.inputs.blockedText.reset();

    // Locked: controls off, the plan switch hidden, 60 %, the notice only with input.
    host.inputs.locked = true;
    host.feed();
    QVERIFY(!c->field()->isEnabled());
    QCOMPARE(c->field()->placeholderText(), QStringLiteral("请先处理上方的确认请求"));
    QVERIFY(!c->attachButton()->isActive());
    QVERIFY(!c->skillButton()->isActive());
    QVERIFY(!c->planButton()->isVisible());
    QVERIFY(!c->permissionSelector()->isActive());
    QVERIFY(!c->quickPromptChips()[0]->isActive());
    QVERIFY(!send->isActive());
    // The opacity reaches its value over time and is a floating-point number, hence the wait and
    // the small margin around 0.6.
    QVERIFY(waitUntil([c] { return qAbs(c->lockedOpacity() - 0.6) < 0.01; }));
    // The field still holds 你好 from the start of the test, and that is why the notice shows. Two
    // blanks count as no input and hide it again.
    QVERIFY(c->lockedNotice()->isVisible());
    c->setText(QStringLiteral("  "));
    QVERIFY(!c->lockedNotice()->isVisible());

    // Quick prompts go out as they are, leaving the input alone.
    host.inputs.locked = false;
    host.feed();
    // Waits until the composer is fully back, so the quick prompts are tried in the normal state.
    QVERIFY(waitUntil([c] { return c->lockedOpacity() > 0.99; }));
    c->setText(QStringLiteral("草稿"));
    c->quickPromptChips()[2]->activate();
    QCOMPARE(host.quick, QStringList{QStringLiteral("查待跟进")});
    QCOMPARE(c->currentText(), QStringLiteral("草稿"));
    // The prompt went through its own action; the ordinary send was not used and the draft text is
    // untouched.
    QVERIFY(host.sent.isEmpty());
}

// Follows one message the whole way: the file is picked in the real page, its content travels in
// the request, and the scripted answer appears in the conversation.
void ComposerTest::throughThePage()
{
    PartnersModelsFixture fx;
    FeatureFlags::setLocalAgent(false);
    agent_config_routes::routePartners(fx.backend, Json::array({agent_config_routes::partnerJson(QStringLiteral("p1"), QStringLiteral("小序"))}));
    FakeAgentWorkspaceRoutes workspace(fx.backend);
    AgentStreamScript script;
    // The stream carries one answer and then "done", the event that ends the turn; the wait for
    // running() below depends on it.
    script.events = {{QStringLiteral("assistant_message"), Json{{"id", "srv_a1"}, {"content", "表里有两行。"}}},
                     {QStringLiteral("done"), Json::object()}};
    workspace.routeStream(QStringLiteral("p1"), script);
    const QString csv = fx.env.path(QStringLiteral("rows.csv"));
    {
        // The block closes the file, so the rows are written out before the composer reads them.
        QFile out(csv);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("客户,金额\n甲,100\n");
    }
    // This test does not use ComposerFixture, so it installs a chooser itself and takes it down
    // after the one pick.
    setOpenFileChooser([csv](QWidget *, const FilePickerRequest &) { return QStringList{csv}; });
    QWidget root;
    auto *layout = new QVBoxLayout(&root);
    auto *page = new AgentWorkspacePage(nullptr, &root);
    layout->addWidget(page);
    root.resize(1200, 720);
    root.show();
    // The partners are loaded after the page shows, and without a selected partner there is nobody
    // to send to.
    QVERIFY(waitUntil([&] { return page->session()->model()->selectedPartnerId().has_value(); }));
    AgentComposer *c = page->view()->conversation()->composer();
    // The session reaches the composer through the ComposerHandle interface. This proves that it
    // is the composer on screen, so clearing after a send acts on the right field.
    QCOMPARE(page->session()->composer(), static_cast<ComposerHandle *>(c));
    c->attachButton()->activate();
    setOpenFileChooser({});
    QCOMPARE(c->attachments().size(), 1);
    c->setTextAndFocus(QStringLiteral("看看这个表"));
    QTest::keyClick(c->field(), Qt::Key_Return);
    QVERIFY(waitUntil([&] { return workspace.streamRequests(QStringLiteral("p1")).size() == 1; }));
    QVERIFY(waitUntil([&] { return !page->session()->model()->running(); }));
    // The request body is turned back into text, so the checks do not depend on which field
    // carries the attachment.
    const QString body = QString::fromStdString(
        FakeAgentWorkspaceRoutes::bodyOf(workspace.streamRequests(QStringLiteral("p1"))[0]).dump());
    QVERIFY2(body.contains(QStringLiteral("[用户附件内容]")), qPrintable(body));
    // The table's first line is in the body, so the file's content was sent and not just its name.
    QVERIFY(body.contains(QStringLiteral("客户,金额")));
    QVERIFY(body.contains(QStringLiteral("看看这个表")));
    // Here the session clears the field after the send, a step the recording host of the other
    // tests leaves out.
    QCOMPARE(c->currentText(), QString());
    QVERIFY(c->attachments().isEmpty());
    QVERIFY(page->view()->conversation()->rowTexts().contains(QStringLiteral("表里有两行。")));
}

void ComposerTest::pictures()
{
    // Each theme gets its own fixture and window, so no state of the first round carries over into
    // the second.
    for (const bool dark : {true, false}) {
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();
        ComposerFixture fx;
        ComposerHost host(dark, QSize(900, 520));
        host.onDevice();
        QVERIFY(withSevenSkills(host));
        AgentComposer *c = host.composer;
        auto save = [&](const QString &name) {
            // Pending layout and paint events are handled first, or the picture could show the
            // state before the last change. The result of save() is returned so that a picture
            // that cannot be written fails the test.
            QCoreApplication::processEvents();
            return host.root.grab().save(artifactPath(QStringLiteral("agent-composer-") + name + suffix));
        };

        QVERIFY(c->field()->isVisible());
        QVERIFY(!c->counter()->isVisible());
        QCOMPARE(c->field()->palette().color(QPalette::Text), palette.textPrimary);
        QVERIFY(save(QStringLiteral("empty")));

        c->setText(graphemes(2000, QStringLiteral("字")));
        QVERIFY(c->counter()->isVisible());
        QVERIFY(showsColour(c->counter(), palette.warning));
        QVERIFY(save(QStringLiteral("counter")));
        // The long text is removed again, so the next picture shows the chips without the counter.
        c->setText(QString());

        pickInto(fx, c, {fx.image(QStringLiteral("photo.png"), QSize(300, 200)), fx.file(QStringLiteral("报表.csv"), "a,b"),
                         fx.file(QStringLiteral("纪要.md"), "# 纪要")});
        c->selectSkill(c->skills()[0]);
        // The thumbnail arrives later than its chip. Waiting for it keeps a half-loaded chip out
        // of the picture.
        QVERIFY(waitUntil([c] { return c->attachmentChips().size() == 3 && c->attachmentChips()[0]->hasThumbnail(); }));
        QVERIFY(c->skillChip()->isVisible());
        QVERIFY(showsColour(c->skillChip(), palette.accent, 20));
        // Stays null when no label has the expected text, so the check after the loop covers both
        // existence and visibility.
        const QLabel *hint = nullptr;
        for (const QLabel *label : c->skillChip()->findChildren<QLabel *>())
            if (label->text() == u"本轮对话按「周报」执行")
                hint = label;
        QVERIFY(hint && hint->isVisible());
        QVERIFY(save(QStringLiteral("chips")));

        c->setText(QStringLiteral("/"));
        QVERIFY(c->slashMenu()->isVisible());
        QCOMPARE(c->slashMenu()->rows().size(), 5);
        QVERIFY(save(QStringLiteral("slash-menu")));
        // Emptying the field closes the slash menu, which would otherwise be in the plan picture
        // as well.
        c->setText(QString());

        c->setPlanMode(true);
        QVERIFY(c->planBanner()->isVisible());
        QVERIFY(save(QStringLiteral("plan")));

        host.inputs.blockedText = QStringLiteral("另一个搭档正在处理，停止或稍后再发送");
        host.feed();
        QVERIFY(c->blockedNotice()->isVisible());
        QVERIFY(showsColour(c->blockedNotice(), palette.warning, 20));
        // Waits for the blocked fill, so the picture does not catch the button between two
        // colours.
        QVERIFY(waitUntil([&] { return c->sendButton()->fillColor() == palette.border; }));
        QVERIFY(save(QStringLiteral("blocked")));
        // The block is lifted before locking; the feed below passes on both changes at once, and
        // the last picture shows the lock alone.
        host.inputs.blockedText.reset();

        host.inputs.locked = true;
        host.feed();
        QVERIFY(waitUntil([c] { return qAbs(c->lockedOpacity() - 0.6) < 0.01; }));
        // The field is empty by now, so it is the attachments and the skill chosen earlier that
        // count as input and bring up the notice.
        QVERIFY(c->lockedNotice()->isVisible());
        QVERIFY(save(QStringLiteral("locked")));
    }
}

} // namespace corvana::test
