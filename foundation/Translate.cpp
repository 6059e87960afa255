#include "foundation/Translate.h"

#include <QStringList>
#include <libintl.h>

namespace {
QStringList& Domains()
{
    static QStringList domains;
    return domains;
}
} // namespace

QString Tr(const char* text)
{
    if (!text || !*text)
        return QString();
    for (const QString& domain : Domains()) {
        const char* translated = dgettext(domain.toUtf8().constData(), text);
        if (translated != text)
            return QString::fromUtf8(translated);
    }
    return QString::fromUtf8(text);
}

QString TrDomain(const char* domain, const char* text)
{
    if (!text || !*text)
        return QString();
    return QString::fromUtf8(dgettext(domain, text));
}

void AddTextDomain(const QString& domain)
{
    if (!Domains().contains(domain))
        Domains().append(domain);
}

QStringList TextDomains()
{
    return Domains();
}

void ClearTextDomains()
{
    Domains().clear();
}
