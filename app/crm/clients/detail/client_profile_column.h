#pragma once

#include "app/core/date_time.h"
#include "app/crm/clients/custom_fields/custom_field_def.h"
#include "app/crm/clients/record/client.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/glyph_icons.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace corvana {

class BusyRing;
class CollapsibleText;
class CorvanaButton;
class CustomFieldDefsGate;
class StyledLabel;
struct AppPalette;

// One custom-field line of the profile: its label and value (none shows "—").
struct CustomFieldDisplayRow
{
    QString label;
    std::optional<QString> value;
    friend bool operator==(const CustomFieldDisplayRow &, const CustomFieldDisplayRow &) = default;
};

// The definitions in display order (a value of an inactive one shows, an
// inactive one without a value does not), then values whose definition is
// gone, once per field id under the name stored with the value.
[[nodiscard]] std::vector<CustomFieldDisplayRow>
customFieldDisplayRows(const QList<CustomFieldDef> &definitions, const std::vector<ClientCustomFieldValue> &values);

// The link of a stored website: "https://" in front when it names no scheme.
// None for an address that does not parse or names a scheme other than http
// or https: such an address never reaches the system opener.
[[nodiscard]] std::optional<QUrl> websiteUri(const QString &website);
// Opens the website, or says "无法打开浏览器，请手动访问 " + website.
QCoro::Task<bool> openClientWebsite(QWidget *context, QString website);
QCoro::Task<bool> dialClientPhone(QWidget *context, QString phone);

// year/month/day of the local date, month and day two digits.
[[nodiscard]] QString formatProfileDate(const DateTime &time);

// The colour the profile calls primary: that of the qualifying stage and of links.
[[nodiscard]] QColor profilePrimaryColor(const AppPalette &palette);

// A client's grade: a tinted letter circle for A to D, a small grey label
// for any other text, always in upper case.
class ClientGradeBadge : public QWidget
{
    Q_OBJECT
public:
    explicit ClientGradeBadge(const QString &grade, QWidget *parent = nullptr);

    [[nodiscard]] const QString &text() const { return m_text; }
    [[nodiscard]] bool isCircle() const;
    // The letter's colour: the grade's colour for a circle, the muted text otherwise.
    [[nodiscard]] QColor gradeColor() const;
    [[nodiscard]] QColor fillColor() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_text;
};

// A section heading: the primary accent bar and the title.
class ProfileSectionTitle : public QWidget
{
    Q_OBJECT
public:
    explicit ProfileSectionTitle(const QString &title, QWidget *parent = nullptr);
    [[nodiscard]] QString title() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StyledLabel *m_title;
};

struct ProfileInfoRowOptions
{
    int labelWidth = 48;
    std::function<void()> onTap{};
    QString tooltip{};
};

// icon, label in a fixed box, value ("—" muted when none or empty). With a tap
// action the value is a link: primary colour, hand cursor, tooltip.
class ProfileInfoRow : public QWidget
{
    Q_OBJECT
public:
    using Options = ProfileInfoRowOptions;

    ProfileInfoRow(Glyph icon, const QString &label, const std::optional<QString> &value, Options options = {},
                   QWidget *parent = nullptr);
    // A row whose value is a widget (the grade badge).
    ProfileInfoRow(Glyph icon, const QString &label, QWidget *valueWidget, int labelWidth = 48,
                   QWidget *parent = nullptr);

    [[nodiscard]] QString label() const;
    // The value as shown ("—" when there is none).
    [[nodiscard]] QString shownValue() const;
    [[nodiscard]] bool hasValue() const { return m_hasValue; }
    [[nodiscard]] TapArea *tapArea() const { return m_tap; }
    [[nodiscard]] QColor iconColor() const;
    [[nodiscard]] QColor valueColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void build(Glyph icon, const QString &label, QWidget *value, int labelWidth);

    Glyph m_icon = Glyph::infoOutline;
    bool m_hasValue = false;
    StyledLabel *m_label = nullptr;
    StyledLabel *m_value = nullptr;
    TapArea *m_tap = nullptr;
};

// One of the two figures under the avatar; a progress mark replaces the
// figure while its load runs.
class ProfileFigureTile : public Clickable
{
    Q_OBJECT
public:
    using ColorFn = std::function<QColor(const AppPalette &)>;
    ProfileFigureTile(Glyph icon, QString label, ColorFn color, std::function<void()> onTap = {},
                      QWidget *parent = nullptr);

    void setFigure(int figure, bool loading);
    [[nodiscard]] int figure() const { return m_figure; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const QString &label() const { return m_label; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_icon;
    QString m_label;
    ColorFn m_color;
    int m_figure = 0;
    bool m_loading = true;
    BusyRing *m_ring;
};

// What the page hands the column.
struct ClientProfileInputs
{
    Client client{};
    int activeDealCount = 0;
    int contractCount = 0;
    bool dealsLoading = true;
    bool contractsLoaded = false;
    QList<CustomFieldDef> definitions{};
};

struct ClientProfileActions
{
    std::function<void()> edit{};
    std::function<void()> showContracts{};
};

// The page's left column: avatar, the two figures, "编辑客户信息" and the
// client's fields in sections. It edits nothing itself; the edit button
// follows the custom-field gate (busy while the first definitions load).
class ClientProfileColumn : public QWidget
{
    Q_OBJECT
public:
    static constexpr int columnWidth = 280;

    ClientProfileColumn(ClientProfileActions actions, CustomFieldDefsGate *gate, QWidget *parent = nullptr);

    void setInputs(const ClientProfileInputs &inputs);

    [[nodiscard]] CorvanaButton *editButton() const { return m_edit; }
    [[nodiscard]] ProfileFigureTile *dealsTile() const { return m_dealsTile; }
    [[nodiscard]] ProfileFigureTile *contractsTile() const { return m_contractsTile; }
    [[nodiscard]] QString avatarText() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] ClientGradeBadge *avatarBadge() const { return m_avatarBadge; }
    [[nodiscard]] QList<ProfileInfoRow *> rows() const;
    [[nodiscard]] ProfileInfoRow *row(const QString &label) const;
    [[nodiscard]] QStringList sectionTitles() const;
    [[nodiscard]] QStringList tagTexts() const;
    [[nodiscard]] QString notesText() const;
    // The notes' text block (folded past six lines); none without notes.
    [[nodiscard]] CollapsibleText *notesBlock() const { return m_notes; }
    // The time section's lines ("创建  2024/05/01", then the update line when shown).
    [[nodiscard]] QStringList timeLines() const;

protected:
    bool event(QEvent *event) override;

private:
    void rebuild();
    void refreshEditButton();
    void addSection(QVBoxLayout *column, const QString &title, int spaceBefore);

    ClientProfileActions m_actions;
    QPointer<CustomFieldDefsGate> m_gate;
    ClientProfileInputs m_inputs;
    bool m_built = false;
    QScrollArea *m_scroll;
    QWidget *m_content = nullptr;
    QWidget *m_details = nullptr;
    QWidget *m_avatar = nullptr;
    StyledLabel *m_avatarLetter = nullptr;
    StyledLabel *m_name = nullptr;
    StyledLabel *m_subtitle = nullptr;
    ClientGradeBadge *m_avatarBadge = nullptr;
    ProfileFigureTile *m_dealsTile = nullptr;
    ProfileFigureTile *m_contractsTile = nullptr;
    CorvanaButton *m_edit = nullptr;
    CollapsibleText *m_notes = nullptr;
};

} // namespace corvana
