#pragma once

#include "app/crm/clients/record/client.h"
#include "app/ui_kit/clickable.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QStackedLayout;
class QTimer;
class QVBoxLayout;

namespace corvana {

struct AppPalette;
class ClientRepository;
class CorvanaButton;
class DialogRoute;
class SearchInput;
class StyledLabel;

// One company in the picker: initial badge, name, subtitle; highlighted with a
// check mark while it is the chosen one.
class ClientPickerRow : public Clickable
{
    Q_OBJECT
public:
    ClientPickerRow(Client client, QString subtitle, bool selected, std::function<void()> onTap,
                    QWidget *parent = nullptr);

    [[nodiscard]] const Client &client() const { return m_client; }
    [[nodiscard]] const QString &subtitle() const { return m_subtitle; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    // The badge's letter: the name's first character upper-cased, "C" for no name.
    [[nodiscard]] static QString badgeLetter(const QString &name);

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] int textWidth(int width) const;

    Client m_client;
    QString m_subtitle;
    bool m_selected;
};

// The body of "选择关联公司" and of a merge side's chooser: a search over the
// client repository (the first 100 matches), the linked or already chosen
// company pinned on top, and "确认" once a company is chosen. It closes through
// `onClose` with the choice ("确认") or none.
class ClientPickerDialog : public QWidget
{
    Q_OBJECT
public:
    using OnClose = std::function<void(const std::optional<Client> &)>;

    static constexpr int dialogWidth = 500;
    static constexpr int listHeight = 480;
    static constexpr int pageLimit = 100;

    ClientPickerDialog(std::optional<QString> currentCompanyId, std::shared_ptr<ClientRepository> repository,
                       OnClose onClose, QWidget *parent = nullptr);

    // Both start on opening, neither waits for the other.
    QCoro::Task<> load();
    QCoro::Task<> loadCurrentCompany();

    // Tests shorten the pause after typing (300 ms).
    void setDebounceInterval(std::chrono::milliseconds interval);
    [[nodiscard]] QTimer *debounceTimer() const { return m_debounce; }

    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString> &errorText() const { return m_errorText; }
    [[nodiscard]] const std::vector<Client> &results() const { return m_results; }
    [[nodiscard]] qint64 total() const { return m_total; }
    [[nodiscard]] const std::optional<Client> &selected() const { return m_selected; }
    [[nodiscard]] bool isClosed() const { return m_closed; }

    // The list as shown: the pinned row (if any) first.
    [[nodiscard]] QList<ClientPickerRow *> rows() const { return m_rows; }
    // The closing line when the results hold fewer than the total, else null.
    [[nodiscard]] StyledLabel *closingLine() const { return m_closingLine; }
    // What the body shows now: the list, the progress ring, the error view or the empty view.
    [[nodiscard]] QWidget *shownView() const;
    [[nodiscard]] QWidget *listView() const;
    [[nodiscard]] QWidget *loadingView() const { return m_loadingView; }
    [[nodiscard]] QWidget *errorView() const { return m_errorView; }
    [[nodiscard]] QWidget *emptyView() const { return m_emptyView; }
    [[nodiscard]] CorvanaButton *retryButton() const { return m_retry; }
    [[nodiscard]] SearchInput *searchInput() const { return m_search; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] CorvanaButton *confirmButton() const { return m_confirm; }
    // The action row: "取消", "确认".
    [[nodiscard]] QList<QWidget *> actions() const;

    // A tap on a row: the choice the user made.
    void choose(const Client &client);
    // As "取消" and the close control.
    void cancel();
    // A client never offered (a merge's other side).
    void setExcludedId(std::optional<QString> id) { m_excludedId = std::move(id); }
    // Shown chosen from the start, without a fetch.
    void preselect(const Client &client);

    [[nodiscard]] bool hasHeightForWidth() const override { return false; }
    [[nodiscard]] QSize sizeHint() const override;

    // Opens the picker over `context`'s window (in `palette` when given); after
    // "确认" has closed it, `onSelected` gets the chosen company.
    static DialogRoute *open(QWidget *context, std::optional<QString> currentCompanyId,
                             std::function<void(const Client &)> onSelected,
                             std::shared_ptr<ClientRepository> repository = {},
                             const AppPalette *palette = nullptr);

    // The same picker titled `title`, without `excludedId`, `current` chosen;
    // answers the choice once it has closed, none after "取消".
    static QCoro::Task<std::optional<Client>> pick(QWidget *context, QString title, std::optional<QString> excludedId,
                                                   std::optional<Client> current,
                                                   std::shared_ptr<ClientRepository> repository = {});

private:
    static void present(const QString &title, ClientPickerDialog *body, QPointer<DialogRoute> route,
                        const AppPalette *palette);
    void onSearchChanged();
    void render();
    void rebuildRows();
    void close(const std::optional<Client> &result);

    std::optional<QString> m_currentCompanyId;
    std::optional<QString> m_excludedId;
    std::shared_ptr<ClientRepository> m_repository;
    OnClose m_onClose;
    QTimer *m_debounce = nullptr;
    quint64 m_generation = 0;
    std::vector<Client> m_results;
    qint64 m_total = 0;
    bool m_loading = true;
    std::optional<QString> m_errorText;
    std::optional<Client> m_selected;
    bool m_pickedByUser = false;
    bool m_closed = false;

    SearchInput *m_search = nullptr;
    QStackedLayout *m_stack = nullptr;
    QScrollArea *m_listArea = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QWidget *m_emptyView = nullptr;
    CorvanaButton *m_retry = nullptr;
    QList<ClientPickerRow *> m_rows;
    StyledLabel *m_closingLine = nullptr;
    CorvanaButton *m_cancel = nullptr;
    CorvanaButton *m_confirm = nullptr;
};

} // namespace corvana
