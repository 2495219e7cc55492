/*
 * Drives a real ScreenshotEditorWindow with synthetic mouse and key events and checks what it
 * draws, writes and reports. The Editor fixture builds the window over a painted screenshot,
 * connects a FakeSuggestionSource and records the complete and cancel callbacks. A test normally
 * drags a selection first, because the customer field is only looked up after that, then works
 * through the field or the tool buttons. Callbacks arrive one event-loop turn after the window
 * closes, so the tests check the state right after a key press and again after waiting. Files go
 * to a temporary folder made and removed around each test.
 */
#include "host_tests.h"

#include "fake_suggestion_source.h"

#include "host/editor/corvana_toast_panel.h"
#include "host/editor/screenshot_editor_window.h"
#include "host/editor/selection_overlay_view.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

using namespace corvana::host;

namespace {

// A 800 × 600 point screen at ratio 2 with a light pattern.
QImage screenshot()
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(QColor(236, 240, 244));
    // Lines fall on device rows 0, 40, 80 and so on, which is one line per 20 points. The pixel
    // checks below sample between them, such as row 250 for point y 125, so they can expect the
    // plain background.
    for (int y = 0; y < image.height(); y += 40) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(120, 130, 150));
    }
    // The ratio makes the 1600 × 1200 pixels count as 800 × 600 points, matching screenInfo().
    image.setDevicePixelRatio(2.0);
    return image;
}

ScreenInfo screenInfo()
{
    ScreenInfo info;
    info.name = QStringLiteral("fake");
    info.geometry = QRect(0, 0, 800, 600);
    info.availableGeometry = info.geometry;
    info.devicePixelRatio = 2.0;
    info.primary = true;
    return info;
}

void mouse(QWidget *view, QEvent::Type type, const QPointF &at)
{
    // Qt reports the buttons still down after the event, so a release carries none while its own
    // button stays the left one.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    // sendEvent delivers at once, so the view has handled the event when this returns and no event
    // loop is needed.
    QApplication::sendEvent(view, &event);
}

void drag(QWidget *view, const QPointF &from, const QPointF &to)
{
    mouse(view, QEvent::MouseButtonPress, from);
    // The midpoint comes first, so the view sees a drag in progress: (100, 100) to (300, 200)
    // passes through (200, 150).
    mouse(view, QEvent::MouseMove, (from + to) / 2);
    mouse(view, QEvent::MouseMove, to);
    mouse(view, QEvent::MouseButtonRelease, to);
}

// The callbacks capture this, so an Editor must stay where it was built. The tests keep it as a
// local variable, and the window goes with it.
struct Editor
{
    std::shared_ptr<test::FakeSuggestionSource> source = std::make_shared<test::FakeSuggestionSource>();
    std::unique_ptr<ScreenshotEditorWindow> window;
    QList<QStringList> completions; // path, name, company id
    int cancels = 0;
    // Starts true, so a later check for false proves that a callback ran and found the window
    // already hidden.
    bool visibleWhenHandled = true;

    explicit Editor(PrivateFileMaker maker)
        : window(std::make_unique<ScreenshotEditorWindow>(screenInfo(), screenshot(), std::move(maker)))
    {
        window->setSuggestionSource(source);
        window->onComplete = [this](const QString &path, const std::optional<QString> &name,
                                    const std::optional<QString> &id) {
            visibleWhenHandled = window->isVisible();
            completions.append({path, name.value_or(QStringLiteral("<none>")), id.value_or(QStringLiteral("<none>"))});
        };
        window->onCancel = [this] {
            visibleWhenHandled = window->isVisible();
            ++cancels;
        };
        window->makeKeyAndOrderFront();
        QApplication::setActiveWindow(window.get());
    }

    // Selects (100, 100, 200, 100) and waits for the customer field.
    QLineEdit *select()
    {
        drag(window->selectionView(), QPointF(100, 100), QPointF(300, 200));
        // Read straight after the drag without running the event loop. It may be null, so callers
        // check it before use.
        return window->customerTextField();
    }
};

// Counts key presses that get as far as the object it is installed on. Application-wide event
// filters run earlier, so a key swallowed by one of them is not counted.
class KeySpy : public QObject
{
public:
    int keys = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++keys;
        // False lets the event go on to the watched object, so spying changes nothing.
        return false;
    }
};

} // namespace

void EditorTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void EditorTest::cleanup()
{
    // The toast is reached through a static accessor and does not belong to the Editor, so one
    // left by a failed save could carry over to the next test.
    if (CorvanaToastPanel *toast = CorvanaToastPanel::current())
        delete toast;
    m_dir.reset();
}

void EditorTest::escapeInAnotherWindowPasses()
{
    Editor e(test::folderFileMaker(m_dir->path()));
    QLineEdit other;
    other.show();
    KeySpy spy;
    other.installEventFilter(&spy);
    QTest::keyClick(&other, Qt::Key_Escape);
    QCOMPARE(spy.keys, 1);
    // A cancel is reported a turn late, so without this wait the zero below would hold even if Esc
    // had been taken.
    QTest::qWait(10);
    QCOMPARE(e.cancels, 0);
    QVERIFY(e.window->isVisible());
    // Inside the editor (the field of the toolbar too) Esc cancels it.
    QLineEdit *field = e.select();
    QVERIFY(field);
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!e.window->isVisible());
    QCOMPARE(e.cancels, 0); // a turn later
    QTRY_COMPARE(e.cancels, 1);
    QVERIFY(!e.visibleWhenHandled);
    QVERIFY(e.completions.isEmpty());
}

void EditorTest::blankNameBlinksAndWritesNothing()
{
    Editor e(test::folderFileMaker(m_dir->path()));
    QLineEdit *field = e.select();
    QVERIFY(field);
    QCOMPARE(field->placeholderText(), QStringLiteral("请输入内容"));
    QVERIFY(field->text().isEmpty());
    QVERIFY(!e.window->selectedCompanyId);
    const QString normal = field->styleSheet();
    // Spaces and a tab are not empty text, so this checks that a name is judged after trimming.
    field->setText(QStringLiteral(" \t "));
    QTest::keyClick(field, Qt::Key_Return);
    // Lets the blink begin; the red must show at this moment, and the original style must be back
    // within 2000 ms.
    QTest::qWait(50);
    QVERIFY(field->styleSheet().contains(QStringLiteral("#ff3b30")));
    QTRY_COMPARE_WITH_TIMEOUT(field->styleSheet(), normal, 2000);
    QVERIFY(e.window->isVisible());
    QVERIFY(e.completions.isEmpty());
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
}

void EditorTest::confirmHandsTheTrimmedNameAfterClosing()
{
    Editor e(test::folderFileMaker(m_dir->path()));
    QLineEdit *field = e.select();
    QVERIFY(field);
    // The outer space and tab must go while the space inside the name stays.
    field->setText(QStringLiteral(" 张 三\t"));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(!e.window->isVisible());
    QVERIFY(e.completions.isEmpty());
    QTRY_COMPARE(e.completions.size(), 1);
    // Leaves time for a wrong second completion, which the repeated size check would catch.
    QTest::qWait(20);
    QCOMPARE(e.completions.size(), 1);
    QCOMPARE(e.cancels, 0);
    QVERIFY(!e.visibleWhenHandled);
    const QStringList done = e.completions.first();
    QCOMPARE(done.at(1), QStringLiteral("张 三"));
    QCOMPARE(done.at(2), QStringLiteral("<none>"));
    QVERIFY(done.at(0).startsWith(m_dir->path()));
    // 200 × 100 points at ratio 2.
    QCOMPARE(QImage(done.at(0)).size(), QSize(400, 200));
    // The trimmed name must also have been stored, as the first of the recent selections.
    QCOMPARE(recentsFromMaps(e.source->lists.value(kRecentSelectionsKey)).first().companyName, QStringLiteral("张 三"));
}

void EditorTest::undoneStrokeIsNotBurnt()
{
    Editor e(test::folderFileMaker(m_dir->path()));
    QLineEdit *field = e.select();
    QVERIFY(field);
    QVERIFY(!e.window->undoMosaicBtn()->isEnabled());
    e.window->mosaicToolBtn()->click();
    QCOMPARE(e.window->selectionView()->activeTool(), EditorTool::mosaic);
    SelectionOverlayView *view = e.window->selectionView();
    drag(view, QPointF(130, 130), QPointF(140, 130));
    QVERIFY(e.window->undoMosaicBtn()->isEnabled());
    drag(view, QPointF(250, 170), QPointF(260, 170));
    // Undo takes back the latest stroke, the one at (250, 170), and leaves the first.
    e.window->undoMosaicBtn()->click();
    QCOMPARE(view->currentMosaicStrokes().size(), 1);
    const QImage burnt = e.window->cropImage(screenshot(), QRectF(100, 100, 200, 100), false);
    // Crop coordinates start at the selection's corner: the kept stroke's point (135, 130) becomes
    // (35, 30), or pixel (70, 60).
    QCOMPARE(burnt.pixelColor(2 * 35, 2 * 30), QColor(Qt::black));
    // The undone stroke's point (255, 170) becomes (155, 70) in the crop and must still equal the
    // source pixel (510, 340).
    QCOMPARE(burnt.pixelColor(2 * 155, 2 * 70), screenshot().pixelColor(2 * 255, 2 * 170));
    // The long capture's cut leaves the strokes out.
    QCOMPARE(e.window->cropImage(screenshot(), QRectF(100, 100, 200, 100), true).pixelColor(70, 60),
             screenshot().pixelColor(270, 260));
}

void EditorTest::failedSaveKeepsTheEditor()
{
    // A file maker that refuses each request. The error pointer may be null, so it is checked
    // before being filled.
    Editor e([](const QString &, const QString &, QString *error) -> std::unique_ptr<QFile> {
        if (error)
            *error = QStringLiteral("No space left on device");
        return nullptr;
    });
    QLineEdit *field = e.select();
    QVERIFY(field);
    field->setText(QStringLiteral("李四"));
    e.window->confirmScreenshot();
    QTRY_VERIFY(CorvanaToastPanel::current());
    CorvanaToastPanel *toast = CorvanaToastPanel::current();
    QCOMPARE(toast->findChild<QLabel *>(QStringLiteral("toastTitle"))->text(), QStringLiteral("截图保存失败"));
    QCOMPARE(toast->type(), CorvanaToastPanel::ToastType::error);
    QVERIFY(e.window->isVisible());
    // The same pointer as before shows that the toolbar was not rebuilt, so the typed text
    // survives for another try.
    QCOMPARE(e.window->customerTextField(), field);
    QCOMPARE(field->text(), QStringLiteral("李四"));
    QVERIFY(e.completions.isEmpty());
    // The name is stored as a recent selection even though the file could not be written.
    QCOMPARE(recentsFromMaps(e.source->lists.value(kRecentSelectionsKey)).first().companyName, QStringLiteral("李四"));
    QVERIFY(e.window->hasKeyMonitor());
}

void EditorTest::closeRunsNoHandlerAndKeysPass()
{
    Editor e(test::folderFileMaker(m_dir->path()));
    QVERIFY(e.select());
    KeySpy spy;
    e.window->installEventFilter(&spy);
    // An ordinary key must pass the key monitor and reach the window.
    QTest::keyClick(e.window.get(), Qt::Key_A);
    QCOMPARE(spy.keys, 1);
    e.window->close();
    QVERIFY(!e.window->hasKeyMonitor());
    // With the monitor gone, Esc reaches the window like any other key and brings the count to 2.
    QTest::keyClick(e.window.get(), Qt::Key_Escape);
    QCOMPARE(spy.keys, 2);
    // Gives a deferred callback its turn before checking that close() caused none.
    QTest::qWait(20);
    QCOMPARE(e.cancels, 0);
    QVERIFY(e.completions.isEmpty());
}

void EditorTest::retakeReturnsToSelecting()
{
    Editor e(test::folderFileMaker(m_dir->path()));
    QVERIFY(e.select());
    e.window->retakeScreenshot();
    QVERIFY(!e.window->selectionRect);
    QVERIFY(!e.window->customerTextField());
    QVERIFY(!e.window->selectionView()->currentSelectionRect());
    // The selection and field are gone at once, but the toolbar widget may last until the event
    // loop runs, so this check waits.
    QTRY_VERIFY(!e.window->findChild<QWidget *>(QStringLiteral("editingToolbar")));
    // The same window takes a new selection.
    drag(e.window->selectionView(), QPointF(400, 300), QPointF(500, 380));
    QCOMPARE(e.window->selectionRect, std::optional<QRectF>(QRectF(400, 300, 100, 80)));
    QVERIFY(e.window->customerTextField());
}

void EditorTest::savesScreenshots()
{
    Editor e(test::folderFileMaker(m_dir->path()));
    // Grabbed before the selection, while the dimming still covers the whole screen.
    const QImage idle = e.window->grab().toImage();
    QLineEdit *field = e.select();
    QVERIFY(field);
    e.window->mosaicToolBtn()->click();
    drag(e.window->selectionView(), QPointF(120, 150), QPointF(220, 150));
    field->setText(QStringLiteral("星河科技"));
    QTest::qWait(20);
    const QImage shot = e.window->grab().toImage();
    test::saveArtifact(idle, QStringLiteral("host-editor-idle.png"));
    test::saveArtifact(shot, QStringLiteral("host-editor.png"));
    // The grab has its own pixel ratio, so the checks give points and scale them by it.
    const qreal r = shot.devicePixelRatio();
    const auto at = [&](int x, int y) { return shot.pixelColor(int(x * r), int(y * r)); };
    // Idle: the whole screen dimmed by 0.3.
    QVERIFY(qAbs(idle.pixelColor(int(21 * r), int(21 * r)).red() - 236 * 0.7) < 2);
    // Inside the selection the screenshot as it is, outside dimmed by half.
    QCOMPARE(at(280, 125), QColor(236, 240, 244));
    QVERIFY(qAbs(at(600, 510).red() - 236 * 0.5) < 2);
    // The selection border in its blue.
    const QColor border = at(100, 160);
    QVERIFY2(border.blue() > 200 && border.red() < 120, qPrintable(border.name()));
    // The stroke preview: near-black.
    QVERIFY(at(170, 150).lightness() < 30);
    // The toolbar below the selection: a white panel with the field in it.
    QWidget *panel = e.window->editingToolbarView();
    QVERIFY(panel && panel->isVisible());
    // The selection ends at y = 100 + 100, so a panel starting at 200 or lower does not cover it.
    QVERIFY(panel->geometry().top() >= 200);
    QVERIFY(at(panel->geometry().left() + 40, panel->geometry().top() + 70).lightness() > 240);
    // The mosaic hint pill at the top (orange).
    const QColor pill = at(400, 22);
    QVERIFY2(pill.red() > 180 && pill.blue() < 60, qPrintable(pill.name()));
}
