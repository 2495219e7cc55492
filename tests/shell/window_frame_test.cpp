/*
 * Checks how a frameless window is resized by its border, and that Qt's standard texts turn
 * Chinese. FramelessWindow puts a click-counting control over the whole window, so each press
 * shows up either as a resize request or as a click on the control. Resize requests go to a
 * replaceable starter function whose answer decides what follows: true leaves the resize to the
 * system, false makes the window follow the pointer itself. That starter and the WindowManager are
 * process-wide, so cleanup resets both after each test.
 */
#include "shell_tests.h"

#include "app/shell/window_manager.h"
#include "app/shell/window_resize_edges.h"
#include "app/core/ui_language.h"
#include "tests/support/test_env.h"

#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWindow>

using namespace corvana;

// Lets the edges travel through a QVariant, which the QTest data columns and QFETCH need.
Q_DECLARE_METATYPE(Qt::Edges)

namespace {

// A control covering the whole window, as the application's pages do.
class PressRecorder : public QWidget
{
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Counts and accepts the press, so a click that reaches the control stops here.
        ++presses;
        event->accept();
    }
};

struct FramelessWindow
{
    QWidget window;
    // Declared after the window, whose address it takes as parent. The window owns it.
    PressRecorder *content = new PressRecorder(&window);

    explicit FramelessWindow(bool frameless = true)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        WindowManager::instance().ensureInitialized(&window);
        // Set before the window is shown, so it appears with its final frame. False keeps the
        // system frame for the row that expects no resize border.
        WindowManager::instance().setTitleBarHidden(frameless);
        window.setMinimumSize(300, 200);
        window.setGeometry(100, 100, 600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // The native window exists once the constructor has shown the widget. Tests send mouse events
    // to it rather than to a child widget, so the border gets to see them first.
    [[nodiscard]] QWindow *handle() const { return window.windowHandle(); }
    [[nodiscard]] WindowResizeEdges *edges() const { return window.findChild<WindowResizeEdges *>(); }
    // Negative coordinates count from the right and bottom.
    [[nodiscard]] QPoint at(int x, int y) const
    {
        // In the 600 by 400 window at(-1, -1) is (599, 399), the last pixel. The current size is
        // used, so the result moves when the window grows.
        return {x < 0 ? window.width() + x : x, y < 0 ? window.height() + y : y};
    }
};

} // namespace

void WindowFrameTest::cleanup()
{
    // The installed starters capture locals of a test by reference, so they must not outlive it.
    WindowResizeEdges::setResizeStarter({});
    WindowManager::instance().resetForTests();
}

// Empty edges with a cursor of -1 mean that the border leaves the press and the cursor alone.
void WindowFrameTest::pressOnTheBorderStartsAResize_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("window");
    QTest::addColumn<Qt::Edges>("edges");
    QTest::addColumn<int>("cursor");
    QTest::newRow("left edge") << 1 << 200 << QStringLiteral("frameless") << Qt::Edges(Qt::LeftEdge)
                               << int(Qt::SizeHorCursor);
    QTest::newRow("right edge") << -2 << 200 << QStringLiteral("frameless") << Qt::Edges(Qt::RightEdge)
                                << int(Qt::SizeHorCursor);
    QTest::newRow("top edge") << 300 << 0 << QStringLiteral("frameless") << Qt::Edges(Qt::TopEdge)
                              << int(Qt::SizeVerCursor);
    QTest::newRow("bottom-right corner") << -1 << -1 << QStringLiteral("frameless")
                                         << (Qt::BottomEdge | Qt::RightEdge) << int(Qt::SizeFDiagCursor);
    QTest::newRow("top-right corner") << -3 << 2 << QStringLiteral("frameless") << (Qt::TopEdge | Qt::RightEdge)
                                      << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-left corner") << 0 << -4 << QStringLiteral("frameless")
                                        << (Qt::BottomEdge | Qt::LeftEdge) << int(Qt::SizeBDiagCursor);
    QTest::newRow("inside") << 300 << 200 << QStringLiteral("frameless") << Qt::Edges() << -1;
    // The first position outside the border: it covers 0 up to kMargin - 1, so a press at kMargin
    // belongs to the control.
    QTest::newRow("just inside the margin") << WindowResizeEdges::kMargin << 200 << QStringLiteral("frameless")
                                            << Qt::Edges() << -1;
    QTest::newRow("maximised") << 1 << 200 << QStringLiteral("maximised") << Qt::Edges() << -1;
    QTest::newRow("system frame") << 1 << 200 << QStringLiteral("framed") << Qt::Edges() << -1;
}

void WindowFrameTest::pressOnTheBorderStartsAResize()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QString, window);
    QFETCH(Qt::Edges, edges);
    QFETCH(int, cursor);
    QList<Qt::Edges> started;
    WindowResizeEdges::setResizeStarter([&started](QWindow *, Qt::Edges e) {
        started << e;
        // True reports that the system took over the resize, so the window does not follow the
        // pointer itself.
        return true;
    });
    FramelessWindow w(window != QStringLiteral("framed"));
    if (window == QStringLiteral("maximised")) {
        w.window.showMaximized();
        QVERIFY(test::waitUntil([&] { return w.window.isMaximized(); }));
    }
    QVERIFY(w.edges());
    // Computed after maximising, because at() depends on the window's present size.
    const QPoint pos = w.at(x, y);

    QTest::mouseMove(w.handle(), pos);
    if (cursor < 0) {
        QVERIFY(!w.edges()->shownCursor());
        QVERIFY(!QGuiApplication::overrideCursor());
    } else {
        QCOMPARE(w.edges()->shownCursor(), std::optional(Qt::CursorShape(cursor)));
        // The cursor is set as an application-wide override, since the control covers the border
        // and would show its own cursor there.
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(int(QGuiApplication::overrideCursor()->shape()), cursor);
    }

    QTest::mousePress(w.handle(), Qt::LeftButton, {}, pos);
    QTest::mouseRelease(w.handle(), Qt::LeftButton, {}, pos);
    if (edges == Qt::Edges()) {
        QVERIFY(started.isEmpty());
        // Press and border exclude each other: with no resize started the control gets exactly one
        // press, and with one started it gets none.
        QCOMPARE(w.content->presses, 1); // the control beneath keeps its click
    } else {
        QCOMPARE(started, QList<Qt::Edges>{edges});
        QCOMPARE(w.content->presses, 0);
    }

    // Back inside, the cursor is the control's own again.
    QTest::mouseMove(w.handle(), w.at(300, 200));
    QVERIFY(!w.edges()->shownCursor());
    QVERIFY(!QGuiApplication::overrideCursor());
}

void WindowFrameTest::refusedSystemResizeFollowsThePointer()
{
    // The starter refuses each request, which sends the window down its own path of tracking the
    // pointer.
    int asked = 0;
    WindowResizeEdges::setResizeStarter([&asked](QWindow *, Qt::Edges) {
        ++asked;
        return false; // no window manager support
    });
    FramelessWindow w;
    const QRect before = w.window.geometry();

    // Bottom-right corner: 50 right, 30 down.
    QTest::mousePress(w.handle(), Qt::LeftButton, {}, w.at(-1, -1));
    QCOMPARE(asked, 1);
    QVERIFY(w.edges()->isFollowingPointer());
    // The press was at (599, 399), so the pointer goes to (649, 429) and the window is expected to
    // reach 650 by 430 with its top left corner unmoved.
    QTest::mouseMove(w.handle(), w.at(-1, -1) + QPoint(50, 30));
    QVERIFY(test::waitUntil([&] { return w.window.size() == before.size() + QSize(50, 30); }));
    QCOMPARE(w.window.geometry().topLeft(), before.topLeft());
    // at() now uses the grown size, so this is (649, 429), the point where the pointer already is.
    QTest::mouseRelease(w.handle(), Qt::LeftButton, {}, w.at(-1, -1));
    QVERIFY(!w.edges()->isFollowingPointer());
    QCOMPARE(w.content->presses, 0);

    // Left edge dragged far right: stops at the minimum width, the right edge stays put.
    const QRect wide = w.window.geometry();
    QTest::mousePress(w.handle(), Qt::LeftButton, {}, w.at(1, 200));
    // The window is 650 wide; 500 to the right would leave 150, below the minimum of 300. The left
    // edge therefore stops after 350, which keeps the right edge where it was.
    QTest::mouseMove(w.handle(), w.at(1, 200) + QPoint(500, 0));
    QVERIFY(test::waitUntil([&] { return w.window.width() == 300; }));
    QCOMPARE(w.window.geometry().right(), wide.right());
    QCOMPARE(w.window.height(), wide.height());
    QTest::mouseRelease(w.handle(), Qt::LeftButton, {}, w.at(1, 200));
    QVERIFY(!w.edges()->isFollowingPointer());
}

void WindowFrameTest::standardTextsAreChinese()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(folder + QStringLiteral("/qtbase_zh_CN.qm")))
        QSKIP("qtbase_zh_CN.qm is not installed (qt6-translations-l10n)");
    // A copy of the default locale, taken before the Chinese one is installed, to be put back at
    // the end.
    const QLocale before;
    QLineEdit edit;
    // The caller owns a standard context menu, hence the unique_ptr. Its texts are fixed when it
    // is created, so a second menu is made after the translator is in place.
    const std::unique_ptr<QMenu> english(edit.createStandardContextMenu());
    QCOMPARE(english->actions().first()->text().left(5), QStringLiteral("&Undo"));

    QTranslator *translator = installChineseUiLanguage();
    QVERIFY(translator);
    QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
    const std::unique_ptr<QMenu> chinese(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction *action : chinese->actions())
        if (!action->isSeparator())
            texts << action->text();
    QVERIFY2(texts.first().startsWith(QStringLiteral("撤")), qPrintable(texts.join(u'|')));
    QVERIFY2(!texts.join(QString()).contains(QStringLiteral("Cu&t")), qPrintable(texts.join(u'|')));

    // Translator and default locale apply to the whole process, so both are undone here; otherwise
    // later tests would run with Chinese texts.
    QCoreApplication::removeTranslator(translator);
    delete translator;
    QLocale::setDefault(before);
}
