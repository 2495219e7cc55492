#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace corvana {

class CorvanaButton;

// "privacy" 隐私政策, "terms" 服务条款, anything else 用户服务协议.
[[nodiscard]] QString legalDocumentTitle(const QString &type);
// The privacy policy for "privacy", the user agreement for every other type.
[[nodiscard]] QString builtInLegalText(const QString &type);
// One element per line: "# ", "## ", a "**…**" line, "- " bullets, else a
// paragraph; empty lines give nothing. Nothing inline is interpreted.
[[nodiscard]] QWidget *renderLegalMarkdown(const QString &text, QWidget *parent = nullptr);
// The web site's legal page, "#privacy" or "#terms"; nothing when it cannot be opened.
void openLegalWebPage(const QString &type);

// The route "/agreement": one legal document from the resources, else the
// built-in text; the user agreement alone has "我已阅读并同意" (pops with true).
class LegalDocumentPage : public QWidget
{
    Q_OBJECT
public:
    explicit LegalDocumentPage(QString type, QWidget *parent = nullptr);

    [[nodiscard]] const QString &type() const { return m_type; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const QString &documentText() const { return m_text; }
    [[nodiscard]] CorvanaButton *agreeButton() const { return m_agree; }
    [[nodiscard]] QWidget *webAction() const { return m_webAction; }

    QCoro::Task<> load();

private:
    void showBody();

    QString m_type;
    QString m_text;
    bool m_loading = true;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_webAction = nullptr;
    CorvanaButton *m_agree = nullptr;
};

} // namespace corvana
