#pragma once

#include "app/ui_kit/markdown/grapheme_text.h"
#include "app/ui_kit/markdown/markdown_parser.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <vector>

class QVBoxLayout;

namespace corvana {

// Shows Markdown that may still be growing: new text is revealed at a steady
// pace with a block cursor behind it, web links open in the browser and code
// blocks get their own panels. Owns one child widget per top-level block and
// rebuilds only the blocks whose content changed, at most once per frame.
// Never fails: any text renders as whatever it parses to; a refused or failed
// link ends in a notice.
class StreamingMarkdown : public QWidget
{
    Q_OBJECT
public:
    struct RevealPlan
    {
        int intervalMs = 0;
        int step = 1;
        friend bool operator==(const RevealPlan &, const RevealPlan &) = default;
    };

    static constexpr std::chrono::milliseconds frameInterval{16};

    explicit StreamingMarkdown(QWidget *parent = nullptr);
    ~StreamingMarkdown() override;

    // One host rebuild: the text received so far and whether to reveal it gradually.
    // An unchanged text and flag leave a running reveal alone.
    void setContent(const QString &text, bool animate);
    void setText(const QString &text) { setContent(text, m_animate); }
    void setAnimate(bool animate) { setContent(m_source.text(), animate); }
    void setMarkdownStyleSheet(const MarkdownStyleSheet &sheet);
    void setTicksPerSecond(int ticksPerSecond);
    void setRevealSpan(std::chrono::milliseconds span);

    [[nodiscard]] QString text() const { return m_source.text(); }
    [[nodiscard]] bool animate() const { return m_animate; }
    [[nodiscard]] int shownCount() const { return m_shown; }
    [[nodiscard]] int totalCount() const { return m_source.count(); }
    [[nodiscard]] bool isRevealing() const { return m_revealing; }
    [[nodiscard]] RevealPlan currentPlan() const { return m_plan; }
    // The Markdown of the last render, cursor included.
    [[nodiscard]] const QString &renderedSource() const { return m_renderedSource; }
    [[nodiscard]] bool isCursorShown() const { return m_renderedSource.endsWith(cursorText()); }
    [[nodiscard]] int renderCount() const { return m_renderCount; }
    [[nodiscard]] int blockCount() const { return static_cast<int>(m_entries.size()); }
    [[nodiscard]] QWidget *blockWidget(int index) const;

    // Renders now when anything changed since the last render (hosts that need
    // the final size at once, tests, benchmarks).
    void flush();

    // The caller drives the reveal with revealTick() instead of the timer (tests, benchmarks).
    void setManualReveal(bool manual);
    void revealTick();

    // Opens `target` when it is a web link; otherwise, or when nothing opened it,
    // an info toast tells the user and the matching signal fires.
    void openLink(const QString &target);

    [[nodiscard]] static RevealPlan planReveal(int remaining, std::chrono::milliseconds span = std::chrono::seconds(5),
                                               int ticksPerSecond = 30);
    [[nodiscard]] static bool isWebLink(const QString &target);
    [[nodiscard]] static QString cursorText() { return QStringLiteral("\u258C"); }

Q_SIGNALS:
    void unsupportedLink(const QString &target);
    void linkOpenFailed(const QString &target);

protected:
    bool event(QEvent *event) override;

private:
    void scheduleReveal();
    void requestRender();
    void render();
    void applyBlocks(const QList<MarkdownBlock> &blocks, bool lastGrowing);
    [[nodiscard]] QWidget *createBlockWidget(const MarkdownBlock &block);
    void updateBlockWidget(QWidget *widget, const MarkdownBlock &block);
    [[nodiscard]] MarkdownHtmlStyle currentHtmlStyle() const;
    void notice(const QString &text);

    struct Entry
    {
        MarkdownBlock block;
        QWidget *widget = nullptr;
    };

    GraphemeText m_source;
    bool m_animate = false;
    bool m_started = false;
    int m_shown = 0;
    int m_ticksPerSecond = 30;
    std::chrono::milliseconds m_revealSpan{5000};
    RevealPlan m_plan;
    bool m_revealing = false;
    bool m_manualReveal = false;
    QTimer m_revealTimer;

    QTimer m_renderTimer;
    QElapsedTimer m_sinceRender;
    bool m_dirty = false;
    MarkdownStyleSheet m_sheet;
    GrowingMarkdownParser m_parser;
    MarkdownHtmlStyle m_renderedStyle;
    QString m_renderedSource;
    int m_renderCount = 0;

    QVBoxLayout *m_layout = nullptr;
    std::vector<Entry> m_entries;
};

} // namespace corvana
