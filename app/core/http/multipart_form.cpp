/*
 * Assembles a form body by appending parts to one buffer, in the order they are added. Each part
 * opens with the boundary and its disposition; the closing boundary is added only to the copy
 * body() returns, so parts can still be added after it was called.
 */
#include "app/core/http/multipart_form.h"

#include "app/core/http/http_types.h"

#include <QMimeDatabase>
#include <QUuid>

namespace corvana {

namespace {

// A name inside a quoted header parameter: quotes and line breaks would end
// the header or start another one.
QByteArray quotedParameter(const QString &value)
{
    // A file name a"b.txt becomes a%22b.txt.
    QByteArray out = value.toUtf8();
    out.replace('"', "%22");
    out.replace('\r', "%0D");
    out.replace('\n', "%0A");
    return out;
}

} // namespace

QString mimeTypeForFileName(const QString &fileName)
{
    static const QMimeDatabase database;
    // By the extension only: the file's bytes are not the server's business here.
    return database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
}

// The generated boundary ends in 32 random hex digits, which is what keeps it from turning up
// inside a part's content.
MultipartForm::MultipartForm(QByteArray boundary)
    : m_boundary(boundary.isEmpty() ? "----corvana-" + QUuid::createUuid().toByteArray(QUuid::Id128) : boundary)
{
}

// Leaves the header block open: the caller may add more headers and must then write the blank line
// that ends it.
void MultipartForm::openPart(const QByteArray &disposition)
{
    m_body += "--" + m_boundary + "\r\n";
    m_body += "Content-Disposition: form-data; " + disposition + "\r\n";
}

void MultipartForm::addField(const QString &name, const QString &value)
{
    openPart("name=\"" + quotedParameter(name) + "\"");
    // The first line break closes the headers, the last one puts the next boundary on its own
    // line.
    m_body += "\r\n" + value.toUtf8() + "\r\n";
}

void MultipartForm::addFile(const QString &name, const QString &fileName, const QByteArray &content,
                            QString contentType)
{
    if (contentType.isEmpty())
        contentType = mimeTypeForFileName(fileName);
    openPart("name=\"" + quotedParameter(name) + "\"; filename=\"" + quotedParameter(fileName) + "\"");
    m_body += "Content-Type: " + contentType.toUtf8() + "\r\n\r\n";
    m_body += content;
    m_body += "\r\n";
}

QByteArray MultipartForm::contentType() const
{
    return "multipart/form-data; boundary=" + m_boundary;
}

QByteArray MultipartForm::body() const
{
    return m_body + "--" + m_boundary + "--\r\n";
}

void MultipartForm::applyTo(HttpRequest &request) const
{
    request.headers.set("Content-Type", contentType());
    request.body = body();
}

} // namespace corvana
