#pragma once

#include "app/installation/update/update_package.h"
#include "app/shell_api/area_slots.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QVBoxLayout;

namespace corvana {

class AboutCard;

// The manual update check on the card's behalf (the new-version dialog opens
// over it): the settings module sets the slot; unset, the check fails.
template <>
struct AreaSlotSignature<AreaSlot::manualUpdateCheck>
{
    using type = QCoro::Task<ManualCheckResult>(QWidget *card);
};

// Runs the check for the card unless one runs; toasts only while the card is shown.
QCoro::Task<> checkForUpdateManually(AboutCard *card);
// A new mail to the support address; a toast with the address when no mail program opens.
void openSupportMail(QWidget *context);
// The licence texts of the libraries in this build, plus Qt's own about box.
void showOpenSourceLicences(QWidget *context);
// "名称\n全文" pairs, in build order.
[[nodiscard]] QList<std::pair<QString, QString>> bundledLicences();

// The settings card "关于": version, update check, feedback, licences, legal pages.
class AboutCard : public QWidget
{
    Q_OBJECT
public:
    explicit AboutCard(QWidget *parent = nullptr);

    [[nodiscard]] bool isChecking() const { return m_checking; }
    void setChecking(bool checking);

private:
    void rebuildUpdateRow();

    bool m_checking = false;
    QWidget *m_updateRow = nullptr;
    QVBoxLayout *m_updateSlot = nullptr;
};

} // namespace corvana
