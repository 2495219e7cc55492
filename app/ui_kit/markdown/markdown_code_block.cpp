/*
 * Builds and paints a panel for one piece of code, with a header row above a rich text body. The
 * raw code and its language are the source of truth; the header and the body are derived from them
 * and from the expanded and copied flags. A change of content, of the expanded state or of the
 * theme runs through updateHeader() and updateBody(). The body is rendered again only when the
 * shown text differs from the last one highlighted or the highlighted flag was cleared, so
 * whatever else alters its look must clear that flag first.
 */
#include "app/ui_kit/markdown/markdown_code_block.h"

#include "app/core/logger.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/markdown/rich_text_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_controller.h" // theme_provider.h holds a QPointer to it
#include "app/ui_kit/theme_provider.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana {
namespace {

constexpr int codePixelSize = 13;
constexpr qreal cornerRadius = 8.0;

struct RunStyle
{
    QColor colour;
    int weight = 400;
};

// The first matching row wins, so the order of the checks is part of the look.
RunStyle runStyle(const QString &cls, const AppPalette &p)
{
    // Compares the whole class name, case included: "title" matches its row, but "title.function"
    // would fall through to the default at the end.
    const auto is = [&cls](std::initializer_list<const char *> names) {
        for (const char *n : names)
            if (cls == QLatin1String(n))
                return true;
        return false;
    };
    if (is({"keyword", "attr"}))
        return {p.accent, 600};
    if (is({"string", "addition"}))
        return {p.success};
    if (is({"comment", "doctype", "meta"}))
        return {p.textTertiary};
    if (is({"number", "literal"}))
        return {p.warning};
    if (is({"title", "section"}))
        return {p.accent, 700};
    if (is({"variable", "template-variable"}))
        return {p.danger};
    if (is({"subst", "type"}))
        return {p.accent};
    if (is({"built_in", "builtin-name"})) {
        // 80 % accent, flattened onto the panel fill so the rich text needs no alpha
        const QColor a = p.accent, b = p.background;
        // Each channel is mixed separately: an accent value of 0.5 over a background value of 1.0
        // gives 0.4 + 0.2 = 0.6.
        return {QColor::fromRgbF(a.redF() * 0.8f + b.redF() * 0.2f, a.greenF() * 0.8f + b.greenF() * 0.2f,
                                 a.blueF() * 0.8f + b.blueF() * 0.2f)};
    }
    if (is({"deletion"}))
        return {p.danger};
    if (is({"symbol", "selector-id", "selector-class"}))
        return {p.textTertiary};
    return {p.textPrimary};
}

// Splits before escaping, so the inserted break tags stay markup while any '<' or '&' in the code
// becomes text. A trailing newline still counts: "a\n" gives "a<br/>".
void appendCodeText(QString &html, const QString &text)
{
    const auto lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            html += QLatin1String("<br/>");
        html += lines[i].toHtmlEscaped();
    }
}

} // namespace

MarkdownCodeBlock::MarkdownCodeBlock(const QString &code, const std::optional<QString> &language, QWidget *parent)
    : QWidget(parent)
    , m_code(code)
    , m_language(language)
{
    auto *outer = new QVBoxLayout(this);
    // The one pixel margin keeps the child widgets off the border that paintEvent() strokes along
    // the edge.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);

    m_header = new QWidget(this);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(12, 6, 12, 6);
    header->setSpacing(12);
    m_languageLabel = new QLabel(m_header);
    m_languageLabel->setObjectName(QStringLiteral("languageLabel"));
    m_toggleButton = new TextButton(QString(), [this] { toggleExpanded(); }, m_header);
    m_toggleButton->setObjectName(QStringLiteral("toggleButton"));
    m_copyButton = new TextButton(QString(), [this] { copyToClipboard(); }, m_header);
    m_copyButton->setObjectName(QStringLiteral("copyButton"));
    for (TextButton *button : {m_toggleButton, m_copyButton})
        button->setLabelSize(12);
    header->addWidget(m_languageLabel);
    header->addStretch(1);
    header->addWidget(m_toggleButton);
    header->addWidget(m_copyButton);
    outer->addWidget(m_header);

    m_body = new RichTextLabel(this);
    m_body->setObjectName(QStringLiteral("codeBody"));
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_body->setContentsMargins(12, 10, 12, 10);
    outer->addWidget(m_body);

    // Must come last: it uses all the child widgets, and it gives the buttons, created with empty
    // labels, their text and the body its content.
    restyle();
}

void MarkdownCodeBlock::setCode(const QString &code, const std::optional<QString> &language)
{
    if (code == m_code && language == m_language)
        return;
    const bool languageChanged = language != m_language;
    // Read before m_code is replaced, because isLong() looks at it. Growing from six to seven
    // non-blank lines flips the result, and the toggle button has to appear.
    const bool wasLong = isLong();
    m_code = code;
    m_language = language;
    if (languageChanged)
        m_highlighted = false;
    // The header's buttons ask for a new layout of the whole answer whenever
    // they are set: a block growing line by line leaves them alone.
    if (languageChanged || wasLong != isLong())
        updateHeader();
    updateBody();
}

bool MarkdownCodeBlock::isLongCode(const QString &code)
{
    int nonBlank = 0;
    for (const auto line : QStringView(code).split(QLatin1Char('\n'))) {
        // Blank lines fail the first test and so never raise the count; the scan stops at the
        // seventh non-blank line.
        if (!line.trimmed().isEmpty() && ++nonBlank > collapsedLineCount)
            return true;
    }
    return false;
}

QString MarkdownCodeBlock::shownCodeFor(const QString &code, bool expanded)
{
    if (expanded || !isLongCode(code))
        return code;
    // The cut counts blank lines too, unlike the length test: with two blank lines among the first
    // six, four lines of code remain visible. Long code has at least seven lines, so something is
    // always cut here.
    return code.split(QLatin1Char('\n')).mid(0, collapsedLineCount).join(QLatin1Char('\n')) + QStringLiteral("\n...");
}

QList<HighlightRun> MarkdownCodeBlock::highlight(const QString &code, const std::optional<QString> &language)
{
    auto runs = CodeHighlighter::parse(code, language.value_or(QStringLiteral("plaintext")));
    if (!runs)
        runs = CodeHighlighter::parse(code, QStringLiteral("plaintext"));
    if (!runs) {
        Logger::debug(QStringLiteral("Code highlight failed: no plaintext rules"));
        // An empty list makes bodyHtml() take its uncoloured branch, so the code still shows.
        return {};
    }
    return *runs;
}

// The body needs no forced refresh: for long code the shown text changes with the flag, and for
// short code it stays equal and updateBody() returns early.
void MarkdownCodeBlock::toggleExpanded()
{
    m_expanded = !m_expanded;
    updateHeader();
    updateBody();
}

void MarkdownCodeBlock::copyToClipboard()
{
    // Takes the full code, even while the panel is collapsed and shows only its start and the
    // dots.
    QGuiApplication::clipboard()->setText(m_code);
    m_copied = true;
    updateHeader();
    // Each copy has its own reset; a second tap does not extend the first one.
    QTimer::singleShot(m_copiedDuration, this, [this] {
        // With the default two seconds, copies at 0 s and 1.5 s end the copied state at 2 s, by
        // the first timer. The block is the timer's context object, so this does not run once the
        // block is destroyed.
        m_copied = false;
        updateHeader();
    });
}

bool MarkdownCodeBlock::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (isThemeEvent(event))
        restyle();
    return handled;
}

void MarkdownCodeBlock::restyle()
{
    const AppPalette &p = AppPalette::of(this);
    applyTextStyle(m_languageLabel, textStyle(11, QFont::Medium, p.textTertiary));
    m_highlighted = false; // run colours are baked into the body text
    updateHeader();
    updateBody();
    update();
}

void MarkdownCodeBlock::setGrowing(bool growing) { m_body->setGrowing(growing); }

void MarkdownCodeBlock::updateHeader()
{
    m_languageLabel->setText(m_language.value_or(QString()));
    m_languageLabel->setVisible(m_language.has_value());
    m_toggleButton->setVisible(isLong());
    m_toggleButton->setLabel(m_expanded ? QStringLiteral("收起") : QStringLiteral("展开全部"));
    m_copyButton->setLabel(m_copied ? QStringLiteral("已复制") : QStringLiteral("复制"));
    // A local copy lets the colour function hold a plain value instead of a pointer to this block;
    // it then picks from whichever palette it is given.
    const bool copied = m_copied;
    m_copyButton->setColor([copied](const AppPalette &palette) { return copied ? palette.success : palette.accent; });
}

void MarkdownCodeBlock::updateBody()
{
    const QString shown = shownCode();
    // A collapsed block that grows below its sixth line shows the same text: skip the work.
    if (m_highlighted && shown == m_highlightedCode)
        return;
    // Stored before the HTML is built, since bodyHtml() reads both this text and the runs from the
    // members.
    m_highlightedCode = shown;
    m_runs = highlight(shown, m_language);
    m_highlighted = true;
    m_body->setRichText(bodyHtml(AppPalette::of(this)));
}

QString MarkdownCodeBlock::bodyHtml(const AppPalette &p) const
{
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pre-wrap keeps indentation and repeated spaces, which rich text would otherwise collapse,
    // and still lets long lines wrap.
    QString html = QStringLiteral("<div style=\"white-space:pre-wrap;line-height:150%;font-family:'%1';"
                                  "font-size:%2px;color:%3;\">")
                       .arg(mono.family().toHtmlEscaped(), QString::number(codePixelSize),
                            p.textPrimary.name(QColor::HexRgb));
    if (m_runs.isEmpty()) {
        appendCodeText(html, m_highlightedCode);
    } else {
        for (const auto &run : m_runs) {
            const RunStyle style = runStyle(run.className, p);
            html += QStringLiteral("<span style=\"color:%1;font-weight:%2;\">")
                        .arg(style.colour.name(QColor::HexRgb), QString::number(style.weight));
            appendCodeText(html, run.text);
            html += QLatin1String("</span>");
        }
    }
    html += QLatin1String("</div>");
    return html;
}

void MarkdownCodeBlock::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset centres the one pixel border on whole pixels: in a widget 100 wide the
    // frame runs from 0.5 to 99.5, and the stroke covers 0 to 1 and 99 to 100.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath panel;
    panel.addRoundedRect(frame, cornerRadius, cornerRadius);
    painter.fillPath(panel, p.background);

    // The header strip is clipped by the rounded panel, so only its top corners round.
    const qreal headerBottom = m_header->geometry().bottom() + 1;
    painter.save();
    painter.setClipPath(panel);
    painter.fillRect(QRectF(frame.left(), frame.top(), frame.width(), headerBottom - frame.top()),
                     withAlpha(p.background, 0.5));
    painter.setPen(QPen(p.border, 1));
    // QRect::bottom() is the last row inside the header, hence the 1 added above. A header at y 1
    // with height 30 gives 31, and the line is centred at 30.5, on the header's own last row.
    painter.drawLine(QPointF(frame.left(), headerBottom - 0.5), QPointF(frame.right(), headerBottom - 0.5));
    painter.restore();

    // Stroked after restore(), because the clip would cut off the outer half of the border.
    painter.setPen(QPen(p.border, 1));
    painter.drawPath(panel);
}

} // namespace corvana

#include "moc_markdown_code_block.cpp"
