#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace corvana {

class ClientContactsState;
class ContactsSection;
class CorvanaButton;
class PageFrame;

// Stands in for the client detail page until that page exists: the client's
// name, back, "编辑客户信息" and the contacts column with its flows. Loads on
// construction.
class ClientStandInPage : public QWidget
{
    Q_OBJECT
public:
    ClientStandInPage(QString clientId, QString clientName, std::function<void()> onBack, QWidget *parent = nullptr);

    [[nodiscard]] PageFrame *frame() const { return m_frame; }
    [[nodiscard]] ContactsSection *section() const { return m_section; }
    [[nodiscard]] ClientContactsState *contacts() const { return m_state; }
    [[nodiscard]] CorvanaButton *editInfoButton() const { return m_editInfo; }

    // Reads the client and the custom-field definitions, then opens the info editor.
    QCoro::Task<> editClientInfo();

private:
    QString m_clientId;
    CorvanaButton *m_editInfo = nullptr;
    PageFrame *m_frame = nullptr;
    ContactsSection *m_section = nullptr;
    ClientContactsState *m_state = nullptr;
};

} // namespace corvana
