#pragma once

#include "app/shell_api/page_with_header.h"
#include "app/shell_api/shell_registry.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvana {

// A kept-alive page of one main-window section. Pages of later areas
// override what they support; the rest is ignored.
class SectionPage : public QWidget, public PageWithHeader
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Down to the bottom of the widget set with setHeaderWidget(); 0 without one.
    [[nodiscard]] int headerHeight() const override
    {
        return m_headerWidget && m_headerWidget->isVisible() ? headerBottomOf(m_headerWidget, this) : 0;
    }

    // The section was selected from the sidebar (sections whose data goes stale while hidden).
    virtual void refreshOnShow() {}
    // A reload after a space switch; `forced` rebinds the page's data source.
    virtual void reload(bool forced) { Q_UNUSED(forced) }
    // A move inside the section (section_target in shell_registry.h).
    virtual void open(const SectionRequest &request) { Q_UNUSED(request) }

protected:
    // The page's top row (a hub's tab bar): notices open below it, not over its controls.
    void setHeaderWidget(QWidget *header) { m_headerWidget = header; }

private:
    QPointer<QWidget> m_headerWidget;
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
    [[nodiscard]] QString lastTarget() const { return m_lastTarget; }

    void refreshOnShow() override { ++m_refreshes; }
    void reload(bool) override { ++m_reloads; }
    // Records the request; has no cards, so every client is reported as not found.
    void open(const SectionRequest &request) override;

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
    QString m_lastTarget;
};

} // namespace corvana
