#pragma once

#include "app/crm/clients/record/client.h"
#include "app/crm/contacts/widgets/contact_forms.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QGridLayout;

namespace corvana {

class TextButton;

// The client form's contacts field: the client's existing contacts (shown
// only) and the form's new contact rows, which it edits in place through
// `refresh`. The form owns the rows and the row dialog.
class ClientFormContactsTable : public QWidget
{
    Q_OBJECT
public:
    using OpenRowDialog = std::function<QCoro::Task<std::optional<ContactRowMap>>(std::optional<ContactRowMap> row)>;
    // Applies a change to the rows, then rebuilds the form.
    using Refresh = std::function<void(const std::function<void()> &change)>;

    ClientFormContactsTable(std::vector<ContactBrief> existing, QList<ContactRowMap> *rows, OpenRowDialog openRowDialog,
                            Refresh refresh, QWidget *parent = nullptr);

    // Each line's four cells as shown ("姓名", "职位", "手机", "操作" first).
    [[nodiscard]] QList<QStringList> lines() const;
    [[nodiscard]] TextButton *addButton() const { return m_add; }

    QCoro::Task<> addRow();
    QCoro::Task<> editRow(int index);
    void deleteRow(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<ContactBrief> m_existing;
    QList<ContactRowMap> *m_rows;
    OpenRowDialog m_openRowDialog;
    Refresh m_refresh;
    QList<QStringList> m_lines;
    TextButton *m_add = nullptr;
};

} // namespace corvana
