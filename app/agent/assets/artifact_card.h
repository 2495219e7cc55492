#pragma once

#include "app/agent/assets/artifact_files.h"
#include "app/core/json.h"

#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace corvana {

class CorvanaButton;
class StyledLabel;

// A deliverable in the conversation, read from its card map alone: what it
// is, how far it was rendered, and the renditions it can be saved as. One
// rendition action runs at a time (busy); the share runs beside it.
class ArtifactCard : public QWidget
{
    Q_OBJECT
public:
    explicit ArtifactCard(Json card, std::function<void()> onClose = {}, QWidget *parent = nullptr);

    // The save panel the card asks (the system one unless replaced).
    void setSavePanel(ArtifactSavePanel panel) { m_panel = std::move(panel); }

    QCoro::Task<> saveAs(QString format);
    QCoro::Task<> previewHtml();
    QCoro::Task<bool> openWithSystemApp(QString format);
    QCoro::Task<> share();

    [[nodiscard]] QList<CorvanaButton *> buttons() const { return m_buttons; }
    [[nodiscard]] CorvanaButton *button(const QString &label) const;
    [[nodiscard]] QString statusLine() const;
    [[nodiscard]] bool isBusy() const { return m_busy; }

private:
    void refreshButtons();

    Json m_card;
    QString m_id;
    QString m_title;
    QString m_kind;
    QString m_status;
    QString m_file;
    std::function<void()> m_onClose;
    ArtifactSavePanel m_panel;
    bool m_busy = false;
    bool m_sharing = false;
    bool m_copied = false;
    StyledLabel *m_statusLabel = nullptr;
    CorvanaButton *m_shareButton = nullptr;
    QList<CorvanaButton *> m_buttons;
    QList<CorvanaButton *> m_renditionButtons;
};

} // namespace corvana
