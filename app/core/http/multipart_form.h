#pragma once

#include <QByteArray>
#include <QString>

namespace corvana {

struct HttpRequest;

// The MIME type of a file name's extension; "application/octet-stream" when
// the extension is unknown or missing.
[[nodiscard]] QString mimeTypeForFileName(const QString &fileName);

// A multipart/form-data body built in memory (requests are fully buffered so
// that they can be sent again after a token refresh).
class MultipartForm
{
public:
    // The boundary starts "----corvana-"; tests may pin the rest.
    explicit MultipartForm(QByteArray boundary = {});

    void addField(const QString &name, const QString &value);
    // The content type comes from the file name when none is given.
    void addFile(const QString &name, const QString &fileName, const QByteArray &content, QString contentType = {});

    [[nodiscard]] QByteArray boundary() const { return m_boundary; }
    [[nodiscard]] QByteArray contentType() const;
    [[nodiscard]] QByteArray body() const;
    // Puts the body and its Content-Type header on the request.
    void applyTo(HttpRequest &request) const;

private:
    void openPart(const QByteArray &disposition);

    QByteArray m_boundary;
    QByteArray m_body;
};

} // namespace corvana
