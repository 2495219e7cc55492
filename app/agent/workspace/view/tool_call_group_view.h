#pragma once

#include "app/agent/workspace/session/chat_message.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/glyph_icons.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace corvana {

// The icon of a tool's rows; a wrench for every tool without one of its own.
[[nodiscard]] Glyph toolIcon(const QString &toolId);

class ToolCallRowView;

// The tool calls of one agent step as one framed group: a summary row and one
// foldable row per call. Everything is read from the calls at each render and
// the colours from the palette at each paint; any change of a call's status or
// result re-renders the group (it keeps no timer of its own).
class ToolCallGroupView : public QWidget
{
    Q_OBJECT
public:
    explicit ToolCallGroupView(QList<ToolCallPtr> calls, QWidget *parent = nullptr);
    ~ToolCallGroupView() override;

    [[nodiscard]] const QList<ToolCallPtr> &calls() const { return m_calls; }

    // What the summary row shows.
    [[nodiscard]] QString summaryText() const;
    [[nodiscard]] ProcessState summaryState() const;
    [[nodiscard]] Glyph summaryIcon() const;
    [[nodiscard]] QRect summaryRect() const;
    [[nodiscard]] QRect summaryDotRect() const;
    [[nodiscard]] QRect summaryTextRect() const;

    [[nodiscard]] int rowCount() const { return static_cast<int>(m_rows.size()); }
    [[nodiscard]] ToolCallRowView *row(int row) const;
    [[nodiscard]] bool isRowUnfolded(int row) const { return m_unfolded.contains(row); }
    // Adds or removes the row from the unfolded set; rows that cannot unfold ignore it.
    void toggleRow(int row);

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rerender();
    void layoutRows();

    QList<ToolCallPtr> m_calls;
    std::vector<ToolCallRowView *> m_rows;
    QWidget *m_summaryDot = nullptr;
    QSet<int> m_unfolded;
};

// One call's row: status dot, icon, label, duration, fold arrow and, unfolded,
// its parameters and result. Only a row with something to unfold takes taps.
class ToolCallRowView : public Clickable
{
    Q_OBJECT
public:
    ToolCallRowView(std::shared_ptr<ToolCall> call, std::function<void()> onTap, QWidget *parent);

    [[nodiscard]] QString labelText() const;
    // The final duration once ended, the whole seconds while running (from 1 s), else empty.
    [[nodiscard]] QString timeText() const;
    [[nodiscard]] ProcessState dotState() const;
    [[nodiscard]] bool isExpandable() const;
    [[nodiscard]] bool showsShimmer() const;
    [[nodiscard]] bool isUnfolded() const { return m_unfolded; }
    // The parameter lines ("key: value") and the result lines as drawn.
    [[nodiscard]] QStringList parameterLines() const;
    [[nodiscard]] QStringList resultLines() const;
    [[nodiscard]] QRect parameterBoxRect() const;
    [[nodiscard]] QRect resultBoxRect() const;
    [[nodiscard]] QRect labelRect() const;
    [[nodiscard]] QRect dotRect() const;
    // Empty unless the shimmer bar shows.
    [[nodiscard]] QRect shimmerRect() const;

    void setUnfolded(bool unfolded);
    // Re-reads the call: child indicators, cursor, accessible name.
    void refresh();

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Geometry;
    [[nodiscard]] Geometry geometryFor(int width) const;
    void placeIndicators();

    std::shared_ptr<ToolCall> m_call;
    std::function<void()> m_onTap;
    QWidget *m_dot = nullptr;
    QWidget *m_shimmer = nullptr;
    bool m_unfolded = false;
};

} // namespace corvana
