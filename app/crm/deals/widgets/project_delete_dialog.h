#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace corvana {

// The body of "确认删除商机": the question with the deal's name and the note
// on when a deal can be deleted at all.
class ProjectDeleteConfirmDialog : public QWidget
{
    Q_OBJECT
public:
    explicit ProjectDeleteConfirmDialog(const QString &name, QWidget *parent = nullptr);

    [[nodiscard]] static QString questionFor(const QString &name);
    [[nodiscard]] static QString noteText();
};

// True only for "确认删除"; "取消", the close control and a tap outside give false.
QCoro::Task<bool> confirmDeleteProject(QWidget *context, QString name);

} // namespace corvana
