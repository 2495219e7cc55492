#pragma once

#include "app/core/json.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"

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

// One automation of the settings page; redrawn whole from the host's inputs.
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

    [[nodiscard]] bool isPromptExpanded() const { return m_expanded; }
    void setPromptExpanded(bool expanded);
    [[nodiscard]] QStringList detailLines() const;
    [[nodiscard]] IconButton *promptToggle() const { return m_promptToggle; }
    [[nodiscard]] IconButton *runButton() const { return m_run; }
    [[nodiscard]] IconButton *deleteButton() const { return m_delete; }
    [[nodiscard]] ToggleSwitch *toggle() const { return m_switch; }
    [[nodiscard]] TintedGlyphSquare *stateMark() const { return m_state; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    void buildPanel();

    Inputs m_inputs;
    bool m_expanded = false;
    QVBoxLayout *m_column = nullptr;
    QList<StyledLabel *> m_details;
    TintedGlyphSquare *m_state = nullptr;
    IconButton *m_promptToggle = nullptr;
    IconButton *m_run = nullptr;
    IconButton *m_delete = nullptr;
    ToggleSwitch *m_switch = nullptr;
    QWidget *m_panel = nullptr;
};

// One automation of the workspace tab (bordered, radius 8); it disables nothing.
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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Inputs m_inputs;
    ToggleSwitch *m_switch = nullptr;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_column = nullptr;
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

// The quick-add line: "快捷添加: " and three small ghost buttons 8 apart.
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
