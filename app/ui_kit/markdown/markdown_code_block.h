#pragma once

#include "app/ui_kit/markdown/code_highlighter.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>


class QLabel;

namespace corvana {

struct AppPalette;
class RichTextLabel;
class TextButton;

// The panel of one fenced or indented code block: language label, collapse and
// copy controls, and the coloured code. Owns its child widgets; a highlighter
// failure falls back to plain text, then to uncoloured code, never to the user.
class MarkdownCodeBlock : public QWidget
{
    Q_OBJECT
public:
    static constexpr int collapsedLineCount = 6;

    explicit MarkdownCodeBlock(const QString &code, const std::optional<QString> &language,
                               QWidget *parent = nullptr);

    // New content for the same block (a streamed block growing); expanded and copied stay.
    void setCode(const QString &code, const std::optional<QString> &language);
    // The block is still being typed out (see RichTextLabel::setGrowing).
    void setGrowing(bool growing);

    [[nodiscard]] const QString &code() const { return m_code; }
    [[nodiscard]] const std::optional<QString> &language() const { return m_language; }
    [[nodiscard]] bool isLong() const { return isLongCode(m_code); }
    [[nodiscard]] bool isExpanded() const { return m_expanded; }
    [[nodiscard]] bool isCopied() const { return m_copied; }
    [[nodiscard]] QString shownCode() const { return shownCodeFor(m_code, m_expanded); }
    // The runs the body is coloured with; empty when it shows uncoloured code.
    [[nodiscard]] const QList<HighlightRun> &runs() const { return m_runs; }

    void toggleExpanded();
    void copyToClipboard();
    // How long "已复制" stays after a copy (tests shorten it).
    void setCopiedDuration(std::chrono::milliseconds duration) { m_copiedDuration = duration; }

    // More than six lines that are not blank after trimming.
    [[nodiscard]] static bool isLongCode(const QString &code);
    [[nodiscard]] static QString shownCodeFor(const QString &code, bool expanded);
    // Highlighting with the fallbacks: the language, then plain text, then none (empty).
    [[nodiscard]] static QList<HighlightRun> highlight(const QString &code, const std::optional<QString> &language);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();
    void updateHeader();
    void updateBody();
    [[nodiscard]] QString bodyHtml(const AppPalette &palette) const;

    QString m_code;
    std::optional<QString> m_language;
    bool m_expanded = false;
    bool m_copied = false;
    std::chrono::milliseconds m_copiedDuration{2000};
    QString m_highlightedCode; // the shown code `m_runs` belong to
    bool m_highlighted = false;
    QList<HighlightRun> m_runs;

    QWidget *m_header = nullptr;
    QLabel *m_languageLabel = nullptr;
    TextButton *m_toggleButton = nullptr;
    TextButton *m_copyButton = nullptr;
    RichTextLabel *m_body = nullptr;
};

} // namespace corvana
