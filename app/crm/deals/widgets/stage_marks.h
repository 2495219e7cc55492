#pragma once

#include "app/crm/deals/stages/stage_change.h"
#include "app/ui_kit/glyph_icons.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace corvana {

struct AppPalette;

// The deal's current stage: one pill for "won" or "lost", else four steps
// (initial … negotiating) whose bars fill up to the current stage and whose
// current label is bold in its colour. A key outside the six marks nothing.
class ProjectStageBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int stepCount = 4;

    explicit ProjectStageBar(QString stage, QWidget *parent = nullptr);

    [[nodiscard]] const QString &stage() const { return m_stage; }
    [[nodiscard]] bool isPill() const;
    // The pill's text ("已成交" / "已流失") and colour; empty / invalid without one.
    [[nodiscard]] QString pillText() const;
    [[nodiscard]] QColor pillColor(const AppPalette &palette) const;
    // Position of the stage among the four steps, none outside them.
    [[nodiscard]] std::optional<int> currentStep() const;
    [[nodiscard]] QString stepLabel(int step) const;
    [[nodiscard]] bool isReached(int step) const;
    [[nodiscard]] QColor barColor(int step, const AppPalette &palette) const;
    [[nodiscard]] QColor labelColor(int step, const AppPalette &palette) const;
    [[nodiscard]] bool isLabelBold(int step) const;

    // The colour of a stage's step: initial tertiary, qualifying accent,
    // proposing warning, negotiating violet, won success, lost danger.
    [[nodiscard]] static QColor stepColor(const QString &key, const AppPalette &palette);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_stage;
};

// A stage as a small pill in the stage's badge colours ("未知" for an unknown key).
class ProjectStageBadge : public QWidget
{
    Q_OBJECT
public:
    explicit ProjectStageBadge(QString stage, QWidget *parent = nullptr);

    [[nodiscard]] QString text() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_stage;
};

// "older → newer" in one pill whose fill runs from the older stage's colour
// to the newer one's.
class StageTransitionChip : public QWidget
{
    Q_OBJECT
public:
    StageTransitionChip(QString older, QString newer, QWidget *parent = nullptr);

    [[nodiscard]] QString olderText() const;
    [[nodiscard]] QString newerText() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_older;
    QString m_newer;
};

// The strip over a follow-up card that moved its deal's stage: icon, the
// kind's words, then the transition chip; tinted by the kind.
class StageChangeBanner : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        Glyph icon;
        QString label;
        QColor foreground;
        QColor background;
        QColor line;
    };
    [[nodiscard]] static Look lookFor(StageChangeType type, const AppPalette &palette);

    StageChangeBanner(const QString &kind, QString older, QString newer, QWidget *parent = nullptr);

    [[nodiscard]] StageChangeType type() const { return m_type; }
    [[nodiscard]] QString labelText() const;
    [[nodiscard]] StageTransitionChip *chip() const { return m_chip; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StageChangeType m_type;
    StageTransitionChip *m_chip = nullptr;
};

} // namespace corvana
