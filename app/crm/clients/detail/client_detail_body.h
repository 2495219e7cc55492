#pragma once

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace corvana {

class ClientDetailPage;
class ContactsSection;
class SegmentedTabs;

// The client page's body below the top bar: the contacts column (280 wide),
// a 1-pixel line, and the deals panel taking the rest.
class ClientDetailBody : public QWidget
{
    Q_OBJECT
public:
    ClientDetailBody(ContactsSection *contacts, QWidget *dealsPanel, QWidget *parent = nullptr);

    [[nodiscard]] ContactsSection *contacts() const { return m_contacts; }
    [[nodiscard]] QWidget *dealsPanel() const { return m_dealsPanel; }
    // The deal area brings its own panel; the old one goes.
    void replaceDealsPanel(QWidget *panel);

private:
    QHBoxLayout *m_row;
    ContactsSection *m_contacts;
    QPointer<QWidget> m_dealsPanel;
};

// The deals panel in its plain form: the three views ("商机", "合同",
// "资产") as tabs with their counts; the deals as buttons over the selected
// deal's follow-ups as rows; the contracts and assets as short lists.
class PlainDealsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit PlainDealsPanel(ClientDetailPage &page, QWidget *parent = nullptr);

    // Rebuilds from the page's state.
    void refresh();

    enum class Shown { loading, error, deals, contracts, assets };
    [[nodiscard]] Shown shown() const { return m_shown; }
    [[nodiscard]] SegmentedTabs *tabs() const;
    // The deal buttons' labels in list order.
    [[nodiscard]] QStringList dealLabels() const;
    // The follow-up rows' texts, top to bottom.
    [[nodiscard]] QStringList followupTexts() const;
    // The view's main text (empty state, error or notice), for the views without rows.
    [[nodiscard]] QStringList messages() const;
    [[nodiscard]] QWidget *content() const { return m_content; }

private:
    QWidget *buildDeals();
    QWidget *buildContracts();
    QWidget *buildAssets();

    QPointer<ClientDetailPage> m_page;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_content;
    Shown m_shown = Shown::loading;
};

} // namespace corvana
