/*
 * Tests the follow-up editor dialog: when saving is allowed, the stage choice and its hint, the
 * attachment limit, saving, closing, and the look in both themes. Many cases build an EditorHost
 * from add or edit inputs, drive the dialog through its methods and read its state back, with
 * callbacks in the inputs playing the file picker and the save. The Escape and picture cases use
 * FollowupEditorDialog::open instead, because they need the DialogRoute around the editor.
 * DialogRoute::topmost is shared by all cases, so a route that a case opens has to be finished
 * before the next one starts.
 */
#include "followup_ui_test.h"

#include "app/crm/contacts/followups/ui/followup_editor_dialog.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/notice_banner.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/crm/deals/stage_label_rows.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace corvana::test {

namespace {

const QString limitToast = QStringLiteral("请注意|附件最多 5 个，超出部分未添加");

// Takes down the banners raised so far, so that a later check answers for the next step alone.
void dropBanners(QWidget *window)
{
    for (auto *b : window->findChildren<NoticeBanner *>())
        b->remove();
}

// The names depend on the index and the extension alone. Two calls on one folder therefore return
// the same paths unless their extensions differ.
QStringList makeFiles(const QTemporaryDir &dir, int count, const QString &ext = QStringLiteral("pdf"))
{
    QStringList out;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("file%1.%2").arg(i).arg(ext));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("x");
        out.append(path);
    }
    return out;
}

// The number in the id matches the one in the name, so taking a1 out of two leaves 旧附件0.pdf.
std::vector<AttachmentRef> refs(int count)
{
    std::vector<AttachmentRef> out;
    for (int i = 0; i < count; ++i)
        out.push_back({QStringLiteral("a%1").arg(i), QStringLiteral("旧附件%1.pdf").arg(i), FollowupAttachmentKind::document});
    return out;
}

// The dialog inside a themed window, closing through a counter.
struct EditorHost
{
    // The dialog becomes a child of the window, which deletes it. The close callback just counts,
    // so the dialog lives on after closing and a test can still read it. The callback holds this,
    // so a host has to stay where it was built.
    explicit EditorHost(FollowupEditorInputs inputs, AppThemeMode mode = AppThemeMode::light)
        : host(mode, QSize(720, 800))
    {
        (void)host.show();
        dialog = new FollowupEditorDialog(std::move(inputs), [this] { ++closes; }, &host.window);
        host.column->addWidget(dialog);
    }
    ThemedWindow host;
    FollowupEditorDialog *dialog = nullptr;
    int closes = 0;
};

// Leaves everything but the deal's stage at its default, without a picker or a save callback;
// tests that need one set it themselves.
FollowupEditorInputs addInputs(const QString &dealStage = QStringLiteral("negotiating"))
{
    FollowupEditorInputs in;
    in.currentDealStage = dealStage;
    return in;
}

// The stage kept with the note, proposing, differs from the deal's stage now, negotiating, so a
// test can tell which of the two the editor shows.
FollowupEditorInputs editInputs(int attachments = 1)
{
    FollowupEditorInputs in;
    in.isEdit = true;
    in.initialText = QStringLiteral("上次的沟通内容");
    in.stageSnapshot = QStringLiteral("proposing");
    in.currentDealStage = QStringLiteral("negotiating");
    in.existingAttachments = refs(attachments);
    return in;
}

} // namespace

// Qt Test calls this before each test function and each data row. With animations off, sizes and
// visibility can be checked without waiting for a transition to end.
void FollowupEditorTest::init()
{
    motion::setAnimationsEnabled(false);
}

// Adding needs at least 10 characters and editing at least 1. Blanks are counted as typed, not
// trimmed, so ten spaces are enough to save.
void FollowupEditorTest::countGatesSave_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("count");
    QTest::newRow("add, 9") << false << "一二三四五六七八九" << false << "9 字（至少10字）";
    QTest::newRow("add, 10") << false << "一二三四五六七八九十" << true << "10 字";
    QTest::newRow("add, blanks count") << false << "          " << true << "10 字";
    // Five emoji are ten UTF-16 code units.
    QTest::newRow("add, surrogate pairs") << false << "😀😀😀😀😀" << true << "10 字";
    QTest::newRow("edit, 1") << true << "好" << true << "1 字";
    QTest::newRow("edit, empty") << true << "" << false << "0 字";
}

void FollowupEditorTest::countGatesSave()
{
    QFETCH(bool, edit);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(QString, count);
    EditorHost h(edit ? editInputs() : addInputs());
    h.dialog->setText(text);
    QCOMPARE(h.dialog->saveButton()->isActive(), enabled);
    QCOMPARE(h.dialog->countText(), count);
    // The warning belongs to adding alone: an empty edit blocks saving without a warning.
    // text.size() counts UTF-16 units, the measure the dialog is held to as well.
    QCOMPARE(h.dialog->countWarns(), !edit && text.size() < 10);
}

// An empty hint means that the stage would not change. From won, going to negotiating reads as a
// step back, while going to lost reads as entering a stage and counts as forward.
void FollowupEditorTest::stageHint_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("forward");
    QTest::newRow("same") << "negotiating" << "negotiating" << "" << true;
    QTest::newRow("negotiating to won") << "negotiating" << "won" << "保存后商机将进入：已成交" << true;
    QTest::newRow("won to negotiating") << "won" << "negotiating" << "保存后商机将回退至：谈判中" << false;
    QTest::newRow("won to lost") << "won" << "lost" << "保存后商机将进入：已流失" << true;
    // A deal without a stage is treated as standing at initial, so picking initial announces
    // nothing.
    QTest::newRow("missing is initial") << QString() << "initial" << "" << true;
}

void FollowupEditorTest::stageHint()
{
    QFETCH(QString, current);
    QFETCH(QString, selected);
    QFETCH(QString, hint);
    QFETCH(bool, forward);
    // Null, not empty, marks a missing stage; the last row's QString() is the one that becomes
    // nullopt here.
    const std::optional<QString> from = current.isNull() ? std::nullopt : std::optional<QString>(current);
    const auto computed = FollowupEditorDialog::stageChangeHint(from, selected);
    QCOMPARE(computed ? computed->text : QString(), hint);
    // Without a hint there is no direction to compare, so the forward value of the rows with an
    // empty hint is not used.
    if (computed)
        QCOMPARE(computed->forward, forward);
    // The add editor shows the same hint under its drop-down.
    FollowupEditorInputs in;
    in.currentDealStage = from;
    EditorHost h(in);
    QVERIFY(h.dialog->stageDropdown());
    h.dialog->stageDropdown()->pick(selected);
    QCOMPARE(h.dialog->selectedStage(), selected);
    QCOMPARE(h.dialog->hintText(), hint);
}

void FollowupEditorTest::stageLabels_data()
{
    // The rows come from the deal tests' table, which holds the editor to the same stage names as
    // the deal screens.
    addStageLabelRows();
}

// The editor said 初步接触 and 商务谈判 where the deal form, card and list said 初接触 and 谈判中.
void FollowupEditorTest::stageLabels()
{
    QFETCH(QString, key);
    QFETCH(QString, label);
    // The deal has to start at a stage other than the one picked. Picking the current stage gives
    // no hint, and the check on the hint's ending would fail.
    const QString other = key == u"qualifying" ? QStringLiteral("proposing") : QStringLiteral("qualifying");
    EditorHost add(addInputs(other));
    FormDropdown *dropdown = add.dialog->stageDropdown();
    QVERIFY(dropdown);
    QCOMPARE(dropdown->labelFor(key), label);
    dropdown->pick(key);
    QCOMPARE(dropdown->shownText(), label);
    QVERIFY2(add.dialog->hintText().endsWith(QStringLiteral("：") + label), qPrintable(add.dialog->hintText()));
    // An edit shows its stage as fixed text, a second way from key to label that has to agree with
    // the drop-down.
    FollowupEditorInputs in = editInputs(0);
    in.stageSnapshot = key;
    EditorHost edit(in);
    QCOMPARE(edit.dialog->snapshotText(), label);
}

// The field once showed about three lines and cut its own four-line hint.
void FollowupEditorTest::contentShowsFourToSixLines()
{
    EditorHost h(addInputs());
    auto *field = h.dialog->findChild<FormTextField *>(QStringLiteral("followupContent"));
    QVERIFY(field && field->plainTextEdit());
    QPlainTextEdit *edit = field->plainTextEdit();
    // Layout changes travel as posted events. Sending them and then running the event loop lets
    // the heights read afterwards reflect the new text.
    const auto settle = [] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    settle();
    QVERIFY(edit->isVisible());
    // The hint, wrapped at the editor's width, is shown whole.
    const QRect viewport = edit->viewport()->rect();
    // The height of 10000 is just room to grow: boundingRect wraps the hint at the viewport's
    // width and returns the height that the wrapped text takes up.
    const QRect hint = QFontMetrics(edit->font()).boundingRect(QRect(0, 0, viewport.width(), 10000),
                                                               Qt::AlignTop | Qt::TextWordWrap, edit->placeholderText());
    QVERIFY2(hint.height() <= viewport.height(), qPrintable(QStringLiteral("hint %1, shown %2").arg(hint.height()).arg(viewport.height())));
    const int empty = edit->height();
    const auto type = [&](int lines) {
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text.append(QStringLiteral("第%1行：客户要求下周提供报价").arg(i + 1));
        edit->setPlainText(text.join(QLatin1Char('\n')));
        settle();
    };
    // A scroll range above zero means that part of the text lies outside the view.
    const auto scrolls = [&] { return edit->verticalScrollBar()->maximum() > 0; };
    // Four lines fit the resting height, six make the field grow without scrolling, and eight keep
    // the six-line height and scroll instead.
    type(4);
    QCOMPARE(edit->height(), empty);
    QVERIFY(!scrolls());
    type(6);
    QVERIFY(edit->height() > empty);
    QVERIFY(!scrolls());
    const int six = edit->height();
    type(8);
    QCOMPARE(edit->height(), six);
    QVERIFY(scrolls());
}

// Upper-case extensions count like lower-case ones. Whatever matches neither image nor audio falls
// back to document, a path without an extension included.
void FollowupEditorTest::kindOfPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::newRow("upper-case PDF") << "/tmp/报价.PDF" << int(FollowupAttachmentKind::document);
    QTest::newRow("amr matches none") << "/tmp/rec.amr" << int(FollowupAttachmentKind::document);
    QTest::newRow("jpeg") << "/tmp/a.jpeg" << int(FollowupAttachmentKind::image);
    QTest::newRow("m4a") << "/tmp/a.M4A" << int(FollowupAttachmentKind::audio);
    QTest::newRow("no extension") << "/tmp/notes" << int(FollowupAttachmentKind::document);
}

void FollowupEditorTest::kindOfPath()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    QCOMPARE(int(FollowupEditorDialog::kindOfPath(path)), kind);
}

// Seven picks from 0 keep five and raise the message, while three picks from 2 fill the limit
// exactly and stay silent. A path given twice counts once, so it takes no second slot.
void FollowupEditorTest::pickKeepsTheLimit_data()
{
    QTest::addColumn<int>("already");
    QTest::addColumn<int>("picked");
    QTest::addColumn<bool>("sameTwice");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("toast");
    QTest::newRow("7 at 0/5") << 0 << 7 << false << 5 << true;
    QTest::newRow("1 at 5/5") << 5 << 1 << false << 5 << true;
    QTest::newRow("same path twice") << 0 << 1 << true << 1 << false;
    QTest::newRow("3 at 2/5") << 2 << 3 << false << 5 << false;
}

void FollowupEditorTest::pickKeepsTheLimit()
{
    QFETCH(int, already);
    QFETCH(int, picked);
    QFETCH(bool, sameTwice);
    QFETCH(int, after);
    QFETCH(bool, toast);
    QTemporaryDir dir;
    const QStringList first = makeFiles(dir, already, QStringLiteral("png"));
    // The second batch has another extension so that its paths differ from the first. With the
    // same one, the row that starts with 2 would pick two files already in the list.
    QStringList next = makeFiles(dir, picked, QStringLiteral("m4a"));
    if (sameTwice)
        next.append(next.first());
    // This path is never created. It must neither take a slot nor count as surplus: in the row
    // that goes from 2 to 5 it is a fourth path beyond the three that fit, and still no message is
    // expected.
    next.append(dir.filePath(QStringLiteral("missing.pdf")));
    QStringList answer = first;
    FollowupEditorInputs in = addInputs();
    // The picker refers to answer, so assigning a new list below changes what the next pick
    // returns.
    in.picker = [&answer](QWidget *, FollowupAttachmentKind, const QStringList &) { return answer; };
    EditorHost h(in);
    if (already > 0)
        h.dialog->pickAttachments(FollowupAttachmentKind::image);
    dropBanners(&h.host.window);
    answer = next;
    h.dialog->pickAttachments(FollowupAttachmentKind::audio);
    QCOMPARE(h.dialog->newFiles().size(), after);
    QCOMPARE(h.dialog->attachmentCountText(), QStringLiteral("%1/5").arg(after));
    QCOMPARE(h.dialog->chipNames().size(), after);
    QCOMPARE(shownBanners(&h.host.window).contains(limitToast), toast);
    QVERIFY(!h.dialog->newFiles().contains(dir.filePath(QStringLiteral("missing.pdf"))));
}

// A record can come with more attachments than the limit. The count then reads 7/5 instead of
// being cut to 5, while one further pick adds nothing and raises the limit message.
void FollowupEditorTest::editShowsOverLimitAndPicksNothing()
{
    QTemporaryDir dir;
    const QStringList files = makeFiles(dir, 1);
    FollowupEditorInputs in = editInputs(7);
    in.picker = [files](QWidget *, FollowupAttachmentKind, const QStringList &) { return files; };
    EditorHost h(in);
    QCOMPARE(h.dialog->attachmentCountText(), QStringLiteral("7/5"));
    QCOMPARE(h.dialog->chipNames().first(), QStringLiteral("旧附件0.pdf"));
    h.dialog->pickAttachments(FollowupAttachmentKind::document);
    QVERIFY(h.dialog->newFiles().isEmpty());
    QVERIFY(shownBanners(&h.host.window).contains(limitToast));
    // The edit shows the locked snapshot and the deal's stage now.
    QVERIFY(!h.dialog->stageDropdown());
    QCOMPARE(h.dialog->snapshotText(), QStringLiteral("方案报价"));
    QCOMPARE(h.dialog->titleText(), QStringLiteral("编辑跟进记录"));
}

// Runs three saves through one callback: an add with a stage and a file, an edit with an
// attachment removed, and an add whose write is refused. saved is emptied between them, so a value
// in it proves that the callback ran for that editor.
void FollowupEditorTest::saveHandsOnAndCloses()
{
    QTemporaryDir dir;
    const QStringList files = makeFiles(dir, 2);
    struct Saved
    {
        QString text;
        std::optional<QString> stage;
        QStringList files;
        QStringList removed;
    };
    std::optional<Saved> saved;
    bool writes = true;
    // This coroutine never suspends, so it is finished before activate returns and the results can
    // be checked without running the event loop. It refers to writes, which lets the last part
    // turn the answer to false.
    auto onSave = [&saved, &writes](QString text, std::optional<QString> stage, QStringList f,
                                    QStringList r) -> QCoro::Task<bool> {
        saved = Saved{std::move(text), std::move(stage), std::move(f), std::move(r)};
        co_return writes;
    };
    {
        FollowupEditorInputs in = addInputs();
        in.onSave = onSave;
        in.picker = [files](QWidget *, FollowupAttachmentKind, const QStringList &) { return files; };
        EditorHost h(in);
        QCOMPARE(h.dialog->selectedStage(), QStringLiteral("negotiating"));
        // The stage chosen has to differ from the deal's own, or the check on the saved stage
        // could not tell a choice from the preset.
        h.dialog->selectStage(QStringLiteral("won"));
        h.dialog->pickAttachments(FollowupAttachmentKind::document);
        h.dialog->removeNewFile(files.first());
        h.dialog->setText(QStringLiteral("客户确认签约，合同下周盖章。"));
        h.dialog->saveButton()->activate();
        QCOMPARE(h.closes, 1);
        QVERIFY(saved);
        QCOMPARE(saved->stage, std::optional<QString>(QStringLiteral("won")));
        QCOMPARE(saved->files, QStringList{files.last()});
        QVERIFY(saved->removed.isEmpty());
    }
    saved.reset();
    FollowupEditorInputs in = editInputs(2);
    in.onSave = onSave;
    EditorHost h(in);
    h.dialog->removeKeptAttachment(QStringLiteral("a1"));
    h.dialog->saveButton()->activate();
    QVERIFY(saved);
    QCOMPARE(saved->text, QStringLiteral("上次的沟通内容"));
    // An edit hands on no stage, because its snapshot is locked; the add above handed on the one
    // chosen.
    QCOMPARE(saved->stage, std::nullopt);
    QCOMPARE(saved->removed, QStringList{QStringLiteral("a1")});
    QCOMPARE(h.dialog->chipNames(), QStringList{QStringLiteral("旧附件0.pdf")});

    // Regression: the editor closed before the write, and a failed one lost the note.
    saved.reset();
    writes = false;
    FollowupEditorInputs refused = addInputs();
    refused.onSave = onSave;
    EditorHost failing(refused);
    failing.dialog->setText(QStringLiteral("客户确认签约，合同下周盖章。"));
    failing.dialog->saveButton()->activate();
    QVERIFY(saved);
    // A save that answers false leaves the editor open, with the text in place and the button
    // enabled for another try.
    QCOMPARE(failing.closes, 0);
    QCOMPARE(failing.dialog->text(), QStringLiteral("客户确认签约，合同下周盖章。"));
    QVERIFY(failing.dialog->saveButton()->isEnabled());
}

// An untouched editor closes at once. After a change, requestClose puts up a question whose answer
// decides: cancelButton goes back to editing with the removal kept, confirmButton closes.
void FollowupEditorTest::cancelAsksOnlyWhenDirty()
{
    EditorHost clean(editInputs(2));
    QVERIFY(runTask(clean.dialog->requestClose()));
    QCOMPARE(clean.closes, 1);

    EditorHost h(editInputs(2));
    h.dialog->removeKeptAttachment(QStringLiteral("a0"));
    QVERIFY(h.dialog->isDirty());
    // The task is started but not awaited with runTask, which would wait for an answer that the
    // test itself has yet to give.
    auto asking = h.dialog->requestClose();
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    auto *keep = DialogRoute::topmost()->findChild<QWidget *>(QStringLiteral("cancelButton"));
    QVERIFY(keep);
    // The cast is not checked at run time, so the widgets named cancelButton and confirmButton
    // have to be Clickable.
    static_cast<Clickable *>(keep)->activate(); // "继续编辑"
    QVERIFY(waitUntil([&] { return asking.isReady(); }));
    QCOMPARE(h.closes, 0);
    QCOMPARE(h.dialog->removedIds(), QStringList{QStringLiteral("a0")});
    auto again = h.dialog->requestClose();
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    static_cast<Clickable *>(DialogRoute::topmost()->findChild<QWidget *>(QStringLiteral("confirmButton")))->activate();
    QVERIFY(waitUntil([&] { return again.isReady(); }));
    QCOMPARE(h.closes, 1);
}

// The text is changed first, so that an ordinary requestClose would have to ask. The button takes
// another way out: it closes the editor once and calls addForStage once.
void FollowupEditorTest::addForStageDropsChanges()
{
    int addOpened = 0;
    bool saved = false;
    FollowupEditorInputs in = editInputs();
    in.addForStage = [&addOpened] { ++addOpened; };
    in.onSave = [&saved](QString, std::optional<QString>, QStringList, QStringList) -> QCoro::Task<bool> {
        saved = true;
        co_return true;
    };
    EditorHost h(in);
    QVERIFY(h.dialog->addForStageButton());
    h.dialog->setText(QStringLiteral("改了一半"));
    static_cast<Clickable *>(h.dialog->addForStageButton())->activate();
    // No discard question, nothing saved, the add editor asked for.
    QVERIFY(!DialogRoute::topmost());
    QCOMPARE(h.closes, 1);
    QCOMPARE(addOpened, 1);
    QVERIFY(!saved);
    // Without the action the button is not offered.
    EditorHost plain(editInputs());
    QVERIFY(!plain.dialog->addForStageButton());
}

// Regression: × or 放弃更改 closed the editor while its save ran; the note was written anyway and retyped.
void FollowupEditorTest::closingWaitsForTheSave_data()
{
    QTest::addColumn<bool>("viaAddForStage");
    QTest::newRow("close") << false;
    QTest::newRow("add for stage") << true;
}

// Holds a save open and tries to leave meanwhile, by requestClose or by the button. Neither may
// close the editor or put up a question; the single close comes once the write is done.
void FollowupEditorTest::closingWaitsForTheSave()
{
    QFETCH(bool, viaAddForStage);
    // Serves as a latch: giving it a new name emits objectNameChanged, which resumes the waiting
    // save.
    QObject gate;
    int writes = 0;
    int addOpened = 0;
    FollowupEditorInputs in = editInputs();
    in.addForStage = [&addOpened] { ++addOpened; };
    // The captures of a coroutine lambda live in the closure, not in the coroutine's frame, so the
    // closure has to stay alive until the suspended save has resumed and finished.
    in.onSave = [&gate, &writes](QString, std::optional<QString>, QStringList, QStringList) -> QCoro::Task<bool> {
        co_await qCoro(&gate, &QObject::objectNameChanged);
        ++writes;
        co_return true;
    };
    EditorHost h(in);
    h.dialog->setText(QStringLiteral("客户要求下周再约"));
    h.dialog->saveButton()->activate();
    QCOMPARE(h.closes, 0);
    if (viaAddForStage) {
        static_cast<Clickable *>(h.dialog->addForStageButton())->activate();
    } else {
        auto closing = h.dialog->requestClose();
        // While a save runs, requestClose gives up at once instead of waiting for it; the later
        // close comes from the save itself.
        QVERIFY(closing.isReady());
    }
    QVERIFY(!DialogRoute::topmost());
    QCOMPARE(h.closes, 0);
    gate.setObjectName(QStringLiteral("written"));
    QVERIFY(waitUntil([&] { return h.closes == 1; }));
    QCOMPARE(writes, 1);
    // A press on the button during the save is dropped, not kept for later, so the add editor
    // stays closed even after the write succeeds.
    QCOMPARE(addOpened, 0);
}

// The question is a second route above the editor's. When topmost differs from route the question
// has arrived, and when it is route again the question has gone.
void FollowupEditorTest::escapeAsksBeforeDroppingTheText()
{
    ThemedWindow host(AppThemeMode::light, QSize(760, 860));
    QVERIFY(host.show());
    {
        // Untouched: Escape closes it.
        FollowupEditorDialog::open(&host.window, addInputs());
        DialogRoute *route = DialogRoute::topmost();
        QVERIFY(route);
        QTest::keyClick(route, Qt::Key_Escape);
        QVERIFY(waitUntil([] { return DialogRoute::topmost() == nullptr; }));
    }
    FollowupEditorDialog *editor = FollowupEditorDialog::open(&host.window, addInputs());
    DialogRoute *route = DialogRoute::topmost();
    editor->setText(QStringLiteral("电话沟通报价"));
    QTest::keyClick(route, Qt::Key_Escape);
    QVERIFY(waitUntil([&] { return DialogRoute::topmost() && DialogRoute::topmost() != route; }));
    // Escape on the question keeps editing, with the text as typed.
    QTest::keyClick(DialogRoute::topmost(), Qt::Key_Escape);
    QVERIFY(waitUntil([&] { return DialogRoute::topmost() == route; }));
    QCOMPARE(editor->text(), QStringLiteral("电话沟通报价"));
    // A click outside the editor does nothing.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(4, 4));
    // Gives a wrong close time to happen; checked at once, the route could still be there merely
    // because the event loop had not run.
    QTest::qWait(20);
    QCOMPARE(DialogRoute::topmost(), route);
    // Ends the route directly, past the question, although the text is still unsaved.
    route->finish(0);
    QVERIFY(waitUntil([] { return DialogRoute::topmost() == nullptr; }));
}

// Takes an add and an edit editor through each theme. The add text has 6 characters, below the
// minimum of 10, so its picture shows the warning, the chips and the stage hint together.
void FollowupEditorTest::editorPictures()
{
    QTemporaryDir dir;
    const QStringList files = makeFiles(dir, 2, QStringLiteral("png"));
    for (const bool dark : {false, true}) {
        ThemedWindow host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(760, 860));
        QVERIFY(host.show());
        FollowupEditorInputs in = addInputs();
        in.picker = [files](QWidget *, FollowupAttachmentKind, const QStringList &) { return files; };
        FollowupEditorDialog *add = FollowupEditorDialog::open(&host.window, in);
        QVERIFY(add);
        add->setText(QStringLiteral("电话沟通报价"));
        add->pickAttachments(FollowupAttachmentKind::image);
        add->selectStage(QStringLiteral("won"));
        QVERIFY(add->isVisible());
        QCOMPARE(add->width(), FollowupEditorDialog::dialogWidth);
        QVERIFY(add->height() <= FollowupEditorDialog::maxDialogHeight);
        QVERIFY(add->countWarns());
        // The body grew with the chips and the hint: nothing is cut off.
        QVERIFY(waitUntil([add] { return qAbs(add->height() - add->sizeHint().height()) <= 2; }));
        QVERIFY(!add->saveButton()->isActive());
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("followup_editor_add_%1.png").arg(paletteSuffix(dark))));
        // A sampled pixel of the panel is the palette's surface, not the backdrop.
        const QImage shot = DialogRoute::topmost()->grab().toImage();
        // The point lies 30 pixels in from the right edge at mid-height. It is mapped to the route
        // because the route is what was grabbed.
        const QPoint inside = add->mapTo(DialogRoute::topmost(), QPoint(add->width() - 30, add->height() / 2));
        // The image is in device pixels and the point in logical ones, so it has to be scaled: at
        // a ratio of 2, the point (100, 50) is read at (200, 100).
        QCOMPARE(shot.pixelColor(inside * shot.devicePixelRatio()).name(), AppPalette::of(add).surface.name());
        DialogRoute::topmost()->finish(0);
        QVERIFY(waitUntil([] { return DialogRoute::topmost() == nullptr; }));

        FollowupEditorInputs edit = editInputs(3);
        // An empty callback is enough for the button to be offered; nothing here presses it.
        edit.addForStage = [] {};
        FollowupEditorDialog *editor = FollowupEditorDialog::open(&host.window, edit);
        QVERIFY(editor->addForStageButton()->isVisible());
        // The 7 characters of the existing text would be too few for an add, but an edit may be
        // saved with them.
        QVERIFY(editor->saveButton()->isActive());
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("followup_editor_edit_%1.png").arg(paletteSuffix(dark))));
        // The route has to end inside the loop, because the window it belongs to is destroyed at
        // the end of each pass.
        DialogRoute::topmost()->finish(0);
        QVERIFY(waitUntil([] { return DialogRoute::topmost() == nullptr; }));
    }
}

} // namespace corvana::test
