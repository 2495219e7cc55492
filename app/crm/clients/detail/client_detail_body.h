#pragma once

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace corvana {

class ClientDetailPage;
class ContactsSection;

// The client page's body below the top bar: the contacts column (280 wide),
// a 1-pixel line, and the deals panel taking the rest.
class ClientDetailBody : public QWidget
{
    Q_OBJECT
public:
    ClientDetailBody(ContactsSection *contacts, QWidget *dealsPanel, QWidget *parent = nullptr);

    [[nodiscard]] ContactsSection *contacts() const { return m_contacts; }
    [[nodiscard]] QWidget *dealsPanel() const { return m_dealsPanel; }

private:
    QHBoxLayout *m_row;
    ContactsSection *m_contacts;
    QPointer<QWidget> m_dealsPanel;
};

// The page's contracts and assets tabs of the deal column, from its state.
[[nodiscard]] QWidget *clientContractsView(ClientDetailPage &page);
[[nodiscard]] QWidget *clientAssetsView(ClientDetailPage &page);

} // namespace corvana
