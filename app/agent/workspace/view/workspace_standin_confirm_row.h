#pragma once

#include <QWidget>

namespace corvana {

class CorvanaButton;
class StyledLabel;
class WorkspaceSession;

// The pending confirm card of the stand-in conversation: its preview with
// "确认执行" and "取消", hidden while no "plan_confirm" card waits.
class WorkspaceStandinConfirmRow : public QWidget
{
    Q_OBJECT
public:
    explicit WorkspaceStandinConfirmRow(WorkspaceSession *session, QWidget *parent = nullptr);

    [[nodiscard]] StyledLabel *preview() const { return m_preview; }
    [[nodiscard]] CorvanaButton *confirmButton() const { return m_confirm; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancel; }

private:
    void refresh();

    WorkspaceSession *m_session;
    StyledLabel *m_preview;
    CorvanaButton *m_confirm;
    CorvanaButton *m_cancel;
};

} // namespace corvana
