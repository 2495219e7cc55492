#pragma once

#include "app/agent/skills/local_skill.h"
#include "app/agent/skills/market_catalogue.h"
#include "app/core/json.h"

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

    bool operator==(const SlashCommandItem &) const = default;
};
using SlashCommandEntry = SlashCommandItem;

// The enabled installed skills, then the cache's cloud skills that carry a skill id.
[[nodiscard]] QList<SlashCommandItem> loadSlashCommandEntries();

// What the picker lists, read once per open, retry or installation.
struct SkillPickerData
{
    QList<SlashCommandItem> enabledLocal;
    // The cloud rows of the slash list, with the cached description by id.
    QList<SlashCommandItem> enabledCloud;
    QMap<QString, QString> cloudDescriptions;
    QList<MarketSkill> marketDisabled;
    QList<MarketSkill> marketNotInstalled;
};
// The slash list split into its installed and cloud rows, and the catalogue
// entries by whether a registered skill has their id.
[[nodiscard]] SkillPickerData loadSkillPickerData();

// One row of a picker section.
struct SkillPickerRow
{
    enum class Kind { local, cloud, disabled, market };
    Kind kind = Kind::local;
    SlashCommandItem item; // local and cloud rows
    MarketSkill entry;     // disabled and market rows
    QString name;
    QString icon;
    QString subtitle;
};

struct SkillPickerSection
{
    QString heading;
    QList<SkillPickerRow> rows;
};

// The composer's skill picker: sections of installed, cloud, switched-off and
// not yet installed skills with a search over names and commands. Choosing an
// installed or cloud skill closes it with that skill; going to enable a skill
// or to the web key closes it with nothing; "安装" keeps it open and reloads.
class SkillPickerDialog : public QWidget
{
    Q_OBJECT
public:
    // Nothing when the list could not be loaded.
    using Loader = std::function<QCoro::Task<std::optional<SkillPickerData>>()>;
    using OnClose = std::function<void(std::optional<SlashCommandItem>)>;

    SkillPickerDialog(Loader loader, OnClose onClose, QWidget *parent = nullptr);

    // Null loader: loadSkillPickerData.
    static QCoro::Task<std::optional<SlashCommandItem>> open(QWidget *context, Loader loader = {});

    [[nodiscard]] QList<QWidget *> actions() const { return {}; }
    QCoro::Task<> cancel();
    QCoro::Task<> reload();
    void choose(const SlashCommandItem &item);
    void setQuery(const QString &query);
    void goEnable();
    void openWebKey();
    QCoro::Task<> install(MarketSkill entry);

    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool showsError() const;
    [[nodiscard]] CorvanaButton *retryButton() const { return m_retry; }
    [[nodiscard]] SearchInput *searchInput() const { return m_search; }
    // The sections shown for the query now, empty ones left out.
    [[nodiscard]] QList<SkillPickerSection> visibleSections() const;
    [[nodiscard]] QString emptyText() const;

private:
    void rebuildList();

    Loader m_loader;
    OnClose m_onClose;
    std::optional<SkillPickerData> m_data;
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
