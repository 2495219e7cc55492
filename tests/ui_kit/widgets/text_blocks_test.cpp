/*
 * Tests the text widgets and the loading placeholder by their measurements, their state and their
 * painted pixels. Some tests put the widget in a shown host window, because they need visibility,
 * layout, focus or real input. Others only resize an unshown widget and query or render it.
 * Expected values come from a second route where there is one: the free wrapping functions for the
 * folding text, and a styled label for the selectable text.
 */
#include "tests/ui_kit/widgets/text_blocks_test.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/collapsible_text.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/selectable_text.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "tests/support/test_env.h"
#include "tests/ui_kit/widgets/widget_host.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>

using namespace corvana;

namespace {

// Joined without a trailing newline, so the text has exactly count lines: 2 gives "第1行" and "第2行".
// The numbers let a test tell which line is shown last.
QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("第%1行").arg(i));
    return lines.join(QLatin1Char('\n'));
}

// Returns a function of the palette rather than a finished style, because the text colour depends
// on the theme in force.
StyledLabel::StyleFn bodyStyle()
{
    return [](const AppPalette &p) { return textStyle(13, QFont::Normal, p.textPrimary); };
}

} // namespace

// Six and seven lie on either side of the limit: a text that just fits must not get a toggle.
void TextBlocksTest::collapsibleTextFoldsPastSixLines_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("toggle");
    QTest::newRow("one line") << 1 << false;
    QTest::newRow("exactly six") << 6 << false;
    QTest::newRow("seven") << 7 << true;
    QTest::newRow("twenty") << 20 << true;
}

void TextBlocksTest::collapsibleTextFoldsPastSixLines()
{
    QFETCH(int, lines);
    QFETCH(bool, toggle);
    test::Host host;
    auto *text = host.add(new CollapsibleText(numberedLines(lines), bodyStyle()));
    QVERIFY(host.show());
    QCOMPARE(text->isCollapsible(), toggle);
    QCOMPARE(text->toggleButton()->isVisible(), toggle);
    // One line shows 1, six show 6, and seven or twenty both show 6 while folded.
    QCOMPARE(int(text->shownLines().size()), qMin(lines, CollapsibleText::collapsedLines));
    // Short texts end here: their last line must be the real one, without an ellipsis, and there
    // is no toggle to click.
    if (!toggle) {
        QCOMPARE(text->shownLines().last(), QStringLiteral("第%1行").arg(lines));
        return;
    }
    QCOMPARE(text->toggleButton()->label(), QStringLiteral("展开"));
    QVERIFY(text->shownLines().last().endsWith(QChar(0x2026)));
    // Taken before the click, as the height for the same width must grow once all lines are shown.
    const int foldedHeight = text->heightForWidth(text->width());
    QTest::mouseClick(text->toggleButton(), Qt::LeftButton);
    QVERIFY(text->isExpanded());
    QCOMPARE(text->toggleButton()->label(), QStringLiteral("收起"));
    QCOMPARE(int(text->shownLines().size()), lines);
    QVERIFY(text->heightForWidth(text->width()) > foldedHeight);
    // The second click checks the way back: label and line count must be those of the folded state
    // again.
    QTest::mouseClick(text->toggleButton(), Qt::LeftButton);
    QCOMPARE(text->toggleButton()->label(), QStringLiteral("展开"));
    QCOMPARE(int(text->shownLines().size()), CollapsibleText::collapsedLines);
}

// Folded, a long text lays out a prefix, and its six lines break as in the
// whole text: a cut never pulls a word up into the last shown line.
void TextBlocksTest::collapsibleTextLaysOutAPrefixWhileFolded()
{
    QString text;
    // Every seventh word is long and the rest differ in length, so lines break at uneven places
    // and a wrongly cut prefix would show up in the comparison.
    for (int i = 0; text.size() < 50000; ++i)
        text += QStringLiteral("word%1 ").arg(i % 7 == 0 ? QStringLiteral("longerwordthatwraps") : QString::number(i));
    CollapsibleText folded(text, bodyStyle());
    // The widget is never shown, and Qt holds back the resize event of a hidden widget, so the
    // queries below must work from its current width.
    folded.resize(180, 40);
    QVERIFY(folded.isCollapsible());
    // The text has at least 50000 characters, so the folded layout has to stay under roughly a
    // tenth of that.
    QVERIFY(folded.laidOutLength() < text.size() / 10);
    // The reference wraps the whole text with the same font and width, then elides it to six
    // lines. Equal lists prove that laying out a prefix changes no break.
    const QStringList whole = wrapTextLines(text, folded.font(), 180);
    QStringList expected = elideTextLines(whole, folded.font(), 180, CollapsibleText::collapsedLines);
    QCOMPARE(folded.shownLines(), expected);
    folded.setExpanded(true);
    QCOMPARE(folded.laidOutLength(), text.size());
    QCOMPARE(folded.lineCount(), int(whole.size()));
}

// A text that fits at one width wraps past six lines at a narrower one.
void TextBlocksTest::collapsibleTextRemeasuresAtNewWidth()
{
    // Sixty characters without a space can break between any two. They pass six lines as soon as
    // fewer than ten fit on one: nine to a line makes seven lines.
    CollapsibleText text(QString(60, QChar(0x6587)), bodyStyle());
    text.resize(2000, 40);
    QVERIFY(!text.isCollapsible());
    text.resize(60, 40);
    QVERIFY(text.lineCount() > CollapsibleText::collapsedLines);
    QVERIFY(text.isCollapsible());
}

void TextBlocksTest::labelCutToMaxLines()
{
    test::Host host;
    auto *label = new StyledLabel(QString(80, QChar(0x540d)), bodyStyle());
    label->setMaxLines(2);
    label->setFixedWidth(120);
    host.layout->addWidget(label, 0, Qt::AlignLeft);
    QVERIFY(host.show());
    // text() holds the cut version with its line breaks put in, while plainText() below must still
    // return all 80 characters.
    const QStringList shown = label->text().split(QLatin1Char('\n'));
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown.last().endsWith(QChar(0x2026)));
    QCOMPARE(label->plainText(), QString(80, QChar(0x540d)));
    // A minimum width of 0 keeps a long text from forcing its layout to be wide.
    QCOMPARE(label->minimumSizeHint().width(), 0);
    // A new short text must replace the cut one entirely, with no break or ellipsis left over.
    label->setPlainText(QStringLiteral("短"));
    QCOMPARE(label->text(), QStringLiteral("短"));
}

// The rows cover places where two text layouts could drift apart: empty lines, wrapping at spaces
// and between Chinese characters, changes of script, many lines, and glyphs that reach past the
// end of their line.
void TextBlocksTest::selectableTextLooksLikeALineHeightLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("one word") << QStringLiteral("短") << 300;
    QTest::newRow("lines, a blank one, Latin words")
        << QStringLiteral("本周跟进 12 家公司。\n第二行 with English words that wrap around the edge of the box.\n\n空行之后")
        << 260;
    QTest::newRow("a long report") << QString(3000, QChar(0x62a5)) << 420;
    QTest::newRow("one paragraph, two scripts")
        << QStringLiteral("本周跟进 12 家公司，with English words that wrap around the edge, 再写几句中文收尾。") << 180;
    QTest::newRow("lines ending in glyphs that lean out")
        << QStringLiteral("understanding: staff of the cliff chef stuff gaff off jiff, half a riff, a sniff of serif") << 150;
}

void TextBlocksTest::selectableTextLooksLikeALineHeightLabel()
{
    // It stands in for a selectable rich-text label with a line height: the
    // same size hints, height for the width and pixels, at a given width and
    // at its own hint's width (the widest line, where its lines are reused).
    QFETCH(QString, text);
    QFETCH(int, width);
    for (const bool atHint : {false, true}) {
        StyledLabel label(text, bodyStyle());
        label.setWordWrap(true);
        label.setLineHeight(1.5);
        label.setTextInteractionFlags(Qt::TextSelectableByMouse);
        SelectableText painted(text, bodyStyle());
        painted.setLineHeight(1.5);
        QCOMPARE(painted.sizeHint(), label.sizeHint());
        QCOMPARE(painted.minimumSizeHint(), label.minimumSizeHint());
        // The hint's width is the tightest case, since the widest line then fits exactly and a
        // rounding difference would wrap it.
        const int at = atHint ? label.sizeHint().width() : width;
        const int height = label.heightForWidth(at);
        QCOMPARE(painted.heightForWidth(at), height);
        label.resize(at, height);
        painted.resize(at, height);
        // A new QImage has undefined content, so both images are cleared first. The empty render
        // flags leave out the window background and children, and the comparison sees only what
        // each widget paints itself.
        QImage expected(label.size(), QImage::Format_ARGB32);
        expected.fill(Qt::transparent);
        // StyledLabel hides QWidget::render with its own.
        static_cast<QWidget &>(label).render(&expected, QPoint(), QRegion(), QWidget::RenderFlags());
        QImage drawn(painted.size(), QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        painted.render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        QVERIFY2(drawn == expected, atHint ? "at the hint's width" : "at the given width");
    }
}

void TextBlocksTest::selectableTextSelectsAndCopies_data()
{
    QTest::addColumn<AppThemeMode>("mode");
    QTest::newRow("dark") << AppThemeMode::dark;
    QTest::newRow("light") << AppThemeMode::light;
}

void TextBlocksTest::selectableTextSelectsAndCopies()
{
    QFETCH(AppThemeMode, mode);
    // The provider is given both the controller and the window. Locals are destroyed in reverse
    // order, so it goes before either of them.
    ThemeController controller(mode);
    test::Host host;
    ThemeProvider provider(&controller, &host.window);
    host.window.setAutoFillBackground(true);
    const QString first = QStringLiteral("第一行 alpha beta");
    auto *text = host.add(new SelectableText(first + QStringLiteral("\n第二行"), bodyStyle()));
    text->setLineHeight(1.5);
    host.layout->addStretch(1);
    QVERIFY(host.show());
    const AppPalette &p = controller.palette();
    QCOMPARE(text->textColor(), p.textPrimary);

    // A drag along the first line selects it, the line break not included.
    QTest::mousePress(text, Qt::LeftButton, {}, QPoint(0, 6));
    QTest::mouseMove(text, QPoint(text->width() - 2, 6));
    QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(text->width() - 2, 6));
    QCOMPARE(text->selectedText(), first);
    QVERIFY(text->hasFocus());
    // The selection is painted in the accent, as a label's selection.
    const QImage shot = text->grab().toImage();
    // Sampled in the space before "alpha", clear of any glyph.
    const int space = QFontMetrics(text->font()).horizontalAdvance(QStringLiteral("第一行 ")) - 1;
    QCOMPARE(shot.pixelColor(space * shot.devicePixelRatio(), 3 * shot.devicePixelRatio()), p.accent);
    QVERIFY(shot.save(test::artifactPath(QStringLiteral("selectable-text-%1.png")
                                             .arg(mode == AppThemeMode::dark ? QStringLiteral("dark")
                                                                             : QStringLiteral("light")))));

    // Cleared first, so the text found afterwards can only come from this copy.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), first);

    // A double click takes the word under it.
    const int alpha = QFontMetrics(text->font()).horizontalAdvance(QStringLiteral("第一行 al"));
    QTest::mouseDClick(text, Qt::LeftButton, {}, QPoint(alpha, 6));
    QCOMPARE(text->selectedText(), QStringLiteral("alpha"));

    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(text->selectedText(), first + QStringLiteral("\n第二行"));
    // A plain click drops it; copying nothing leaves the clipboard alone.
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(4, 6));
    QVERIFY(!text->hasSelectedText());
    // The clipboard must still hold the first line: "alpha" and the full text were selected since
    // then but not copied.
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), first);
}

// Renders the list without showing it and probes single pixels, whose coordinates are built from
// the margins, padding and gaps.
void TextBlocksTest::skeletonListDrawsThreeCards()
{
    SkeletonList list;
    QCOMPARE(list.rows(), SkeletonList::cardCount);
    // A margin of 8 above and below and two gaps of 8 between three cards: 32 plus three card
    // heights.
    QCOMPARE(list.sizeHint().height(), 8 + 3 * SkeletonList::cardHeight + 2 * 8 + 8);
    list.resize(300, list.sizeHint().height());
    QImage image(list.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    list.render(&image, {}, {}, QWidget::RenderFlags());
    const AppPalette &palette = AppPalette::of(&list);
    // Inside the first card's padding: its fill; the circle placeholder: the muted colour.
    QCOMPARE(image.pixelColor(12 + 6, 8 + 6), palette.surface);
    // Past the margin, 12 of padding and then 14 into the circle: the point 38, 34.
    QCOMPARE(image.pixelColor(12 + 12 + 14, 8 + 12 + 14), palette.surfaceHover);
    // Between two cards: nothing.
    QCOMPARE(image.pixelColor(150, 8 + SkeletonList::cardHeight + 4).alpha(), 0);
}

#include "moc_text_blocks_test.cpp"
