#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvana {

// What the main window may ask of a section page. Pages of later areas
// override what they support; the rest is ignored.
class SectionPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The section was selected by the sidebar (schedule, work log, assets refresh).
    virtual void refreshOnShow() {}
    // A reload after a space switch; `forced` rebinds the page's data source.
    virtual void reload(bool forced) { Q_UNUSED(forced) }
    // Client hub: select one of its tabs (0..5); other indexes do nothing.
    virtual void showTab(int index) { Q_UNUSED(index) }
    // Client hub: the pending page reloads its lists and count.
    virtual void refreshPendingView() {}
    // Client hub: highlight and scroll to one client's cards (pending or archived);
    // `found` tells whether a card of the client was there to scroll to. A hub
    // without its pending page does nothing.
    virtual void focusPendingClient(const QString &name, bool archived, std::function<void(bool found)> found)
    {
        Q_UNUSED(name) Q_UNUSED(archived) Q_UNUSED(found)
    }
    // Client hub: open a client (navigation focus).
    virtual void setNavigationFocus(const std::optional<QString> &clientId, const std::optional<QString> &projectId,
                                    bool openSalesSummary)
    {
        Q_UNUSED(clientId) Q_UNUSED(projectId) Q_UNUSED(openSalesSummary)
    }
    // Work log: the period (0 daily, 1 weekly, 2 monthly).
    virtual void setTimelinePeriod(int period) { Q_UNUSED(period) }
    // Work log: open the report "2025-03-10_weekly" of `period`, switching to
    // that period (and reloading) first when it is not the current one.
    virtual void openReport(const QString &key, int period) { Q_UNUSED(key) Q_UNUSED(period) }
    // Asset library: show the assets of one client.
    virtual void showClientAssets(const QString &first, const std::optional<QString> &second)
    {
        Q_UNUSED(first) Q_UNUSED(second)
    }
};

// The stand-in of a section whose screen comes with a later area: its title,
// and a record of what the main window asked of it.
class SectionPlaceholderPage : public SectionPage
{
    Q_OBJECT
public:
    SectionPlaceholderPage(QString title, QString identity, QWidget *parent = nullptr);

    [[nodiscard]] const QString &title() const { return m_title; }
    [[nodiscard]] const QString &identity() const { return m_identity; }
    [[nodiscard]] int refreshCount() const { return m_refreshes; }
    [[nodiscard]] int reloadCount() const { return m_reloads; }
    [[nodiscard]] int currentTab() const { return m_tab; }
    [[nodiscard]] int timelinePeriod() const { return m_period; }
    [[nodiscard]] int pendingViewRefreshes() const { return m_pendingRefreshes; }
    [[nodiscard]] QString focusedPendingClient() const { return m_focusedClient; }
    [[nodiscard]] bool focusedArchived() const { return m_focusedArchived; }
    [[nodiscard]] QString openedReport() const { return m_report; }
    [[nodiscard]] int openedReportPeriod() const { return m_reportPeriod; }
    [[nodiscard]] std::optional<QString> focusedClientId() const { return m_clientId; }

    void refreshOnShow() override { ++m_refreshes; }
    void reload(bool) override { ++m_reloads; }
    void showTab(int index) override;
    void refreshPendingView() override { ++m_pendingRefreshes; }
    // Has no cards: every client is reported as not found.
    void focusPendingClient(const QString &name, bool archived, std::function<void(bool found)> found) override;
    void setNavigationFocus(const std::optional<QString> &clientId, const std::optional<QString> &projectId,
                            bool openSalesSummary) override;
    void setTimelinePeriod(int period) override { m_period = period; }
    void openReport(const QString &key, int period) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_identity;
    int m_refreshes = 0;
    int m_reloads = 0;
    int m_tab = 0;
    int m_period = 0;
    int m_pendingRefreshes = 0;
    QString m_focusedClient;
    bool m_focusedArchived = false;
    QString m_report;
    int m_reportPeriod = -1;
    std::optional<QString> m_clientId;
};

} // namespace corvana
