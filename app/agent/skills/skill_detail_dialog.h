#pragma once

#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QVBoxLayout;

namespace corvana {

class IconButton;
class SkillGroupSelector;
class SkillPill;
class ToggleSwitch;
class DialogRoute;

// What the detail dialog shows and may do; an absent callback leaves its
// control out (or inert, for the switch).
struct SkillDetailConfig
{
    QString name;
    QString description;
    QString icon;
    QString source; // "installed", "cloud", "marketplace", "market-preview"
    bool enabled = false;
    QMap<QString, QString> files;
    QString command;
    bool needsWebSearch = false;
    std::function<void()> onWebKey;
    QString group;
    QStringList groups;
    std::function<void(const QString &)> onGroupChanged;
    std::function<void()> onOpenFolder;
    std::function<QCoro::Task<bool>(bool)> onToggle;
    std::function<QCoro::Task<bool>()> onDelete;
};

// A skill's files with SKILL.md's front matter as a table and its body as
// Markdown, the switch, the group and the folder and delete buttons. It holds
// no data of its own; what it changes goes through the config's callbacks.
class SkillDetailDialog : public QWidget
{
    Q_OBJECT
public:
    explicit SkillDetailDialog(SkillDetailConfig config, QWidget *parent = nullptr);

    // Shows the dialog over `context` until it is closed.
    static QCoro::Task<> open(QWidget *context, SkillDetailConfig config);

    void selectFile(const QString &name);
    [[nodiscard]] QString selectedFile() const { return m_selected; }
    [[nodiscard]] bool shownEnabled() const { return m_enabled; }
    [[nodiscard]] QString shownGroup() const { return m_group; }
    [[nodiscard]] ToggleSwitch *toggle() const { return m_toggle; }
    [[nodiscard]] IconButton *folderButton() const { return m_folder; }
    [[nodiscard]] IconButton *deleteButton() const { return m_delete; }
    [[nodiscard]] IconButton *closeButton() const { return m_close; }
    [[nodiscard]] SkillGroupSelector *groupSelector() const { return m_groupSelector; }
    [[nodiscard]] SkillPill *webKeyBadge() const { return m_webKey; }
    // The front-matter rows shown now (key, value), in table order.
    [[nodiscard]] QList<QPair<QString, QString>> frontMatterRows() const { return m_rows; }
    // The Markdown or plain text the viewer shows now.
    [[nodiscard]] QString viewerText() const { return m_viewerText; }

    QCoro::Task<> setEnabledFromSwitch(bool on);
    QCoro::Task<> runDelete();
    void close();

    // The route clamps it to the window, 40 from its edges.
    [[nodiscard]] QSize sizeHint() const override { return {1000, 700}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildFiles();
    void rebuildViewer();

    SkillDetailConfig m_config;
    QString m_selected = QStringLiteral("SKILL.md");
    bool m_enabled = false;
    QString m_group;
    QList<QPair<QString, QString>> m_rows;
    QString m_viewerText;
    ToggleSwitch *m_toggle = nullptr;
    IconButton *m_folder = nullptr;
    IconButton *m_delete = nullptr;
    IconButton *m_close = nullptr;
    SkillGroupSelector *m_groupSelector = nullptr;
    SkillPill *m_webKey = nullptr;
    QWidget *m_fileList = nullptr;
    QVBoxLayout *m_fileListLayout = nullptr;
    QWidget *m_viewer = nullptr;
    QVBoxLayout *m_viewerLayout = nullptr;
};

} // namespace corvana
