#pragma once

#include "app/agent/assets/experience_card.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace corvana {

class FormDropdown;
class SearchInput;

// The answer of the summary dialog; a replaceable step so the flows can run
// without a window.
using SummaryDialog = std::function<QCoro::Task<std::optional<QString>>(
    QWidget *context, ExperienceCard card, QString confirmLabel, QString title, QString notice)>;
// The confirm dialog of a delete; true to go on.
using DeleteConfirm = std::function<QCoro::Task<bool>(QWidget *context)>;

// "实战经验": the account's experience cards 20 at a time, filtered by type,
// stage and a search, with edit, confirm and delete. Loads carry a generation;
// an older answer is dropped. In the local data mode it sends nothing.
class ExperienceCardsTab : public QWidget
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<void()> onChanged{};
        std::function<void()> onOpenRawMaterials{};
        SummaryDialog summaryDialog{};
        DeleteConfirm deleteConfirm{};
    };

    explicit ExperienceCardsTab(Hooks hooks, QWidget *parent = nullptr);

    QCoro::Task<> load(bool loadMore = false);
    QCoro::Task<> editCard(ExperienceCard card);
    QCoro::Task<> confirmCard(ExperienceCard card);
    QCoro::Task<> deleteCard(ExperienceCard card);

    [[nodiscard]] const std::vector<ExperienceCard> &items() const { return m_items; }
    [[nodiscard]] qint64 total() const { return m_total; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] bool showsLocalNotice() const { return m_localNotice; }
    [[nodiscard]] SearchInput *searchInput() const { return m_search; }
    [[nodiscard]] QWidget *body() const { return m_body; }
    void setTypeFilter(std::optional<QString> type);
    void setStageFilter(std::optional<QString> stage);

private:
    void rebuild();
    QWidget *row(const ExperienceCard &card, QWidget *parent);
    void maybeLoadMore();

    Hooks m_hooks;
    QWidget *m_filters = nullptr;
    SearchInput *m_search = nullptr;
    FormDropdown *m_type = nullptr;
    FormDropdown *m_stage = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyColumn = nullptr;
    QTimer *m_debounce = nullptr;
    std::vector<ExperienceCard> m_items;
    qint64 m_total = 0;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_loadMoreError = false;
    bool m_localNotice = false;
    std::optional<QString> m_error;
    std::optional<QString> m_typeFilter;
    std::optional<QString> m_stageFilter;
    quint64 m_generation = 0;
};

// The one dialog for edit and confirm: the trimmed summary, or none.
QCoro::Task<std::optional<QString>> showSummaryDialog(QWidget *context, ExperienceCard card, QString confirmLabel,
                                                      QString title, QString notice);

} // namespace corvana
