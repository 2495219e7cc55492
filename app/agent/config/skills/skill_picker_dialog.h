#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace corvana {

class BusyRing;
class CorvanaButton;
class SearchInput;
class StyledLabel;

// A skill the composer can invoke: what the picker hands back and what the
// slash-command list holds. Cloud skills have no local command.
struct SlashCommandItem
{
    QString id;
    QString name;
    QString icon;
    QString commandKey;
    QString localCommand;
};
using SlashCommandEntry = SlashCommandItem;

// The enabled installed skills, then the cache's cloud skills that carry a skill id.
[[nodiscard]] QList<SlashCommandItem> loadSlashCommandEntries();

// The modal skill picker: a search over names and commands, a busy ring while
// the list loads, and the failure with a retry.
class SkillPickerDialog : public QWidget
{
    Q_OBJECT
public:
    // Nothing when the list could not be loaded.
    using Loader = std::function<QCoro::Task<std::optional<QList<SlashCommandItem>>>()>;
    using OnClose = std::function<void(std::optional<SlashCommandItem>)>;

    SkillPickerDialog(Loader loader, OnClose onClose, QWidget *parent = nullptr);

    // Null loader: loadSlashCommandEntries.
    static QCoro::Task<std::optional<SlashCommandItem>> open(QWidget *context, Loader loader = {});

    [[nodiscard]] QList<QWidget *> actions() const { return {}; }
    QCoro::Task<> cancel();
    QCoro::Task<> reload();
    void choose(const SlashCommandItem &item);
    void setQuery(const QString &query);

    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool showsError() const;
    [[nodiscard]] CorvanaButton *retryButton() const { return m_retry; }
    [[nodiscard]] SearchInput *searchInput() const { return m_search; }
    // The entries shown for the query now.
    [[nodiscard]] QList<SlashCommandItem> visibleEntries() const;

private:
    void rebuildList();

    Loader m_loader;
    OnClose m_onClose;
    std::optional<QList<SlashCommandItem>> m_entries;
    QString m_query;
    bool m_loading = false;
    quint64 m_generation = 0;
    SearchInput *m_search = nullptr;
    BusyRing *m_ring = nullptr;
    QWidget *m_errorBox = nullptr;
    CorvanaButton *m_retry = nullptr;
    StyledLabel *m_empty = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
};

} // namespace corvana
