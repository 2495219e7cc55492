#include "app/intake/local_ocr_parser.h"

#include <QRegularExpression>

namespace corvana {

namespace {

// Digits and word characters are ASCII only: full-width digits on a card are
// no phone number.
const QRegularExpression &mobilePattern()
{
    static const QRegularExpression re(QStringLiteral("1[3-9][0-9]{9}"));
    return re;
}

const QRegularExpression &emailPattern()
{
    static const QRegularExpression re(QStringLiteral("[A-Za-z0-9_.-]+@[A-Za-z0-9_.-]+\\.[A-Za-z0-9_]+"));
    return re;
}

const QStringList &titleWords()
{
    static const QStringList words{QStringLiteral("总经理"), QStringLiteral("总监"), QStringLiteral("经理"),
                                   QStringLiteral("主管"),   QStringLiteral("CEO"),  QStringLiteral("CTO"),
                                   QStringLiteral("COO"),    QStringLiteral("VP"),   QStringLiteral("总裁"),
                                   QStringLiteral("创始人")};
    return words;
}

const QStringList &companyWords()
{
    static const QStringList words{QStringLiteral("公司"), QStringLiteral("集团"), QStringLiteral("科技"),
                                   QStringLiteral("有限"), QStringLiteral("股份"), QStringLiteral("网络"),
                                   QStringLiteral("传媒"), QStringLiteral("咨询"), QStringLiteral("投资")};
    return words;
}

bool containsAny(const QString &line, const QStringList &words)
{
    for (const auto &word : words)
        if (line.contains(word))
            return true;
    return false;
}

bool isNameLine(const QString &line)
{
    static const QRegularExpression forbidden(QStringLiteral("[0-9@./\\\\]"));
    if (line.size() < 2 || line.size() > 6 || forbidden.match(line).hasMatch())
        return false;
    for (const QChar c : line)
        if (c.unicode() < 0x4E00 || c.unicode() > 0x9FFF)
            return false;
    return true;
}

} // namespace

LocalOcrResult LocalOcrParser::parse(const OcrResult &ocr)
{
    if (ocr.fullText.isEmpty())
        return {};
    QStringList lines;
    for (const auto &block : ocr.blocks)
        lines.append(block.text);
    return LocalOcrResult{extractContactCard(lines), ocr.fullText};
}

std::optional<ContactCard> LocalOcrParser::extractContactCard(const QStringList &lines)
{
    ContactCard card;
    bool titleSeen = false;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (!card.phone) {
            if (const auto m = mobilePattern().match(line); m.hasMatch()) {
                card.phone = m.captured(0);
                continue;
            }
        }
        if (!card.email) {
            if (const auto m = emailPattern().match(line); m.hasMatch()) {
                card.email = m.captured(0);
                continue;
            }
        }
        if (!titleSeen && containsAny(line, titleWords())) {
            titleSeen = true;
            continue;
        }
        if (!card.company && containsAny(line, companyWords()))
            card.company = line;
        else if (!card.name && isNameLine(line))
            card.name = line;
    }
    if (!card.name && !card.company)
        return std::nullopt;
    return card;
}

} // namespace corvana
