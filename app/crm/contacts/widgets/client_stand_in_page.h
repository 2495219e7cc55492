#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace corvana {

class ClientContactsState;
class ContactsSection;
class PageFrame;

// Stands in for the client detail page until that page exists: the client's
// name, back, the contacts column with its flows and, when given, a column
// beside it. Loads on construction.
class ClientStandInPage : public QWidget
{
    Q_OBJECT
public:
    ClientStandInPage(QString clientId, QString clientName, std::function<void()> onBack, QWidget *side = nullptr,
                      QWidget *parent = nullptr);

    [[nodiscard]] PageFrame *frame() const { return m_frame; }
    [[nodiscard]] ContactsSection *section() const { return m_section; }
    [[nodiscard]] ClientContactsState *contacts() const { return m_state; }

private:
    PageFrame *m_frame = nullptr;
    ContactsSection *m_section = nullptr;
    ClientContactsState *m_state = nullptr;
};

} // namespace corvana
