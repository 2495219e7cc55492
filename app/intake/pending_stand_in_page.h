#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QScrollArea;
class QVBoxLayout;

namespace corvana {

class CorvanaButton;
class PendingListState;
struct PendingCluster;

// A plain list of today's pending clusters under 客户 › 待处理: company, count,
// summary line and the "AI 汇总" / "编辑信息" / "确认归档" actions, with
// loading, empty and error states. It stands in for the recognition list,
// which will draw the same PendingListState.
class PendingStandInPage : public QWidget
{
    Q_OBJECT
public:
    explicit PendingStandInPage(QWidget *parent = nullptr);
    ~PendingStandInPage() override;

    [[nodiscard]] PendingListState &state() const { return *m_state; }
    // The "确认归档" button of the cluster, none when it has none.
    [[nodiscard]] CorvanaButton *archiveButton(const QString &clusterKey) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    QWidget *clusterCard(const PendingCluster &cluster);
    void showWarningBar(const QString &title, const QString &message);

    PendingListState *m_state;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_bars = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    bool m_started = false;
};

// "AI 汇总" / "重新 AI 汇总": true only when confirmed.
QCoro::Task<bool> aiSummaryConfirmDialog(QWidget *context, bool summaryExists);

} // namespace corvana
