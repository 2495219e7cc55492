#pragma once

#include "app/agent/memory/memory_records.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace corvana {

class CorvanaButton;
class MemoryChip;

// The second line of a cloud memory row: the key (when it differs from the
// value), the source and the day ("3/7"), those present, joined by " · ".
[[nodiscard]] QString memorySubtitle(const CloudMemory &memory);
// "corvana-memories-YYYYMMDD-HHmm.json" of `now` in local time.
[[nodiscard]] QString memoryExportFileName(const QDateTime &now);
// The chosen path with ".json" appended unless it already ends with it.
[[nodiscard]] QString memoryExportPath(const QString &picked);
// {"preferences", "decisions", "entities"} indented by two spaces.
[[nodiscard]] QString memoryExportText(const MemoryExport &exported);

// The memories of one category grouped by day, newest first.
class MemoryTimeline : public QWidget
{
    Q_OBJECT
public:
    MemoryTimeline(std::vector<CloudMemory> memories, std::function<void(const QString &id)> onDelete,
                   QWidget *parent = nullptr);
    // Each day's label with the ids of its memories, in shown order.
    [[nodiscard]] const std::vector<std::pair<QString, QStringList>> &groups() const { return m_groups; }

private:
    std::vector<std::pair<QString, QStringList>> m_groups;
};

// The memories kept on this device: the count of all, the first 50 listed.
class LocalMemoriesCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int shownAtMost = 50;
    LocalMemoriesCard(const std::vector<LocalMemory> &memories, std::function<void(const LocalMemory &)> onDelete,
                      QWidget *parent = nullptr);
    [[nodiscard]] int rowCount() const { return m_rows; }

private:
    int m_rows = 0;
};

// "记忆导出": the export text to copy or to save as a JSON file.
class MemoryExportDialog : public QWidget
{
    Q_OBJECT
public:
    using ClipboardWrite = std::function<bool(const QString &text)>;

    explicit MemoryExportDialog(QString text, QWidget *parent = nullptr);

    // Shows the dialog over `context`'s window; resolves when it closes.
    static QCoro::Task<> present(QWidget *context, QString text, ClipboardWrite clipboard = {});

    void copyToClipboard();
    QCoro::Task<> saveToFile();
    void setClipboardWrite(ClipboardWrite write) { m_clipboard = std::move(write); }

    [[nodiscard]] const QString &text() const { return m_text; }
    [[nodiscard]] bool isSaving() const { return m_saving; }
    [[nodiscard]] CorvanaButton *saveButton() const { return m_save; }

private:
    QString m_text;
    bool m_saving = false;
    ClipboardWrite m_clipboard;
    CorvanaButton *m_save = nullptr;
};

// "AI 记忆管理": the counts, one category as a list or a timeline, the
// device's memories, deletes and the JSON export.
class MemorySettings : public QWidget
{
    Q_OBJECT
public:
    explicit MemorySettings(QWidget *parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> deleteCloudMemory(QString id);
    QCoro::Task<> deleteLocalMemory(LocalMemory memory);
    void reloadLocalMemories();
    QCoro::Task<> exportAll();
    void setCategory(int category);
    void setTimeline(bool on);
    // The export dialog's clipboard (tests give their own).
    void setClipboardWrite(MemoryExportDialog::ClipboardWrite write) { m_clipboard = std::move(write); }

    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] const std::vector<CloudMemory> &preferences() const { return m_preferences; }
    [[nodiscard]] const std::vector<CloudMemory> &decisions() const { return m_decisions; }
    [[nodiscard]] const std::vector<CloudMemory> &entities() const { return m_entities; }
    [[nodiscard]] const std::vector<LocalMemory> &localMemories() const { return m_local; }
    [[nodiscard]] int category() const { return m_category; }
    [[nodiscard]] bool timeline() const { return m_timeline; }
    // Preference, decision and entity counts as the overview shows them.
    [[nodiscard]] std::vector<int> counts() const;
    [[nodiscard]] QWidget *content() const { return m_content; }

private:
    void rebuild();
    [[nodiscard]] const std::vector<CloudMemory> &shown() const;
    QWidget *buildOverview(QWidget *parent);
    QWidget *buildCategoryBar(QWidget *parent);
    QWidget *buildCategoryContent(QWidget *parent);

    bool m_loading = true;
    std::optional<QString> m_error;
    std::vector<CloudMemory> m_preferences;
    std::vector<CloudMemory> m_decisions;
    std::vector<CloudMemory> m_entities;
    std::vector<LocalMemory> m_local;
    int m_category = 0;
    bool m_timeline = false;
    quint64 m_generation = 0;
    MemoryExportDialog::ClipboardWrite m_clipboard;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
};

// The page of "/memory-settings": the settings in a frame with the back arrow.
[[nodiscard]] QWidget *buildMemorySettingsPage();

} // namespace corvana
