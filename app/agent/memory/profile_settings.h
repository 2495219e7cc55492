#pragma once

#include "app/agent/memory/user_profile.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace corvana {

class CorvanaButton;
class FormDropdown;
class FormTextField;

// The "我的画像" form: on the device in the local data mode, on the backend
// otherwise. `standalone` makes it scroll (the page); inside the settings it
// is a plain column.
class ProfileSettings : public QWidget
{
    Q_OBJECT
public:
    explicit ProfileSettings(bool standalone, QWidget *parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> save();
    void fillFields(const UserProfile &profile);

    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isSaving() const { return m_saving; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] FormTextField *field(const QString &key) const;
    [[nodiscard]] FormDropdown *option(const QString &key) const;
    [[nodiscard]] CorvanaButton *saveButton() const { return m_saveButton; }

private:
    void showState();
    [[nodiscard]] UserProfile collect(bool trimmed) const;

    bool m_standalone;
    bool m_loading = true;
    bool m_saving = false;
    std::optional<QString> m_error;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_stateView = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_formView = nullptr;
    QHash<QString, FormTextField *> m_fields;
    QHash<QString, FormDropdown *> m_options;
    CorvanaButton *m_saveButton = nullptr;
};

// "/profile-settings": the form on its own page with a back arrow.
[[nodiscard]] QWidget *buildProfileSettingsPage(QWidget *topStrip);

} // namespace corvana
