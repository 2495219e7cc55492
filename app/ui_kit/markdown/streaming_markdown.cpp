#include "app/ui_kit/markdown/streaming_markdown.h"

#include "app/core/logger.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/markdown/markdown_code_block.h"
#include "app/ui_kit/markdown/rich_text_label.h"
#include "app/ui_kit/theme_controller.h" // theme_provider.h holds a QPointer to it
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace corvana {
namespace {

const QString &logTag()
{
    static const QString tag = QStringLiteral("StreamingMarkdown");
    return tag;
}

// A column that gives each block the height its text needs at the column's
// width, whatever height the column has: given less, the last blocks overflow
// instead of every block being squeezed; given more, the rest stays empty
// below instead of every block (a code panel too) being stretched. A growing
// answer is laid out once in its old height before its host gives it the new
// one, and a short one sits in a tall chat area: either way the blocks above
// would otherwise move by a few pixels and be painted again on each frame.
class BlockColumn : public QVBoxLayout
{
public:
    using QVBoxLayout::QVBoxLayout;

    void setGeometry(const QRect &rect) override
    {
        QRect r = rect;
        if (hasHeightForWidth())
            r.setHeight(heightForWidth(r.width()));
        QVBoxLayout::setGeometry(r);
    }

    // QBoxLayout remembers the height for one width only, and a frame asks for
    // three or four (this column, the scroll area's hint, its viewport): each
    // other width walks every block again.
    int heightForWidth(int width) const override { return heightsAt(width).height; }
    int minimumHeightForWidth(int width) const override { return heightsAt(width).minimum; }

    void invalidate() override
    {
        m_heights.clear();
        QVBoxLayout::invalidate();
    }

private:
    struct Heights
    {
        int width;
        int height;
        int minimum;
    };

    const Heights &heightsAt(int width) const
    {
        for (const Heights &h : m_heights) {
            if (h.width == width)
                return h;
        }
        if (m_heights.size() == 4)
            m_heights.removeFirst();
        // QBoxLayout's minimum comes from its last height computation, which it
        // repeats through this heightForWidth(): the entry is there to answer it.
        m_heights.append(Heights{width, QVBoxLayout::heightForWidth(width), -1});
        const qsizetype index = m_heights.size() - 1;
        const int minimum = QVBoxLayout::minimumHeightForWidth(width);
        m_heights[index].minimum = minimum;
        return m_heights[index];
    }

    mutable QList<Heights> m_heights;
};

} // namespace

StreamingMarkdown::StreamingMarkdown(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new BlockColumn(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(m_sheet.blockSpacing);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Growing by a line must not repaint every block above it: only the newly
    // exposed strip and the blocks that changed are painted again.
    setAttribute(Qt::WA_StaticContents);

    connect(&m_revealTimer, &QTimer::timeout, this, &StreamingMarkdown::revealTick);
    m_renderTimer.setSingleShot(true);
    connect(&m_renderTimer, &QTimer::timeout, this, &StreamingMarkdown::render);
}

StreamingMarkdown::~StreamingMarkdown() = default;

StreamingMarkdown::RevealPlan StreamingMarkdown::planReveal(int remaining, std::chrono::milliseconds span,
                                                            int ticksPerSecond)
{
    if (remaining <= 0)
        return {};
    const double spanMs = static_cast<double>(std::max<qint64>(span.count(), 1));
    const double interval = std::min(spanMs / remaining, 1000.0 / std::max(ticksPerSecond, 1));
    const double ticksInSpan = spanMs / interval;
    // The epsilon keeps 1.0000000001 (rounding in the division) from becoming a step of 2.
    const int step = std::clamp(static_cast<int>(std::ceil(remaining / ticksInSpan - 1e-9)), 1, 12);
    return {static_cast<int>(std::lround(interval)), step};
}

bool StreamingMarkdown::isWebLink(const QString &target)
{
    if (target.trimmed().isEmpty())
        return false;
    const QUrl url(target);
    const QString scheme = url.scheme(); // QUrl keeps schemes in lower case
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

void StreamingMarkdown::setContent(const QString &text, bool animate)
{
    if (m_started && animate == m_animate && text == m_source.text())
        return;
    m_started = true;
    m_source.setText(text);
    m_animate = animate;
    scheduleReveal();
}

void StreamingMarkdown::setMarkdownStyleSheet(const MarkdownStyleSheet &sheet)
{
    if (sheet == m_sheet)
        return;
    m_sheet = sheet;
    m_layout->setSpacing(sheet.blockSpacing);
    requestRender();
}

void StreamingMarkdown::setTicksPerSecond(int ticksPerSecond) { m_ticksPerSecond = std::max(ticksPerSecond, 1); }

void StreamingMarkdown::setRevealSpan(std::chrono::milliseconds span) { m_revealSpan = span; }

void StreamingMarkdown::setManualReveal(bool manual)
{
    m_manualReveal = manual;
    if (manual)
        m_revealTimer.stop();
    else if (m_revealing)
        m_revealTimer.start(m_plan.intervalMs);
}

void StreamingMarkdown::scheduleReveal()
{
    m_revealTimer.stop();
    m_revealing = false;
    const int total = m_source.count();
    if (!m_animate) {
        m_shown = total;
    } else {
        if (m_shown > total)
            m_shown = 0; // a shorter text is revealed again from its first character
        if (m_shown < total) {
            m_plan = planReveal(total - m_shown, m_revealSpan, m_ticksPerSecond);
            m_revealing = true;
            if (!m_manualReveal)
                m_revealTimer.start(m_plan.intervalMs);
        }
    }
    requestRender();
}

void StreamingMarkdown::revealTick()
{
    const int total = m_source.count();
    if (m_shown < total)
        m_shown = std::clamp(m_shown + m_plan.step, 0, total);
    if (m_shown >= total) {
        m_revealTimer.stop();
        m_revealing = false;
    }
    // Ticks only move the count; the rebuild waits for the next frame.
    requestRender();
}

void StreamingMarkdown::requestRender()
{
    m_dirty = true;
    if (m_renderTimer.isActive())
        return;
    const qint64 sinceLast = m_sinceRender.isValid() ? m_sinceRender.elapsed() : frameInterval.count();
    m_renderTimer.start(static_cast<int>(std::max<qint64>(0, frameInterval.count() - sinceLast)));
}

void StreamingMarkdown::flush()
{
    if (!m_dirty)
        return;
    m_renderTimer.stop();
    render();
}

void StreamingMarkdown::render()
{
    m_dirty = false;
    m_sinceRender.start();
    const bool cursor = m_animate && m_shown < m_source.count();
    const QString source = cursor ? m_source.left(m_shown) + cursorText() : m_source.text();
    const MarkdownHtmlStyle style = currentHtmlStyle();
    if (m_renderCount > 0 && source == m_renderedSource && style == m_renderedStyle)
        return;
    // Only the text after the last settled block is parsed again; only changed blocks are laid out again.
    applyBlocks(m_parser.parse(source, style), cursor);
    m_renderedSource = source;
    m_renderedStyle = style;
    ++m_renderCount;
}

void StreamingMarkdown::applyBlocks(const QList<MarkdownBlock> &blocks, bool lastGrowing)
{
    const auto count = static_cast<size_t>(blocks.size());
    for (size_t i = 0; i < count; ++i) {
        const MarkdownBlock &block = blocks[static_cast<qsizetype>(i)];
        if (i < m_entries.size()) {
            Entry &entry = m_entries[i];
            if (entry.block == block)
                continue;
            if (entry.block.kind == block.kind) {
                updateBlockWidget(entry.widget, block);
            } else {
                delete entry.widget;
                entry.widget = createBlockWidget(block);
                m_layout->insertWidget(static_cast<int>(i), entry.widget);
            }
            entry.block = block;
        } else {
            auto *widget = createBlockWidget(block);
            m_layout->addWidget(widget);
            m_entries.push_back(Entry{block, widget});
        }
    }
    while (m_entries.size() > count) {
        delete m_entries.back().widget;
        m_entries.pop_back();
    }
    // The block the cursor types into changes every frame until the next one starts.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const bool growing = lastGrowing && i + 1 == m_entries.size();
        if (m_entries[i].block.kind == MarkdownBlock::Kind::code)
            static_cast<MarkdownCodeBlock *>(m_entries[i].widget)->setGrowing(growing);
        else
            static_cast<RichTextLabel *>(m_entries[i].widget)->setGrowing(growing);
    }
}

QWidget *StreamingMarkdown::createBlockWidget(const MarkdownBlock &block)
{
    if (block.kind == MarkdownBlock::Kind::code)
        return new MarkdownCodeBlock(block.code, block.language, this);
    auto *label = new RichTextLabel(this);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    label->setOpenExternalLinks(false);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(label, &QLabel::linkActivated, this, &StreamingMarkdown::openLink);
    label->setRichText(block.html);
    return label;
}

void StreamingMarkdown::updateBlockWidget(QWidget *widget, const MarkdownBlock &block)
{
    if (block.kind == MarkdownBlock::Kind::code)
        static_cast<MarkdownCodeBlock *>(widget)->setCode(block.code, block.language);
    else
        static_cast<RichTextLabel *>(widget)->setRichText(block.html);
}

QWidget *StreamingMarkdown::blockWidget(int index) const
{
    if (index < 0 || index >= blockCount())
        return nullptr;
    return m_entries[static_cast<size_t>(index)].widget;
}

MarkdownHtmlStyle StreamingMarkdown::currentHtmlStyle() const
{
    const AppPalette &p = AppPalette::of(this);
    MarkdownHtmlStyle style;
    style.sheet = m_sheet;
    style.text = p.textPrimary;
    style.secondaryText = p.textSecondary;
    style.link = p.accent;
    style.border = p.border;
    style.codeFill = p.surfaceHover;
    style.headerFill = p.surfaceHover;
    style.monospaceFamily = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return style;
}

bool StreamingMarkdown::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // Colours are baked into the blocks' rich text, so a new palette means a new render.
    if (isThemeEvent(event) && m_renderCount > 0 && currentHtmlStyle() != m_renderedStyle)
        requestRender();
    return handled;
}

void StreamingMarkdown::openLink(const QString &target)
{
    if (!isWebLink(target)) {
        notice(QStringLiteral("不支持打开此类链接"));
        Q_EMIT unsupportedLink(target);
        return;
    }
    bool opened = false;
    try {
        opened = QDesktopServices::openUrl(QUrl(target));
    } catch (const std::exception &e) {
        // A URL handler installed by the app may throw; the user only sees the notice.
        Logger::error(QStringLiteral("打开链接失败: ") + target, logTag(), QString::fromUtf8(e.what()));
    }
    if (!opened) {
        notice(QStringLiteral("无法打开链接"));
        Q_EMIT linkOpenFailed(target);
    }
}

void StreamingMarkdown::notice(const QString &text)
{
    ToastOptions options;
    options.type = CorvanaToastType::info;
    showToast(this, text, std::move(options));
}

} // namespace corvana

#include "moc_streaming_markdown.cpp"
