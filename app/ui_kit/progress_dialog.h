#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

class DialogRoute;
class StyledLabel;

// The modal dialog of running work: a busy ring beside its text and a line
// under it once set. Nothing closes it but close() or its end (no close icon,
// Escape or backdrop).
class ProgressDialog
{
public:
    ProgressDialog(QWidget *context, const QString &name, std::optional<QString> title, const QString &text);
    virtual ~ProgressDialog();
    ProgressDialog(const ProgressDialog &) = delete;
    ProgressDialog &operator=(const ProgressDialog &) = delete;

    void setText(const QString &text);
    void setDetail(const QString &detail);
    [[nodiscard]] QString text() const;
    // Empty until set.
    [[nodiscard]] QString detail() const;
    [[nodiscard]] bool isOpen() const { return !m_route.isNull(); }
    // Closes the dialog and waits until its route has ended.
    QCoro::Task<> close();

protected:
    // Tests: the dialog of the running work, until it is released.
    [[nodiscard]] static ProgressDialog *shown();

private:
    QPointer<DialogRoute> m_route;
    QPointer<StyledLabel> m_text;
    QPointer<StyledLabel> m_detail;
};

} // namespace corvana
