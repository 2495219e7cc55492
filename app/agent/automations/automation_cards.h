#pragma once

#include "app/core/json.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"

#include <QFont>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace corvana {

class BusyRing;
class CorvanaButton;
class IconButton;
class StatusBadge;
class StyledLabel;
class ToggleSwitch;

// One entry of the quick-create panel; the backend fills the rest from its preset.
struct AutomationTemplate
{
    QString id;
    QString name;
    QString description;
    Glyph icon;
    QString colorKey;
};
[[nodiscard]] const QList<AutomationTemplate> &automationTemplates();
// "primary" the palette's primary, "brandGradientEnd" the fixed violet, anything else warning.
[[nodiscard]] QColor automationTemplateColor(const QString &key, const AppPalette &palette);

// "M/D HH:MM" of the card; "MM/DD HH:MM" of the tile (an unparsable text cut to 16).
[[nodiscard]] QString automationListTime(const QString &text);

// A square of a colour at 10% with a glyph in that colour (templates, tile state).
class TintedGlyphSquare : public QWidget
{
    Q_OBJECT
public:
    using ColorFn = std::function<QColor(const AppPalette &)>;
    TintedGlyphSquare(Glyph glyph, ColorFn color, int side, int glyphSize, QWidget *parent = nullptr);
    [[nodiscard]] Glyph glyph() const { return m_glyph; }
    [[nodiscard]] QColor color() const;
    void setLook(Glyph glyph, ColorFn color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_glyph;
    ColorFn m_color;
    int m_glyphSize;
};

// "快速创建": the three templates and the custom-create button.
class QuickCreateCard : public QWidget
{
    Q_OBJECT
public:
    QuickCreateCard(std::function<void()> onCustomCreate, std::function<void(QString)> onCreateTemplate,
                    QWidget *parent = nullptr);
};

// One automation of the settings page. Its texts are painted and its few
// controls placed by hand: 200 of them in one list must build and lay out fast.
// A redraw takes new inputs in place, so the list is laid out again only when
// the tile's height changes.
class AutomationListTile : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        Json automation;
        std::function<void()> onRunNow;
        std::function<void(bool)> onToggle;
        std::function<void()> onDelete;
        std::function<void()> onEdit;
        bool showDivider = false;
        bool running = false;
        bool busy = false;
        std::optional<QString> statusNote;
    };
    explicit AutomationListTile(Inputs inputs, QWidget *parent = nullptr);

    void setInputs(Inputs inputs);
    [[nodiscard]] bool isPromptExpanded() const { return m_expanded; }
    void setPromptExpanded(bool expanded);
    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] QStringList detailLines() const;
    [[nodiscard]] IconButton *promptToggle() const { return m_promptToggle; }
    // Null while the run-now spinner stands in for it.
    [[nodiscard]] IconButton *runButton() const { return m_inputs.running ? nullptr : m_run; }
    // Null while the busy spinner stands in for it.
    [[nodiscard]] IconButton *deleteButton() const { return m_inputs.busy ? nullptr : m_delete; }
    [[nodiscard]] ToggleSwitch *toggle() const { return m_switch; }
    [[nodiscard]] TintedGlyphSquare *stateMark() const { return m_state; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Detail
    {
        QString text;
        QColor AppPalette::*role;
        int advance = 0;
    };
    void apply(const Json *previous);
    void readFonts();
    void readAdvances();
    void buildPanel();
    void place();
    void refit();
    [[nodiscard]] int textWidth(int width) const;
    [[nodiscard]] int rowHeight(int width) const;
    void measure(int width) const;

    Inputs m_inputs;
    bool m_expanded = false;
    QString m_title;
    QList<Detail> m_details;
    int m_fittedHeight = -1;
    // Wrapped heights of the detail lines at one width: the list asks often.
    mutable int m_metricsWidth = -1;
    mutable QList<int> m_detailHeights;
    mutable int m_rowHeight = 0;
    int m_titleAdvance = 0;
    QSize m_badgeSize;
    QFont m_titleFont;
    QFont m_detailFont;
    TintedGlyphSquare *m_state = nullptr;
    StatusBadge *m_badge = nullptr;
    IconButton *m_promptToggle = nullptr;
    IconButton *m_run = nullptr;
    QWidget *m_runSpinner = nullptr;
    ToggleSwitch *m_switch = nullptr;
    IconButton *m_delete = nullptr;
    QWidget *m_busySpinner = nullptr;
    QWidget *m_panel = nullptr;
};

// One automation of the workspace tab (bordered, radius 8); it disables nothing.
// Name, description and schedule are painted; only the controls are widgets.
class AutomationCard : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        Json automation;
        std::function<void(bool)> onToggle;
        std::function<void()> onRunNow;
        std::function<void()> onHistory;
        std::function<void()> onDelete;
        std::function<void()> onEdit;
    };
    explicit AutomationCard(Inputs inputs, QWidget *parent = nullptr);

    [[nodiscard]] QString scheduleLine() const;
    [[nodiscard]] std::optional<QString> nextRunText() const;
    [[nodiscard]] bool isPromptExpanded() const { return m_panel != nullptr && !m_panel->isHidden(); }
    [[nodiscard]] ToggleSwitch *toggle() const { return m_switch; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Rows
    {
        int top = 0;         // name and switch
        int description = 0; // 0 without one
        int schedule = 0;    // one line, or two when the next run goes below
        bool nextBelow = false;
        int toggle = 0;
        int panel = 0;       // 0 while closed
        int actions = 0;     // every line of the wrapped buttons
        QList<QPoint> actionAt{}; // from the actions' top left
        QPoint deleteAt{};
    };
    [[nodiscard]] const Rows &rows(int width) const;
    void togglePrompt();
    void readControlSizes();
    void place();
    void readFonts();

    Inputs m_inputs;
    QString m_name;
    QString m_description;
    QString m_schedule;
    std::optional<QString> m_next;
    int m_scheduleAdvance = 0;
    int m_nextAdvance = 0;
    mutable int m_rowsWidth = -1;
    mutable Rows m_rows{};
    QFont m_nameFont;
    QFont m_smallFont;
    ToggleSwitch *m_switch = nullptr;
    CorvanaButton *m_promptToggle = nullptr;
    QList<QWidget *> m_actions;
    QSize m_toggleSize;
    QList<QSize> m_actionSizes;
    IconButton *m_delete = nullptr;
    QWidget *m_panel = nullptr;
};

// One past run: status dot and label, the summary, time and credits.
class AutomationRunRow : public QWidget
{
    Q_OBJECT
public:
    explicit AutomationRunRow(const Json &run, QWidget *parent = nullptr);
    [[nodiscard]] QString label() const;
    [[nodiscard]] QColor statusColor() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_status;
    StyledLabel *m_title;
    StyledLabel *m_subtitle;
};

// The quick-add block: "快捷添加: " over three small ghost buttons 8 apart.
class AutomationQuickAdd : public QWidget
{
    Q_OBJECT
public:
    AutomationQuickAdd(std::function<void(QString)> onPreset, bool enabled, QWidget *parent = nullptr);
    [[nodiscard]] QList<CorvanaButton *> buttons() const { return m_buttons; }

private:
    QList<CorvanaButton *> m_buttons;
};

using AutomationRunsLoader = std::function<QCoro::Task<std::optional<QList<Json>>>()>;

// The content of the run-history dialog (500 × 400): failed, empty, list or loading.
class AutomationRunsView : public QWidget
{
    Q_OBJECT
public:
    AutomationRunsView(std::optional<QList<Json>> initialRuns, AutomationRunsLoader loader, QWidget *parent = nullptr);
    enum class State { failed, empty, list, loading };
    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] int builtRows() const;
    [[nodiscard]] CorvanaButton *retryButton() const { return m_retry; }
    [[nodiscard]] QScrollArea *scrollArea() const { return m_scroll; }
    QCoro::Task<> retry();

private:
    void rebuild();
    void buildMoreRows();

    std::optional<QList<Json>> m_runs;
    AutomationRunsLoader m_loader;
    bool m_loading = false;
    State m_state = State::failed;
    QVBoxLayout *m_layout;
    CorvanaButton *m_retry = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_rows = nullptr;
    int m_built = 0;
};

// The run history as a modal dialog (540); completes when it closes.
QCoro::Task<> showAutomationRunsDialog(QWidget *context, QString title, std::optional<QList<Json>> initialRuns,
                                       AutomationRunsLoader loader);

} // namespace corvana
