#pragma once

#include "app/account/space_api.h"
#include "app/shell_api/page_with_header.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace corvana {

class PageFrame;

// The page on which the user picks the space to work in, forced after a
// sign-in or normal from the main window. It closes itself only with true (a
// space chosen and stored); a failed list load retries once and then shows an
// error view, a failed or refused switch a toast, and the page stays usable.
class SpaceSelectorPage : public QWidget, public PageWithHeader
{
    Q_OBJECT
public:
    struct Options
    {
        bool forced = false;
        // The route pops with true.
        std::function<void()> onSelected{};
        // Normal mode only: the route pops without a result.
        std::function<void()> onBack{};
        // "报告此问题": the feedback dialog with the page name and the error.
        std::function<void(const QString &pageName, const QString &error)> onReport{};
        std::chrono::milliseconds retryDelay{500};
        // Off in tests that drive the loading themselves.
        bool loadOnStart = true;
        // The window's title strip (drag area and window buttons), laid along
        // the top when given: the page covers the main window's title bar.
        QWidget *topStrip = nullptr;
    };

    explicit SpaceSelectorPage(Options options, QWidget *parent = nullptr);

    [[nodiscard]] bool isForced() const { return m_options.forced; }
    [[nodiscard]] bool canGoBack() const { return !m_options.forced; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isSwitching() const { return m_switching; }
    [[nodiscard]] bool isClosed() const { return m_closed; }
    [[nodiscard]] const std::optional<QString> &errorText() const { return m_errorText; }
    [[nodiscard]] const QList<Space> &entries() const { return m_spaces; }
    [[nodiscard]] int retryCount() const { return m_retryCount; }
    // The group headings shown now, in order ("我的空间", "加入的空间").
    [[nodiscard]] QStringList groupTitles() const;
    [[nodiscard]] PageFrame *frame() const { return m_frame; }
    // The title strip and the frame's header bar with the back button.
    [[nodiscard]] int headerHeight() const override;

    QCoro::Task<> loadSpaces();
    QCoro::Task<> selectSpace(int index);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> autoSelectSpace(Space space);
    QCoro::Task<> confirmCurrentSpace(Space space);
    void scheduleRetry();
    void close();
    void render();
    [[nodiscard]] QWidget *buildLoading();
    [[nodiscard]] QWidget *buildList();
    [[nodiscard]] QWidget *buildEmpty();
    [[nodiscard]] QWidget *buildCard(int index);

    Options m_options;
    bool m_loading = true;
    bool m_switching = false;
    bool m_closed = false;
    QList<Space> m_spaces;
    std::optional<QString> m_errorText;
    int m_retryCount = 0;
    QStringList m_groupTitles;

    PageFrame *m_frame = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QWidget *m_content = nullptr;
};

} // namespace corvana
