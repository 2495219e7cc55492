#pragma once

#include "app/insights/timeline/timeline_state.h"
#include "app/ui_kit/markdown/markdown_parser.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace corvana {

class CorvanaButton;
class DialogRoute;
class IconButton;
class StreamingMarkdown;

// "3月7日 09:05".
[[nodiscard]] QString formatGeneratedAt(const DateTime &time);
// The report style of the markdown view: 15 px body at 1.75, headings 21/17/15.
[[nodiscard]] MarkdownStyleSheet reportMarkdownStyle();

// The bottom sheet of one war report: title, regenerate / copy / close, the
// generation time or the follow-ups added since, and the report as markdown.
// A snapshot: a generation finishing while it is open leaves it as it is.
class WarReportView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double openFraction = 0.85;
    static constexpr double minFraction = 0.5;
    static constexpr double maxFraction = 0.95;

    explicit WarReportView(WarReportViewInputs inputs, QWidget *parent = nullptr);

    // Over the context's window; closes with the route.
    static WarReportView *present(QWidget *context, WarReportViewInputs inputs);
    void close();

    [[nodiscard]] const WarReportViewInputs &inputs() const { return m_inputs; }
    [[nodiscard]] QString title() const;
    // "重新生成" in the header (none shown: null or hidden).
    [[nodiscard]] CorvanaButton *headerRegenerateButton() const { return m_headerRegenerate; }
    [[nodiscard]] CorvanaButton *boxRegenerateButton() const { return m_boxRegenerate; }
    [[nodiscard]] CorvanaButton *copyButton() const { return m_copy; }
    [[nodiscard]] IconButton *closeButton() const { return m_closeButton; }
    [[nodiscard]] QWidget *updateBox() const { return m_updateBox; }
    [[nodiscard]] QString infoText() const;
    [[nodiscard]] StreamingMarkdown *body() const { return m_body; }
    [[nodiscard]] QWidget *sheet() const { return m_sheet; }
    [[nodiscard]] double heightFraction() const { return m_fraction; }
    // The handle dragged by `dy` pixels (down is positive), kept within 50 % to 95 %.
    void dragHandleBy(int dy);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeSheet();
    void copyReport();

    WarReportViewInputs m_inputs;
    QWidget *m_sheet = nullptr;
    QWidget *m_handle = nullptr;
    CorvanaButton *m_headerRegenerate = nullptr;
    CorvanaButton *m_boxRegenerate = nullptr;
    CorvanaButton *m_copy = nullptr;
    IconButton *m_closeButton = nullptr;
    QWidget *m_updateBox = nullptr;
    QLabel *m_info = nullptr;
    QLabel *m_since = nullptr;
    StreamingMarkdown *m_body = nullptr;
    double m_fraction = openFraction;
    int m_dragStartY = 0;
    double m_dragStartFraction = openFraction;
    bool m_dragging = false;
};

} // namespace corvana
